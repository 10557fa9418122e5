#include "engine/fader/sf_shading_off_fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/diagnostics.h"
#include "engine/fader/ease.h"
#include "engine/fader/fader_pictures.h"
#include "engine/fader/pcount.h"

namespace {

constexpr float kPi = static_cast<float>(kFaderPi);

// Four channels in 16-bit lanes: 121 x 255 fits, so packed sums never carry.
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

// Stack pictures kept from one fade to the next: the first touch of a fresh picture's
// memory costs more than the blurs that fill it. A picture comes back only when nothing
// else holds it; the pool keeps one size, and at most a fade's worth.
class StackPool {
public:
    static StackPool& Shared() {
        static StackPool pool;
        return pool;
    }
    ref_ptr<IGBg> Take(int width, int height) {
        std::lock_guard lock(mutex_);
        if (free_.empty() || width != width_ || height != height_) return {};
        ref_ptr<IGBg> picture = free_.back();
        free_.pop_back();
        return picture;
    }
    // Takes the caller's reference, whether the picture is kept or not.
    void Give(ref_ptr<IGBg>& picture) {
        IGBg* p = picture.Get();
        if (!p) return;
        // Neither another shared reference nor a plain count of the picture.
        p->AddRef();
        const bool alone = p->Release() == 1 && picture.Holder()->strongCount == 1;
        if (alone) {
            const SIZE s = *p->GetSize();
            std::lock_guard lock(mutex_);
            if (s.cx != width_ || s.cy != height_) {
                free_.clear();
                width_ = s.cx, height_ = s.cy;
            }
            if (free_.size() < kKeep) free_.push_back(picture);
        }
        picture.Release();
    }

private:
    static constexpr size_t kKeep = 10;
    std::mutex mutex_;
    std::vector<ref_ptr<IGBg>> free_;
    int width_ = 0, height_ = 0;
};

// Pictures of the stack size, handed out again once a level no longer needs them. Every
// pixel of a picture taken here is written before it is read.
class Scratch {
public:
    Scratch(int width, int height) : width_(width), height_(height) {}
    Scratch(Scratch&&) = default;
    ~Scratch() {
        for (ref_ptr<IGBg>& picture : free_) StackPool::Shared().Give(picture);
    }
    ref_ptr<IGBg> Take() {
        if (free_.empty()) {
            ref_ptr<IGBg> kept = StackPool::Shared().Take(width_, height_);
            return kept.Get() ? kept : FaderMakeBg(width_, height_, false);
        }
        ref_ptr<IGBg> picture = free_.back();
        free_.pop_back();
        return picture;
    }
    void Give(ref_ptr<IGBg>& picture) {
        if (picture.Get()) free_.push_back(picture);
    }

private:
    int width_, height_;
    std::vector<ref_ptr<IGBg>> free_;
};

Scratch StackScratch(IGBg* screen) {
    const SIZE s = *screen->GetSize();
    return Scratch(s.cx + SfShadingOffFade::kMargin, s.cy + SfShadingOffFade::kMargin);
}

// A picture of the stack size with the screen picture at (5, 5).
ref_ptr<IGBg> Framed(IGBg* picture, Scratch& scratch) {
    ref_ptr<IGBg> framed = scratch.Take();
    if (framed.Get()) {
        framed->Fill(0, nullptr);
        framed->Blt(picture, 5, 5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    return framed;
}

// passes blurs of source, each followed by a border fill; source itself is kept.
ref_ptr<IGBg> Blurred(IGBg* source, int passes, Scratch& scratch) {
    ref_ptr<IGBg> n = scratch.Take();
    if (!n.Get()) return {};
    if (passes == 1) {
        SfShadingOffFade::BoxBlur(n.Get(), source);
        SfShadingOffFade::BorderFill(n.Get());
        return n;
    }
    ref_ptr<IGBg> b = scratch.Take();
    if (!b.Get()) return {};
    // Ping-pong between the spare and the result, so the last pass lands in the result.
    IGBg* from = source;
    for (int i = 0; i < passes; ++i) {
        IGBg* into = (passes - i) % 2 == 1 ? n.Get() : b.Get();
        SfShadingOffFade::BoxBlur(into, from);
        SfShadingOffFade::BorderFill(into);
        from = into;
    }
    scratch.Give(b);
    return n;
}

// The three ever more blurred pictures (3, 11 and 19 passes) of a screen picture.
std::vector<ref_ptr<IGBg>> BlurStackWith(IGBg* picture, Scratch& scratch) {
    std::vector<ref_ptr<IGBg>> stack;
    GearPCount timing(GearSjis("バッファ作成").c_str());
    ref_ptr<IGBg> a = Framed(picture, scratch);
    if (!a.Get()) return stack;
    static constexpr int kPasses[6] = {1, 2, 4, 4, 4, 4};
    for (int r = 0; r < 6; ++r) {
        SfShadingOffFade::BorderFill(a.Get());
        ref_ptr<IGBg> n = Blurred(a.Get(), kPasses[r], scratch);
        if (!n.Get()) return {};
        // The framed picture and the levels between the kept ones only feed the next.
        if (r == 0 || r % 2 == 1) scratch.Give(a);
        if (r % 2 == 1) stack.push_back(n);
        a = n;
    }
    return stack;
}

}  // namespace

void SfShadingOffFade::BoxBlur(IGBg* destination, IGBg* source) {
    if (!destination || !source) return;
    const SIZE s = *source->GetSize();
    const SIZE d = *destination->GetSize();
    const int w = std::min(s.cx, d.cx), h = std::min(s.cy, d.cy);
    if (w < 12 || h < 13) return;
    const uint32_t* const* in = source->GetLineTableConst();
    uint32_t* const* out = destination->GetLineTable();
    // Column sums of the 11 rows around the row being written, four 16-bit lanes a pixel
    // (and a few spare columns that the paired sums below may read but never store).
    std::vector<uint64_t> columns(size_t(w) + 4, 0);
    uint64_t* col = columns.data();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Two pixels' bytes widened to lanes: the same layout as Spread.
    auto widen = [zero](const uint32_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    auto update = [&](const uint32_t* add, const uint32_t* drop) {
        int x = 0;
        for (; x + 2 <= w; x += 2) {
            auto* at = reinterpret_cast<__m128i*>(col + x);
            __m128i v = _mm_add_epi16(_mm_loadu_si128(at), widen(add + x));
            if (drop) v = _mm_sub_epi16(v, widen(drop + x));
            _mm_storeu_si128(at, v);
        }
        for (; x < w; ++x) col[x] = col[x] + Spread(add[x]) - (drop ? Spread(drop[x]) : 0);
    };
    const __m128i divide = _mm_set1_epi16(541);
    auto load = [col](int x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x)); };
    // The window sums of two neighbouring pixels step by two at once: each gains the
    // pair of columns entering on the right and loses the pair leaving on the left.
    auto across = [&](uint32_t* row) {
        uint64_t first = 0;
        for (int x = 0; x < 11; ++x) first += col[x];
        const uint64_t second = first + col[11] - col[0];
        __m128i sums = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
        int x = 5;
        for (;; x += 2) {
            const __m128i q = _mm_mulhi_epu16(sums, divide);
            const __m128i packed = _mm_packus_epi16(q, q);
            if (x + 1 > w - 6) {
                row[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
                break;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), packed);
            if (x + 2 > w - 6) break;
            const __m128i in = _mm_add_epi16(load(x + 6), load(x + 7));
            const __m128i out = _mm_add_epi16(load(x - 5), load(x - 4));
            sums = _mm_sub_epi16(_mm_add_epi16(sums, in), out);
        }
    };
#else
    auto update = [&](const uint32_t* add, const uint32_t* drop) {
        for (int x = 0; x < w; ++x) col[x] = col[x] + Spread(add[x]) - (drop ? Spread(drop[x]) : 0);
    };
    auto across = [&](uint32_t* row) {
        uint64_t sum = 0;
        for (int x = 0; x < 11; ++x) sum += col[x];
        row[5] = Pack(sum);
        for (int x = 6; x <= w - 6; ++x) {
            sum += col[x + 5];
            sum -= col[x - 6];
            row[x] = Pack(sum);
        }
    };
#endif
    for (int y = 0; y < 11; ++y) update(in[y], nullptr);
    for (int y = 5; y <= h - 7; ++y) {
        if (y > 5) update(in[y + 5], in[y - 6]);
        across(out[y]);
    }
}

void SfShadingOffFade::BorderFill(IGBg* picture) {
    if (!picture) return;
    const SIZE s = *picture->GetSize();
    const int w = s.cx, h = s.cy;
    if (w < 12 || h < 12) return;
    uint32_t* const* rows = picture->GetLineTable();
    // Rows 5 to h - 7: the side bands from columns 5 and w - 7.
    for (int y = 5; y <= h - 7; ++y) {
        uint32_t* row = rows[y];
        std::fill(row, row + 5, row[5]);
        std::fill(row + (w - 6), row + w, row[w - 7]);
    }
    // The top and bottom bands, corners included, from rows 5 and h - 7.
    for (int y = 0; y < 5; ++y) std::memcpy(rows[y], rows[5], size_t(w) * 4);
    for (int y = h - 6; y < h; ++y) std::memcpy(rows[y], rows[h - 7], size_t(w) * 4);
}

std::vector<ref_ptr<IGBg>> SfShadingOffFade::BlurStack(IGBg* picture) {
    if (!picture) return {};
    Scratch scratch = StackScratch(picture);
    return BlurStackWith(picture, scratch);
}

void SfShadingOffFade::BuildMixed(IGBg* from, IGBg* to) {
    if (!to || !from) return;
    Scratch scratch = StackScratch(to);
    std::vector<ref_ptr<IGBg>> t = BlurStackWith(to, scratch);
    if (t.size() != 3) return;
    GearPCount timing(GearSjis("バッファ作成").c_str());
    // The old picture's levels take its own size.
    const bool sameSize = from->GetSize()->cx == to->GetSize()->cx && from->GetSize()->cy == to->GetSize()->cy;
    Scratch own = sameSize ? Scratch(0, 0) : StackScratch(from);
    Scratch& levels = sameSize ? scratch : own;
    ref_ptr<IGBg> a = Framed(from, levels);
    if (!a.Get()) return;
    static constexpr int kPasses[3] = {1, 2, 6};
    for (int r = 0; r < 3; ++r) {
        BorderFill(a.Get());
        ref_ptr<IGBg> n = Blurred(a.Get(), kPasses[r], levels);
        if (!n.Get()) {
            stack_.clear();
            return;
        }
        n->Blt(t[size_t(2 - r)].Get(), 0, 0, (r + 1) * 255 / 4, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        if (r == 0) levels.Give(a);
        stack_.push_back(n);
        a = n;
    }
}

void SfShadingOffFade::Prepare(int, IGBg* from, IGBg* to) {
    from_ = ref_ptr<IGBg>(from);
    stack_.clear();
    if (type_ == 0)
        stack_ = BlurStack(from);
    else if (type_ == 1)
        stack_ = BlurStack(to);
    else if (type_ == 2)
        BuildMixed(from, to);
}

void SfShadingOffFade::Update(int ms, int elapsed, IGBg*) {
    const int last = type_ == 2 ? 4 : 3;
    if (ms <= 0) {
        step_ = last;
        mix_ = 0;
        overlay_ = 255;
        return;
    }
    elapsed = std::clamp(elapsed, 0, ms);
    const float x = static_cast<float>(elapsed) / static_cast<float>(ms);
    uint32_t e = 0;
    if (type_ == 0) {
        e = uint32_t(float(ms) * (1.0f - std::cos(x * kPi / 2.0f)));
        overlay_ = int(255.0f * (std::cos(kPi - x * kPi) + 1.0f) / 2.0f);
    } else if (type_ == 1) {
        const float d = float(elapsed - ms);
        const float q = 1.0f - (d * d) / (float(ms) * float(ms));
        e = uint32_t(float(ms) * q);
        overlay_ = int(255.0f * q);
    } else {
        e = uint32_t(float(ms) * (std::cos(kPi - x * kPi) + 1.0f) / 2.0f);
    }
    if (elapsed >= ms) e = uint32_t(ms);
    const uint32_t c = uint32_t(ms) / uint32_t(type_ == 2 ? 4 : 3);
    // Very short fades have no room for the stack: they go straight to the end.
    if (c == 0) {
        step_ = last;
        mix_ = 0;
        overlay_ = 255;
        return;
    }
    step_ = int(std::min<uint32_t>(e / c, uint32_t(last)));
    mix_ = int((e % c) * 255u / c);
    if (elapsed >= ms) overlay_ = 255;
}

void SfShadingOffFade::End() {
    from_.Release();
    for (ref_ptr<IGBg>& picture : stack_) StackPool::Shared().Give(picture);
    stack_.clear();
}

void SfShadingOffFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target || !picture) return;
    auto at = [&](IGBg* source, int opacity, bool stacked) {
        if (source && opacity > 0)
            target->Blt(source, stacked ? -5 : 0, stacked ? -5 : 0, opacity, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
    };
    const size_t need = 3;
    if (stack_.size() < need || !from_.Get()) {
        at(picture, 255, false);
        return;
    }
    auto s = [&](int i) { return stack_[size_t(i)].Get(); };
    switch (type_) {
    case 0:
        if (step_ == 0) {
            at(from_.Get(), 255, false);
            at(s(0), mix_, true);
        } else if (step_ <= 2) {
            at(s(step_ - 1), 255, true);
            at(s(step_), mix_, true);
        } else {
            // Left as it was, the target would still hold an earlier frame under a
            // new picture that is not yet opaque.
            at(s(2), 255, true);
        }
        at(picture, overlay_, false);
        break;
    case 1:
        if (step_ <= 1) {
            at(s(2 - step_), 255, true);
            at(s(1 - step_), mix_, true);
        } else if (step_ == 2) {
            at(s(0), 255, true);
            at(picture, mix_, false);
        } else {
            at(picture, 255, false);
        }
        at(from_.Get(), 255 - overlay_, false);
        break;
    default:
        if (step_ == 0) {
            at(from_.Get(), 255, false);
            at(s(0), mix_, true);
        } else if (step_ <= 2) {
            at(s(step_ - 1), 255, true);
            at(s(step_), mix_, true);
        } else if (step_ == 3) {
            at(s(2), 255, true);
            at(picture, mix_, false);
        } else {
            at(picture, 255, false);
        }
        break;
    }
}
