// Picture blits on an 800 x 600 frame, each beside a memcpy of the frame and
// beside pixman doing the same composite; compare the rows' times.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/image/i_bg.h"
#include "engine/registry/i_interface_mng.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frames {
    Frames() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        dst = Make(kW, kH, false);
        src = Make(kW, kH, true);
        half = Make(kW / 2, kH / 2, true);
        uint32_t seed = 1;
        for (IGBg* bg : {src, half, dst}) {
            int w = 0, h = 0;
            bg->GetWidthHeight(&w, &h);
            for (int i = 0; i < w * h; ++i) {
                seed = seed * 1103515245u + 12345u;
                bg->GetBits()[i] = seed;
            }
        }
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
    pixman_image_t* d = Wrap(F().dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(F().src, PIXMAN_a8r8g8b8);
    for (auto _ : s) pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(d);
    pixman_image_unref(src);
}
BENCHMARK(BM_PixmanOver);

void BM_BltAdd(benchmark::State& s) {
    Run(s, "add", [] { F().dst->Blt(F().src, 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_ADD); });
}
BENCHMARK(BM_BltAdd);

void BM_PixmanAdd(benchmark::State& s) {
    pixman_image_t* d = Wrap(F().dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(F().src, PIXMAN_a8r8g8b8);
    for (auto _ : s) pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(d);
    pixman_image_unref(src);
}
BENCHMARK(BM_PixmanAdd);

void BM_BltStretch2x(benchmark::State& s) {
    const SIZE size{kW, kH};
    Run(s, "stretch", [&] { F().dst->Blt(F().half, 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_NORMAL); });
}
BENCHMARK(BM_BltStretch2x);

void BM_PixmanStretch2x(benchmark::State& s) {
    pixman_image_t* d = Wrap(F().dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(F().half, PIXMAN_a8r8g8b8);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : s) pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(d);
    pixman_image_unref(src);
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
    pixman_image_t* d = Wrap(F().dst, PIXMAN_x8r8g8b8);
    pixman_image_t* src = Wrap(F().src, PIXMAN_a8r8g8b8);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(-0.5235987756)),
                            pixman_double_to_fixed(std::sin(-0.5235987756)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : s) pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(d);
    pixman_image_unref(src);
}
BENCHMARK(BM_PixmanRotate);

}  // namespace
