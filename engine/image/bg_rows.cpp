// SSE2 forms of the per-row blends. Pixels are unpacked to 16-bit words, two
// per register half; every product fits 16 bits, so the word instructions give
// the scalar formulas' results bit for bit. A row's tail goes through a
// four-pixel scratch block so that every pixel takes the same arithmetic.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

#include "engine/image/bg_kernels.h"

namespace gear_bg {

int g_vectorLimit = kWidestVectorLevel;

namespace {

// (p * f) >> 8 for bytes unpacked into the high half of each word (p << 8):
// the high word of (p << 8) * f, exact for f up to 256.
inline __m128i MulHi8Up(__m128i p8, __m128i f) { return _mm_mulhi_epu16(p8, f); }

// d + 2 * floor((s - d) * f / 512) per word with f < 256: the signed high
// half of (s - d) * (f << 7) is that floor.
inline __m128i LerpWords(__m128i d, __m128i s, __m128i f7) {
    const __m128i m = _mm_mulhi_epi16(_mm_sub_epi16(s, d), f7);
    return _mm_add_epi16(d, _mm_add_epi16(m, m));
}

// Per-pixel 16-bit factors (one in each 32-bit lane) spread over the four
// words of their pixel, for the low and the high pixel pair.
struct Spread {
    __m128i lo, hi;
};
inline Spread SpreadWords(__m128i f32) {
    const __m128i w = _mm_or_si128(f32, _mm_slli_epi32(f32, 16));
    return {_mm_unpacklo_epi32(w, w), _mm_unpackhi_epi32(w, w)};
}

// The alpha byte of each pixel as a 32-bit lane, plus 1 where it is 255.
inline __m128i AlphaFactor(__m128i s) {
    const __m128i a = _mm_srli_epi32(s, 24);
    return _mm_sub_epi32(a, _mm_cmpeq_epi32(a, _mm_set1_epi32(255)));
}

// (a' * op) >> 8 per lane: the source factor S[a] of the opacity and add
// kernels, op itself at a = 255.
inline __m128i SourceFactor(__m128i s, __m128i op32) {
    return _mm_srli_epi32(_mm_mullo_epi16(AlphaFactor(s), op32), 8);
}

// Runs op(d4, s4) -> new d4 over n pixels, four at a time.
template <class Op>
inline void Rows4(uint32_t* d, const uint32_t* s, int32_t n, Op op) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), op(dv, sv));
    }
    if (i < n) {
        const size_t rest = size_t(n - i) * 4;
        alignas(16) uint32_t db[4] = {}, sb[4] = {};
        std::memcpy(db, d + i, rest);
        std::memcpy(sb, s + i, rest);
        _mm_store_si128(reinterpret_cast<__m128i*>(db),
                        op(_mm_load_si128(reinterpret_cast<const __m128i*>(db)),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(sb))));
        std::memcpy(d + i, db, rest);
    }
}

// Applies a word-level blend w(d16, s16) -> r16 to both halves of four pixels.
template <class Words>
inline __m128i Halves(__m128i d, __m128i s, Words w) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = w(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
    const __m128i hi = w(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i AlphaMask() { return _mm_set1_epi32(int32_t(0xFF000000u)); }

// Where the source alpha is 0 the destination word stays whole; elsewhere
// the result with its alpha byte cleared.
inline __m128i KeepWhereTransparent(__m128i d, __m128i s, __m128i r) {
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(s, AlphaMask()), _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, _mm_andnot_si128(AlphaMask(), r)));
}

}  // namespace

void RowFill(uint32_t* d, int32_t n, uint32_t v) {
    const __m128i four = _mm_set1_epi32(int32_t(v));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), four);
    for (; i < n; ++i) d[i] = v;
}

