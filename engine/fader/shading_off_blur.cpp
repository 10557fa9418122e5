#include "engine/fader/shading_off_blur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GEAR_BLUR_WIDE 1
#endif

namespace shading_off {

namespace {

// A pass writes columns 5 to W - 6 and rows 5 to H - 7; the border fill stretches column
// W - 7 and row H - 7 over the 6 columns and rows after them.
constexpr int kLead = 5, kTrail = 6;
inline int LastColumn(int w) { return w - 6; }

// Four bytes in 16-bit lanes: 121 x 255 fits, so packed sums never carry.
inline uint64_t Spread(uint32_t p) {
    uint64_t v = p;
    return (v & 0xFF) | ((v & 0xFF00) << 8) | ((v & 0xFF0000) << 16) | ((v & 0xFF000000) << 24);
}

inline uint32_t Pack(uint64_t sum) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t lane = uint32_t((sum >> (16 * c)) & 0xFFFF);
        out |= ((lane * 541u) >> 16) << (8 * c);
    }
    return out;
}

int g_formLimit = kWidestBlurForm;

// The row work of a pass over column sums: four 16-bit lanes a column, the sums of the 11
// input rows around the row being written. Columns past the width are zero and stay so.
struct RowForms {
    // Adds the add row to the sums and, when drop is given, takes the drop row away.
    void (*slide)(uint64_t* col, const uint32_t* add, const uint32_t* drop, int w);
    // Writes out[5 .. w - 6] from the sums; pairs is scratch as long as col.
    void (*across)(uint32_t* out, const uint64_t* col, uint64_t* pairs, int w);
};

void SlidePlain(uint64_t* col, const uint32_t* add, const uint32_t* drop, int w) {
    for (int x = 0; x < w; ++x) col[x] = col[x] + Spread(add[x]) - (drop ? Spread(drop[x]) : 0);
}

void AcrossPlain(uint32_t* out, const uint64_t* col, uint64_t*, int w) {
    uint64_t sum = 0;
    for (int x = 0; x < 11; ++x) sum += col[x];
    out[kLead] = Pack(sum);
    for (int x = kLead + 1; x <= LastColumn(w); ++x) {
        sum += col[x + 5];
        sum -= col[x - 6];
        out[x] = Pack(sum);
    }
}

#if defined(__SSE2__)
// Two pixels' bytes widened to lanes: the same layout as Spread.
inline __m128i Widen2(const uint32_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

void SlideSse2(uint64_t* col, const uint32_t* add, const uint32_t* drop, int w) {
    int x = 0;
    for (; x + 2 <= w; x += 2) {
        auto* at = reinterpret_cast<__m128i*>(col + x);
        __m128i v = _mm_add_epi16(_mm_loadu_si128(at), Widen2(add + x));
        if (drop) v = _mm_sub_epi16(v, Widen2(drop + x));
        _mm_storeu_si128(at, v);
    }
    SlidePlain(col + x, add + x, drop ? drop + x : nullptr, w - x);
}

// The window sums of two neighbouring pixels step by two at once: each gains the pair of
// columns entering on the right and loses the pair leaving on the left.
void AcrossSse2(uint32_t* out, const uint64_t* col, uint64_t*, int w) {
    const __m128i divide = _mm_set1_epi16(541);
    auto load = [col](int x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x)); };
    uint64_t first = 0;
    for (int x = 0; x < 11; ++x) first += col[x];
    const uint64_t second = first + col[11] - col[0];
    __m128i sums = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    const int last = LastColumn(w);
    for (int x = kLead;; x += 2) {
        const __m128i q = _mm_mulhi_epu16(sums, divide);
        const __m128i packed = _mm_packus_epi16(q, q);
        if (x + 1 > last) {
            out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
        if (x + 2 > last) break;
        const __m128i in = _mm_add_epi16(load(x + 6), load(x + 7));
        const __m128i gone = _mm_add_epi16(load(x - 5), load(x - 4));
        sums = _mm_sub_epi16(_mm_add_epi16(sums, in), gone);
    }
}
#endif

