// Picture blits on an 800 x 600 frame, each beside a memcpy of the frame and
// beside pixman doing the same composite; compare the rows' times.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/image/bg_kernels.h"
#include "engine/image/i_bg.h"
#include "engine/registry/i_interface_mng.h"
#include "side_by_side.h"

namespace {

constexpr int kW = 800, kH = 600;

// Fills the picture with the generator's next numbers (seed moves on).
void FillNoise(IGBg* bg, uint32_t& seed) {
    int w = 0, h = 0;
    bg->GetWidthHeight(&w, &h);
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1103515245u + 12345u;
        bg->GetBits()[i] = seed;
    }
}

struct Frames {
    Frames() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        dst = Make(kW, kH, false);
        src = Make(kW, kH, true);
        half = Make(kW / 2, kH / 2, true);
        uint32_t seed = 1;
        for (IGBg* bg : {src, half, dst}) FillNoise(bg, seed);
    }
    static IGBg* Make(int w, int h, bool alpha) {
        IUnknown* o = nullptr;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, &o);
        auto* bg = static_cast<IGBg*>(o);
        bg->Create(w, h, alpha, false);
        return bg;
    }
    IGBg* dst;
    IGBg* src;
    IGBg* half;
};

Frames& F() {
    static Frames f;
    return f;
}

pixman_image_t* Wrap(IGBg* bg, pixman_format_code_t fmt) {
    int w = 0, h = 0;
    bg->GetWidthHeight(&w, &h);
    return pixman_image_create_bits(fmt, w, h, bg->GetBits(), bg->GetPitch());
}