#if GEAR_ROWS_AVX2
// The source-over, opacity-over and add-with-alpha words eight pixels at a time: each
// 128-bit half unpacks, multiplies and packs its four pixels as the SSE2 forms below do,
// so every pixel comes out bit for bit the same. A waiting page's mark is drawn by these
// every frame, in rows of every width as it turns.
#define GEAR_AVX2 __attribute__((target("avx2"), always_inline)) inline
namespace avx2rows {
GEAR_AVX2 __m256i AlphaMask8() { return _mm256_set1_epi32(int32_t(0xFF000000u)); }
struct Spread8 {
    __m256i lo, hi;
};
GEAR_AVX2 Spread8 SpreadWords8(__m256i f32) {
    const __m256i w = _mm256_or_si256(f32, _mm256_slli_epi32(f32, 16));
    return {_mm256_unpacklo_epi32(w, w), _mm256_unpackhi_epi32(w, w)};
}
GEAR_AVX2 __m256i SourceFactor8(__m256i s, __m256i op32) {
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i a1 = _mm256_sub_epi32(a, _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));
    return _mm256_srli_epi32(_mm256_mullo_epi16(a1, op32), 8);
}
GEAR_AVX2 __m256i KeepWhereTransparent8(__m256i d, __m256i s, __m256i r) {
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(s, AlphaMask8()), _mm256_setzero_si256());
    return _mm256_or_si256(_mm256_and_si256(clear, d),
                           _mm256_andnot_si256(clear, _mm256_andnot_si256(AlphaMask8(), r)));
}
// (p * f) >> 8 of both unpacked halves' words, with the bytes in each word's high half.
GEAR_AVX2 __m256i Blend8(__m256i sv, __m256i dv, const Spread8& fs, __m256i full) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, sv), fs.lo),
                                        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, dv), _mm256_sub_epi16(full, fs.lo)));
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, sv), fs.hi),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, dv), _mm256_sub_epi16(full, fs.hi)));
    return _mm256_packus_epi16(lo, hi);
}
GEAR_AVX2 __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
GEAR_AVX2 void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// Runs op(d8, s8) -> new d8 over n pixels, eight at a time; a row's tail is loaded and
// stored through a mask of its pixels, which reads and writes nothing past them.
template <class Op>
GEAR_AVX2 void Rows8(uint32_t* d, const uint32_t* s, int32_t n, const Op& op) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) Store8(d + i, op(Load8(d + i), Load8(s + i)));
    if (i < n) {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d + i), mask);
        const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s + i), mask);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(d + i), mask, op(dv, sv));
    }
}
struct SourceOverOp {
    GEAR_AVX2 __m256i operator()(__m256i dv, __m256i sv) const {
        const __m256i a = _mm256_and_si256(sv, AlphaMask8());
        const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
        const __m256i opaque = _mm256_cmpeq_epi32(a, AlphaMask8());
        if (_mm256_movemask_epi8(clear) == -1) return dv;
        if (_mm256_movemask_epi8(opaque) == -1) return _mm256_andnot_si256(AlphaMask8(), sv);
        const Spread8 fs = SpreadWords8(_mm256_sub_epi32(_mm256_srli_epi32(sv, 24), opaque));
        const __m256i r = Blend8(sv, dv, fs, _mm256_set1_epi16(256));
        return _mm256_andnot_si256(_mm256_andnot_si256(clear, AlphaMask8()), r);
    }
};
struct OpacityOverOp {
    __m256i o;
    GEAR_AVX2 __m256i operator()(__m256i dv, __m256i sv) const {
        const __m256i r = Blend8(sv, dv, SpreadWords8(SourceFactor8(sv, o)), _mm256_set1_epi16(255));
        return KeepWhereTransparent8(dv, sv, r);
    }
};
struct AddAlphaOp {
    __m256i o;
    GEAR_AVX2 __m256i operator()(__m256i dv, __m256i sv) const {
        const __m256i z = _mm256_setzero_si256();
        const Spread8 f = SpreadWords8(SourceFactor8(sv, o));
        const __m256i scaled = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, sv), f.lo),
                                                   _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, sv), f.hi));
        const __m256i darkened = _mm256_subs_epu8(dv, _mm256_set1_epi8(1));
        return KeepWhereTransparent8(dv, sv, _mm256_adds_epu8(darkened, scaled));
    }
};
}  // namespace avx2rows

__attribute__((target("avx2"))) void SourceOverAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
    avx2rows::Rows8(d, s, n, avx2rows::SourceOverOp{});
}