#if GEAR_BLUR_WIDE
// The wide forms sum each window from pair sums, pairs[x] = col[x] + col[x + 1]:
// window(x) = pairs[x - 5] + pairs[x - 3] + pairs[x - 1] + pairs[x + 1] + pairs[x + 3]
// + col[x + 5], so that no lane waits for its neighbour.
__attribute__((target("avx2"))) void SlideAvx2(uint64_t* col, const uint32_t* add, const uint32_t* drop, int w) {
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        auto* at = reinterpret_cast<__m256i*>(col + x);
        __m256i v = _mm256_add_epi16(_mm256_loadu_si256(at),
                                     _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x))));
        if (drop)
            v = _mm256_sub_epi16(v, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(drop + x))));
        _mm256_storeu_si256(at, v);
    }
    SlidePlain(col + x, add + x, drop ? drop + x : nullptr, w - x);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load4(const uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void AcrossAvx2(uint32_t* out, const uint64_t* col, uint64_t* pairs, int w) {
    for (int x = 0; x < w; x += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + x), _mm256_add_epi16(Load4(col + x), Load4(col + x + 1)));
    const __m256i divide = _mm256_set1_epi16(541);
    const int last = LastColumn(w);
    for (int x = kLead; x <= last; x += 4) {
        __m256i s = _mm256_add_epi16(Load4(pairs + x - 5), Load4(pairs + x - 3));
        s = _mm256_add_epi16(s, _mm256_add_epi16(Load4(pairs + x - 1), Load4(pairs + x + 1)));
        s = _mm256_add_epi16(s, _mm256_add_epi16(Load4(pairs + x + 3), Load4(col + x + 5)));
        const __m256i q = _mm256_mulhi_epu16(s, divide);
        const __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08));
        if (x + 4 <= last + 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
        } else {
            alignas(16) uint32_t rest[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(rest), bytes);
            std::memcpy(out + x, rest, size_t(last + 1 - x) * 4);
        }
    }
}

// The compiler's own AVX-512 intrinsics leave a register undefined on purpose, which its
// warnings take for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"))) void SlideAvx512(uint64_t* col, const uint32_t* add,
                                                             const uint32_t* drop, int w) {
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m512i v = _mm512_add_epi16(_mm512_loadu_si512(col + x), _mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                                                        reinterpret_cast<const __m256i*>(add + x))));
        if (drop)
            v = _mm512_sub_epi16(v, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(drop + x))));
        _mm512_storeu_si512(col + x, v);
    }
    SlidePlain(col + x, add + x, drop ? drop + x : nullptr, w - x);
}

__attribute__((target("avx512f,avx512bw"))) void AcrossAvx512(uint32_t* out, const uint64_t* col, uint64_t* pairs,
                                                              int w) {
    for (int x = 0; x < w; x += 8)
        _mm512_storeu_si512(pairs + x, _mm512_add_epi16(_mm512_loadu_si512(col + x), _mm512_loadu_si512(col + x + 1)));
    const __m512i divide = _mm512_set1_epi16(541);
    const int last = LastColumn(w);
    for (int x = kLead; x <= last; x += 8) {
        __m512i s = _mm512_add_epi16(_mm512_loadu_si512(pairs + x - 5), _mm512_loadu_si512(pairs + x - 3));
        s = _mm512_add_epi16(s, _mm512_add_epi16(_mm512_loadu_si512(pairs + x - 1), _mm512_loadu_si512(pairs + x + 1)));
        s = _mm512_add_epi16(s, _mm512_add_epi16(_mm512_loadu_si512(pairs + x + 3), _mm512_loadu_si512(col + x + 5)));
        // Every quotient is below 255, so keeping the low byte of each lane packs it.
        const __m256i bytes = _mm512_cvtepi16_epi8(_mm512_mulhi_epu16(s, divide));
        if (x + 8 <= last + 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
        } else {
            alignas(32) uint32_t rest[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(rest), bytes);
            std::memcpy(out + x, rest, size_t(last + 1 - x) * 4);
        }
    }
}
#pragma GCC diagnostic pop
#endif

// Columns past the width that the wide forms read: zero sums, and room for their pairs.
constexpr int kColumnSlack = 32;

RowForms FormsFor(int level) {
#if GEAR_BLUR_WIDE
    if (level >= 3 && __builtin_cpu_supports("avx512bw")) return {SlideAvx512, AcrossAvx512};
    if (level >= 2 && __builtin_cpu_supports("avx2")) return {SlideAvx2, AcrossAvx2};
#endif
#if defined(__SSE2__)
    if (level >= 1) return {SlideSse2, AcrossSse2};
#endif
    (void)level;
    return {SlidePlain, AcrossPlain};
}