// pixman compositing the source picture onto the destination frame each iteration; with a
// transform, sampled at the nearest pixel.
void PixmanComposite(benchmark::State& s, pixman_op_t op, IGBg* source,
                     const pixman_transform_t* t = nullptr) {
    pixman_image_t* d = Wrap(F().dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(source, PIXMAN_a8r8g8b8);
    if (t) {
        pixman_image_set_transform(src, t);
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    for (auto _ : s) pixman_image_composite32(op, src, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(d);
    pixman_image_unref(src);
}

template <class Fn>
void Run(benchmark::State& state, const char* name, Fn fn) {
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    (void)name;
}

void BM_Memcpy(benchmark::State& s) {
    std::vector<uint32_t> a(kW * kH), b(kW * kH, 1);
    for (auto _ : s) {
        std::memcpy(a.data(), b.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy);

void BM_BltAlpha(benchmark::State& s) {
    Run(s, "alpha", [] { F().dst->Blt(F().src, 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL); });
}
BENCHMARK(BM_BltAlpha);

void BM_PixmanOver(benchmark::State& s) {
    // Not the same arithmetic (pixman premultiplies); the same amount of work.
    PixmanComposite(s, PIXMAN_OP_OVER, F().src);
}
BENCHMARK(BM_PixmanOver);

// The widest vector form the rows may use while a benchmark runs (its last argument: 1
// SSE2, 2 AVX2, 3 AVX-512), for the processors without the wider ones.
struct VectorForm {
    explicit VectorForm(const benchmark::State& s) { gear_bg::SetVectorLimit(int(s.range(0))); }
    ~VectorForm() { gear_bg::SetVectorLimit(gear_bg::kWidestVectorLevel); }
};

// The source blended at the opacity into a copy of a picture with alpha, beside pixman's
// OVER of the same pictures into another copy, through a solid mask below full opacity.
void BltIntoAlphaBesidePixmanOver(benchmark::State& s, IGBg* picture, IGBg* source, int opacity,
                                  pixman_format_code_t sourceFormat) {
    F();  // the registry the pictures are made through
    const VectorForm form(s);
    const auto copy = [picture] {
        IGBg* bg = Frames::Make(kW, kH, true);
        std::memcpy(bg->GetBits(), picture->GetBits(), size_t(kW) * kH * 4);
        return bg;
    };
    IGBg* target = copy();
    IGBg* yard = copy();
    pixman_image_t* d = Wrap(yard, PIXMAN_a8r8g8b8);
    pixman_image_t* src = Wrap(source, sourceFormat);
    const pixman_color_t grey{0, 0, 0, uint16_t(opacity * 257)};
    pixman_image_t* mask = opacity < 255 ? pixman_image_create_solid_fill(&grey) : nullptr;
    SideBySide(
        s, [&] { target->Blt(source, 0, 0, opacity, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, mask, d, 0, 0, 0, 0, 0, 0, kW, kH); });
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(d);
    pixman_image_unref(src);
    yard->Release();
    target->Release();
}

// An alpha source blended into a picture that has alpha, beside pixman's OVER of two
// pictures with alpha (premultiplied there: not the same arithmetic, the same work).
void BM_BltIntoAlphaBesidePixmanOver(benchmark::State& s) {
    BltIntoAlphaBesidePixmanOver(s, F().dst, F().src, 255, PIXMAN_a8r8g8b8);
}
BENCHMARK(BM_BltIntoAlphaBesidePixmanOver)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// A source without alpha at an opacity into a picture that has alpha, beside pixman's OVER
// of the same pictures through a solid mask of that opacity.
void BM_BltOpaqueIntoAlphaAtOpacityBesidePixmanOver(benchmark::State& s) {
    BltIntoAlphaBesidePixmanOver(s, F().src, F().dst, 128, PIXMAN_x8r8g8b8);
}
BENCHMARK(BM_BltOpaqueIntoAlphaAtOpacityBesidePixmanOver)
    ->DenseRange(1, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BltAdd(benchmark::State& s) {
    Run(s, "add", [] { F().dst->Blt(F().src, 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_ADD); });
}
BENCHMARK(BM_BltAdd);

void BM_PixmanAdd(benchmark::State& s) {
    PixmanComposite(s, PIXMAN_OP_ADD, F().src);
}
BENCHMARK(BM_PixmanAdd);

void BM_BltStretch2x(benchmark::State& s) {
    const SIZE size{kW, kH};
    Run(s, "stretch", [&] { F().dst->Blt(F().half, 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_NORMAL); });
}
BENCHMARK(BM_BltStretch2x);

void BM_PixmanStretch2x(benchmark::State& s) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    PixmanComposite(s, PIXMAN_OP_OVER, F().half, &t);
}
BENCHMARK(BM_PixmanStretch2x);

// The frame rotated by 30 degrees about its centre.
void Rotated(POINT out[4]) {
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    const double px[4][2] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    for (int i = 0; i < 4; ++i) {
        double x = px[i][0] - kW / 2, y = px[i][1] - kH / 2;
        out[i] = POINT{int32_t(std::lround(x * c - y * s + kW / 2)), int32_t(std::lround(x * s + y * c + kH / 2))};
    }
}

void BM_QuadRotate(benchmark::State& s) {
    const POINT sp[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    POINT dp[4];
    Rotated(dp);
    Run(s, "quad", [&] { F().dst->QuadBlt(F().src, sp, dp, 255, nullptr, false, GEAR_BLT_NORMAL); });
}
BENCHMARK(BM_QuadRotate);

void BM_PixmanRotate(benchmark::State& s) {
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(-0.5235987756)),
                            pixman_double_to_fixed(std::sin(-0.5235987756)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
    PixmanComposite(s, PIXMAN_OP_OVER, F().src, &t);
}
BENCHMARK(BM_PixmanRotate);

}  // namespace

// ---- smooth 2x stretch beside pixman's bilinear filter, timed in the same loop ----

namespace {

struct StretchPair {
    IGBg* dst;
    IGBg* half;
};

// Our smooth blit and pixman's composite timed in turn each iteration. Counters: the
// milliseconds of each and the ratio.
template <class Smooth, class Pixman>
void TimeBesidePixman(benchmark::State& s, Smooth smooth, Pixman pixman) {
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        smooth();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        pixman();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(s.iterations());
    s.counters["smooth_ms"] = ours / n;
    s.counters["pixman_ms"] = theirs / n;
    s.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

StretchPair MakeStretch(int w, int h, bool alpha) {
    StretchPair p{Frames::Make(w, h, false), Frames::Make(w / 2, h / 2, alpha)};
    uint32_t seed = 7;
    for (IGBg* bg : {p.dst, p.half}) FillNoise(bg, seed);
    return p;
}

// Arguments: width, height, source alpha. Counters: milliseconds of each and the ratio.
void BM_SmoothStretch2xVsPixman(benchmark::State& s) {
    F();
    const int w = int(s.range(0)), h = int(s.range(1));
    const bool alpha = s.range(2) != 0;
    StretchPair p = MakeStretch(w, h, alpha);
    pixman_image_t* d = Wrap(p.dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(p.half, alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const pixman_op_t op = alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    const SIZE size{w, h};
    TimeBesidePixman(
        s, [&] { p.dst->Blt(p.half, 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_SMOOTH); },
        [&] { pixman_image_composite32(op, src, nullptr, d, 0, 0, 0, 0, 0, 0, w, h); });
    pixman_image_unref(d);
    pixman_image_unref(src);
    p.dst->Release();
    p.half->Release();
}
BENCHMARK(BM_SmoothStretch2xVsPixman)
    ->ArgNames({"w", "h", "alpha"})
    ->Args({800, 600, 0})
    ->Args({800, 600, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

// The same stretch mirrored and the same picture shrunk to half, beside pixman.
void BM_SmoothMirrorShrinkVsPixman(benchmark::State& s) {
    F();
    const bool alpha = s.range(0) != 0;
    const bool shrink = s.range(1) != 0;
    StretchPair p = MakeStretch(800, 600, alpha);
    IGBg* from = shrink ? Frames::Make(1600, 1200, alpha) : p.half;
    if (shrink) {
        uint32_t seed = 3;
        FillNoise(from, seed);
    }
    pixman_image_t* d = Wrap(p.dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(from, alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
    pixman_transform_t t;
    const double scale = shrink ? 2.0 : 0.5;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(shrink ? scale : -scale), pixman_double_to_fixed(scale));
    if (!shrink) pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(400), 0);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const pixman_op_t op = alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    const SIZE size = shrink ? SIZE{800, 600} : SIZE{-800, 600};
    const int x = shrink ? 0 : 800;
    TimeBesidePixman(
        s, [&] { p.dst->Blt(from, x, 0, 255, nullptr, &size, nullptr, GEAR_BLT_SMOOTH); },
        [&] { pixman_image_composite32(op, src, nullptr, d, 0, 0, 0, 0, 0, 0, 800, 600); });
    pixman_image_unref(d);
    pixman_image_unref(src);
    if (shrink) from->Release();
    p.dst->Release();
    p.half->Release();
}
BENCHMARK(BM_SmoothMirrorShrinkVsPixman)
    ->ArgNames({"alpha", "shrink"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