__attribute__((target("avx2"))) void OpacityOverAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    avx2rows::Rows8(d, s, n, avx2rows::OpacityOverOp{_mm256_set1_epi32(int32_t(op))});
}

__attribute__((target("avx2"))) void AddAlphaAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    avx2rows::Rows8(d, s, n, avx2rows::AddAlphaOp{_mm256_set1_epi32(int32_t(op))});
}
#undef GEAR_AVX2
#endif

// Where the processor has them, the eight-pixel forms take the whole row.
#if GEAR_ROWS_AVX2
#define GEAR_WIDER_ROWS(call) \
    if (VectorLevel() >= 2) {  \
        call;                  \
        return;                \
    }
#else
#define GEAR_WIDER_ROWS(call)
#endif

void RowSourceOver(uint32_t* d, const uint32_t* s, int32_t n) {
    GEAR_WIDER_ROWS(SourceOverAvx2(d, s, n))
    Rows4(d, s, n, [](__m128i dv, __m128i sv) {
        const __m128i a = _mm_and_si128(sv, AlphaMask());
        const __m128i clear = _mm_cmpeq_epi32(a, _mm_setzero_si128());
        const __m128i opaque = _mm_cmpeq_epi32(a, AlphaMask());
        // Wholly transparent or wholly opaque blocks are common in sprites.
        if (_mm_movemask_epi8(clear) == 0xFFFF) return dv;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) return _mm_andnot_si128(AlphaMask(), sv);
        // Factors a and 256 - a, with 256 and 0 at a = 255 so the source
        // comes through whole; at a = 0 every byte, alpha too, stays d.
        const Spread fs = SpreadWords(_mm_sub_epi32(_mm_srli_epi32(sv, 24), opaque));
        const __m128i full = _mm_set1_epi16(256);
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = _mm_add_epi16(MulHi8Up(_mm_unpacklo_epi8(z, sv), fs.lo),
                                         MulHi8Up(_mm_unpacklo_epi8(z, dv), _mm_sub_epi16(full, fs.lo)));
        const __m128i hi = _mm_add_epi16(MulHi8Up(_mm_unpackhi_epi8(z, sv), fs.hi),
                                         MulHi8Up(_mm_unpackhi_epi8(z, dv), _mm_sub_epi16(full, fs.hi)));
        return _mm_andnot_si128(_mm_andnot_si128(clear, AlphaMask()), _mm_packus_epi16(lo, hi));
    });
}

void RowOpacityOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    GEAR_WIDER_ROWS(OpacityOverAvx2(d, s, n, op))
    const __m128i o = _mm_set1_epi32(int32_t(op));
    Rows4(d, s, n, [o](__m128i dv, __m128i sv) {
        const Spread f = SpreadWords(SourceFactor(sv, o));
        const __m128i top = _mm_set1_epi16(255);
        const __m128i z = _mm_setzero_si128();
        const __m128i lo = _mm_add_epi16(MulHi8Up(_mm_unpacklo_epi8(z, sv), f.lo),
                                         MulHi8Up(_mm_unpacklo_epi8(z, dv), _mm_sub_epi16(top, f.lo)));
        const __m128i hi = _mm_add_epi16(MulHi8Up(_mm_unpackhi_epi8(z, sv), f.hi),
                                         MulHi8Up(_mm_unpackhi_epi8(z, dv), _mm_sub_epi16(top, f.hi)));
        return KeepWhereTransparent(dv, sv, _mm_packus_epi16(lo, hi));
    });
}

// floor(t / 255) per word for t up to 255 * 255.
inline __m128i Div255Words(__m128i t) { return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(int16_t(0x8081))), 7); }

// floor(255 * x / a) per 32-bit lane for x <= a, a > 0: the single-precision quotient
// is within 2^-16 of the true one, and a quotient that is not whole lies at least
// 1/255 from the next whole number, so truncating it gives the floor.
inline __m128i Weight(__m128i x, __m128 a) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(x), _mm_set1_ps(255.0f)), a));
}