void FillSides(uint32_t* row, int w) {
    std::fill(row, row + kLead, row[kLead]);
    std::fill(row + (w - kTrail), row + w, row[w - 1 - kTrail]);
}

void FillTopAndBottom(const Rows& p) {
    const size_t bytes = size_t(p.width) * 4;
    for (int y = 0; y < kLead; ++y) std::memcpy(p.lines[y], p.lines[kLead], bytes);
    for (int y = p.height - kTrail; y < p.height; ++y) std::memcpy(p.lines[y], p.lines[p.height - 1 - kTrail], bytes);
}

}  // namespace

bool Blurrable(int width, int height) { return width >= 12 && height >= 13; }

void BlurPass(const Rows& out, const uint32_t* const* in) {
    const int w = out.width, h = out.height;
    if (!Blurrable(w, h)) return;
    std::vector<uint64_t> col(size_t(w), 0);
    for (int y = 0; y < 11; ++y) SlidePlain(col.data(), in[y], nullptr, w);
    for (int y = kLead; y <= h - 1 - kTrail; ++y) {
        if (y > kLead) SlidePlain(col.data(), in[y + 5], in[y - 6], w);
        AcrossPlain(out.lines[y], col.data(), nullptr, w);
    }
}

void FillBorder(const Rows& picture) {
    const int w = picture.width, h = picture.height;
    if (w < 12 || h < 12) return;
    for (int y = kLead; y <= h - 1 - kTrail; ++y) FillSides(picture.lines[y], w);
    FillTopAndBottom(picture);
}

void BlurPasses(const Rows& out, const uint32_t* const* in, int passes) {
    const int w = out.width, h = out.height;
    if (passes <= 0) return;
    if (!Blurrable(w, h)) {
        for (int y = 0; y < h; ++y) std::memcpy(out.lines[y], in[y], size_t(w) * 4);
        return;
    }
    const RowForms forms = FormsFor(BlurForm());
    // Pass s writes its row y once pass s - 1 has written row y + 5: the passes step down
    // the picture together, each 5 rows behind the one before. A pass between the first
    // and the last keeps the 12 rows of its output that the next one still reads.
    constexpr int kKept = 12;
    const int first = kLead, last = h - 1 - kTrail;
    const size_t columns = size_t(w) + kColumnSlack;
    const size_t stride = (size_t(w) + 15) & ~size_t(15);
    // The working rows stay from one call to the next: fresh memory of this size comes
    // from the system each time and costs its page faults again.
    static thread_local std::vector<uint64_t> sums, pairs;
    static thread_local std::vector<uint32_t> kept;
    sums.assign(size_t(passes) * columns, 0);
    pairs.assign(columns, 0);
    // Every kept row is written before it is read.
    if (kept.size() < size_t(passes - 1) * kKept * stride) kept.resize(size_t(passes - 1) * kKept * stride);
    auto keptRow = [&](int pass, int y) { return kept.data() + (size_t(pass) * kKept + size_t(y % kKept)) * stride; };
    // Rows above and below the written ones are copies of the outermost written row.
    auto input = [&](int pass, int y) -> const uint32_t* {
        y = std::clamp(y, first, last);
        return pass == 0 ? in[y] : keptRow(pass - 1, y);
    };
    for (int step = first; step <= last + 5 * (passes - 1); ++step) {
        for (int pass = 0; pass < passes; ++pass) {
            const int y = step - 5 * pass;
            if (y < first || y > last) continue;
            uint64_t* col = sums.data() + size_t(pass) * columns;
            if (y == first) {
                for (int r = y - 5; r <= y + 5; ++r) forms.slide(col, input(pass, r), nullptr, w);
            } else {
                forms.slide(col, input(pass, y + 5), input(pass, y - 6), w);
            }
            uint32_t* row = pass == passes - 1 ? out.lines[y] : keptRow(pass, y);
            forms.across(row, col, pairs.data(), w);
            FillSides(row, w);
        }
    }
    FillTopAndBottom(out);
}

void LimitBlurForm(int level) { g_formLimit = std::clamp(level, 0, kWidestBlurForm); }

int BlurForm() { return g_formLimit; }

}  // namespace shading_off