#if GEAR_ROWS_AVX2
// The straight-over words eight pixels at a time, as the SSE2 form below; the 128-bit
// halves unpack and pack on their own, so the pixel order comes back as it went in.
#define GEAR_AVX2 __attribute__((target("avx2"), always_inline)) inline
namespace avx2 {
GEAR_AVX2 __m256i Div255(__m256i t) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(int16_t(0x8081))), 7);
}
GEAR_AVX2 __m256i Scaled(__m256i p16, __m256i f) { return Div255(_mm256_mullo_epi16(p16, f)); }
}  // namespace avx2

__attribute__((target("avx2"))) int32_t StraightOverAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op,
                                                         bool opaque) {
    using namespace avx2;
    const __m256i o = _mm256_set1_epi32(int32_t(op)), top = _mm256_set1_epi32(255), z = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u)), one = _mm256_set1_epi32(1);
    // A weight byte (the low byte of its pixel's lane) into the four words of its pixel:
    // pixels 0 and 1 of each 128-bit half for the low unpack, 2 and 3 for the high.
    const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0, -1, 0,
                                              -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    const __m256i spreadHi = _mm256_add_epi8(spreadLo, _mm256_set1_epi16(8));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(d + i);
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (opaque) sv = _mm256_or_si256(sv, alphaMask);
        // Blocks of clear and (at full opacity) of opaque source pixels.
        if (_mm256_testz_si256(sv, alphaMask)) continue;
        if (op == 255 && _mm256_testc_si256(sv, alphaMask)) {
            _mm256_storeu_si256(at, sv);
            continue;
        }
        __m256i k = _mm256_srli_epi32(sv, 24);
        const __m256i dv = _mm256_loadu_si256(at);
        if (op != 255) k = Div255(_mm256_mullo_epi16(k, o));
        const __m256i da = Div255(_mm256_mullo_epi16(_mm256_srli_epi32(dv, 24), _mm256_sub_epi32(top, k)));
        const __m256i a = _mm256_add_epi32(k, da);
        // a is 0 only where k and the destination's alpha are: there the weights come out
        // 0 and 255 and the formula gives the destination back, as it must.
        const __m256 af = _mm256_cvtepi32_ps(_mm256_max_epi32(a, one));
        const __m256i k255 = _mm256_mullo_epi16(k, top);
        const __m256i wk = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(k255), af));
        const __m256i whole = _mm256_cmpeq_epi32(_mm256_mullo_epi16(wk, a), k255);
        const __m256i wd = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(254), wk), whole);
        const __m256i lo = _mm256_add_epi16(Scaled(_mm256_unpacklo_epi8(sv, z), _mm256_shuffle_epi8(wk, spreadLo)),
                                            Scaled(_mm256_unpacklo_epi8(dv, z), _mm256_shuffle_epi8(wd, spreadLo)));
        const __m256i hi = _mm256_add_epi16(Scaled(_mm256_unpackhi_epi8(sv, z), _mm256_shuffle_epi8(wk, spreadHi)),
                                            Scaled(_mm256_unpackhi_epi8(dv, z), _mm256_shuffle_epi8(wd, spreadHi)));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), _mm256_slli_epi32(a, 24), alphaMask));
    }
    return i;
}
#undef GEAR_AVX2
#endif

#if GEAR_ROWS_AVX2
// Sixteen pixels at a time, the same words as the AVX2 form. The compiler's own AVX-512
// intrinsics leave a register undefined on purpose, which its warnings take for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define GEAR_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline
namespace avx512 {
GEAR_AVX512 __m512i Div255(__m512i t) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(int16_t(0x8081))), 7);
}
GEAR_AVX512 __m512i Scaled(__m512i p16, __m512i f) { return Div255(_mm512_mullo_epi16(p16, f)); }
}  // namespace avx512

__attribute__((target("avx512f,avx512bw"))) int32_t StraightOverAvx512(uint32_t* d, const uint32_t* s, int32_t n,
                                                                        uint32_t op, bool opaque) {
    using namespace avx512;
    const __m512i o = _mm512_set1_epi32(int32_t(op)), top = _mm512_set1_epi32(255), z = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i spreadLo = _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1));
    const __m512i spreadHi =
        _mm512_broadcast_i32x4(_mm_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1));
    constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i sv = _mm512_loadu_si512(s + i);
        if (opaque) sv = _mm512_or_si512(sv, _mm512_set1_epi32(int32_t(0xFF000000u)));
        __m512i k = _mm512_srli_epi32(sv, 24);
        if (_mm512_cmpeq_epi32_mask(k, z) == 0xFFFF) continue;
        if (op == 255 && _mm512_cmpeq_epi32_mask(k, top) == 0xFFFF) {
            _mm512_storeu_si512(d + i, sv);
            continue;
        }
        const __m512i dv = _mm512_loadu_si512(d + i);
        if (op != 255) k = Div255(_mm512_mullo_epi16(k, o));
        const __m512i da = Div255(_mm512_mullo_epi16(_mm512_srli_epi32(dv, 24), _mm512_sub_epi32(top, k)));
        const __m512i a = _mm512_add_epi32(k, da);
        const __m512 af = _mm512_cvtepi32_ps(_mm512_max_epi32(a, one));
        const __m512i k255 = _mm512_mullo_epi16(k, top);
        const __m512i wk = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(k255), af));
        const __mmask16 whole = _mm512_cmpeq_epi32_mask(_mm512_mullo_epi16(wk, a), k255);
        __m512i wd = _mm512_sub_epi32(_mm512_set1_epi32(254), wk);
        wd = _mm512_mask_add_epi32(wd, whole, wd, one);
        const __m512i lo = _mm512_add_epi16(Scaled(_mm512_unpacklo_epi8(sv, z), _mm512_shuffle_epi8(wk, spreadLo)),
                                            Scaled(_mm512_unpacklo_epi8(dv, z), _mm512_shuffle_epi8(wd, spreadLo)));
        const __m512i hi = _mm512_add_epi16(Scaled(_mm512_unpackhi_epi8(sv, z), _mm512_shuffle_epi8(wk, spreadHi)),
                                            Scaled(_mm512_unpackhi_epi8(dv, z), _mm512_shuffle_epi8(wd, spreadHi)));
        _mm512_storeu_si512(d + i, _mm512_mask_blend_epi8(kAlphaBytes, _mm512_packus_epi16(lo, hi),
                                                          _mm512_slli_epi32(a, 24)));
    }
    return i;
}
#undef GEAR_AVX512
#pragma GCC diagnostic pop
#endif

namespace {

// Straight over; an opaque source is taken as having alpha 255 throughout.
void StraightOverRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opaque) {
#if GEAR_ROWS_AVX2
    if (VectorLevel() >= 2) {
        const int32_t done =
            VectorLevel() >= 3 ? StraightOverAvx512(d, s, n, op, opaque) : StraightOverAvx2(d, s, n, op, opaque);
        d += done, s += done, n -= done;
    }
#endif
    const __m128i o = _mm_set1_epi32(int32_t(op));
    const __m128i top = _mm_set1_epi32(255);
    const __m128i forced = opaque ? AlphaMask() : _mm_setzero_si128();
    Rows4(d, s, n, [o, op, top, forced](__m128i dv, __m128i sv) {
        sv = _mm_or_si128(sv, forced);
        __m128i k = _mm_srli_epi32(sv, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(k, _mm_setzero_si128())) == 0xFFFF) return dv;
        // Opaque at full opacity: the source whole (its alpha byte is 255).
        if (op == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(k, top)) == 0xFFFF) return sv;
        // Every product below is under 2^16, so word arithmetic inside 32-bit lanes is exact.
        if (op != 255) k = Div255Words(_mm_mullo_epi16(k, o));
        const __m128i da = Div255Words(_mm_mullo_epi16(_mm_srli_epi32(dv, 24), _mm_sub_epi32(top, k)));
        const __m128i a = _mm_add_epi32(k, da);
        const __m128i none = _mm_cmpeq_epi32(a, _mm_setzero_si128());
        // A lane with nothing to cover divides by 1 and is replaced by d below.
        const __m128 af = _mm_cvtepi32_ps(_mm_or_si128(a, _mm_and_si128(none, _mm_set1_epi32(1))));
        // k and da make up a, so the two weights add up to 255, less one where 255 k / a
        // is not whole: one division serves both.
        const __m128i wk = Weight(k, af);
        const __m128i rest = _mm_sub_epi32(_mm_mullo_epi16(k, top), _mm_mullo_epi16(wk, a));
        const __m128i whole = _mm_cmpeq_epi32(rest, _mm_setzero_si128());
        const Spread ws = SpreadWords(wk);
        const Spread wd = SpreadWords(_mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(top, wk), _mm_set1_epi32(1)),
                                                    _mm_and_si128(whole, _mm_set1_epi32(1))));
        const __m128i z = _mm_setzero_si128();
        auto half = [&](__m128i s16, __m128i d16, __m128i fs, __m128i fd) {
            return _mm_add_epi16(Div255Words(_mm_mullo_epi16(s16, fs)), Div255Words(_mm_mullo_epi16(d16, fd)));
        };
        const __m128i lo = half(_mm_unpacklo_epi8(sv, z), _mm_unpacklo_epi8(dv, z), ws.lo, wd.lo);
        const __m128i hi = half(_mm_unpackhi_epi8(sv, z), _mm_unpackhi_epi8(dv, z), ws.hi, wd.hi);
        const __m128i r = _mm_or_si128(_mm_andnot_si128(AlphaMask(), _mm_packus_epi16(lo, hi)), _mm_slli_epi32(a, 24));
        return _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, r));
    });
}

}  // namespace

void RowStraightOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) { StraightOverRow(d, s, n, op, false); }

void RowOpaqueOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) { StraightOverRow(d, s, n, op, true); }

// hi(d * 255) is d - 1, and 0 for 0: a saturating byte subtraction; the
// saturating byte addition is the min(255, ...) of the add.
inline __m128i DarkenedPlus(__m128i d, __m128i scaled) {
    return _mm_adds_epu8(_mm_subs_epu8(d, _mm_set1_epi8(1)), scaled);
}

void RowAddAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    GEAR_WIDER_ROWS(AddAlphaAvx2(d, s, n, op))
    const __m128i o = _mm_set1_epi32(int32_t(op));
    Rows4(d, s, n, [o](__m128i dv, __m128i sv) {
        const __m128i z = _mm_setzero_si128();
        const Spread f = SpreadWords(SourceFactor(sv, o));
        const __m128i scaled = _mm_packus_epi16(MulHi8Up(_mm_unpacklo_epi8(z, sv), f.lo),
                                                MulHi8Up(_mm_unpackhi_epi8(z, sv), f.hi));
        return KeepWhereTransparent(dv, sv, DarkenedPlus(dv, scaled));
    });
}

void RowAdd(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    const __m128i o = _mm_set1_epi16(int16_t(op));
    Rows4(d, s, n, [o](__m128i dv, __m128i sv) {
        const __m128i z = _mm_setzero_si128();
        const __m128i scaled = _mm_packus_epi16(MulHi8Up(_mm_unpacklo_epi8(z, sv), o),
                                                MulHi8Up(_mm_unpackhi_epi8(z, sv), o));
        return _mm_andnot_si128(AlphaMask(), DarkenedPlus(dv, scaled));
    });
}

void RowLerp(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    const __m128i f7 = _mm_set1_epi16(int16_t(op << 7));
    Rows4(d, s, n, [f7](__m128i dv, __m128i sv) {
        return Halves(dv, sv, [f7](__m128i d16, __m128i s16) { return LerpWords(d16, s16, f7); });
    });
}

void RowLerpAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    Rows4(d, s, n, [](__m128i dv, __m128i sv) {
        const Spread f7 = SpreadWords(_mm_slli_epi32(_mm_srli_epi32(sv, 24), 7));
        const __m128i z = _mm_setzero_si128();
        return _mm_packus_epi16(LerpWords(_mm_unpacklo_epi8(dv, z), _mm_unpacklo_epi8(sv, z), f7.lo),
                                LerpWords(_mm_unpackhi_epi8(dv, z), _mm_unpackhi_epi8(sv, z), f7.hi));
    });
}

}  // namespace gear_bg
