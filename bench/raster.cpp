// Raster rows on an 800 x 600 frame, each beside the same work done by
// pixman and beside a plain copy of the frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/blend_layer.h"
#include "engine/raster/blit.h"
#include "engine/raster/box_blur.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/stretch.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frame {
    std::vector<uint32_t> px;
    RasterSurface s;
    Frame(int w, int h, uint32_t seed) : px(static_cast<size_t>(w) * h) {
        std::mt19937 rng(seed);
        for (auto& p : px) {
            uint32_t v = rng();
            // Premultiplied-looking pixels with mixed alpha, as pixman expects.
            uint32_t a = v >> 24;
            uint32_t c = v & 0x00FFFFFFu;
            uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, b = (c & 255) * a / 255;
            p = a << 24 | r << 16 | g << 8 | b;
        }
        s = {px.data(), 4 * w, w, h};
    }
    pixman_image_t* Pixman() {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, px.data(), s.pitch);
    }
};

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

void BM_Memcpy(benchmark::State& state) {
    Frame a(kW, kH, 1), b(kW, kH, 2);
    for (auto _ : state) {
        std::memcpy(a.px.data(), b.px.data(), a.px.size() * 4);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_Memcpy);

void BlendBench(benchmark::State& state, int type) {
    SetUpRasterLibrary();
    Frame dst(kW, kH, 1), src(kW, kH, 2);
    for (auto _ : state) {
        BlendBlt(dst.s, 0, 0, src.s, {0, 0, kW, kH}, type, 255, 0);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
void PixmanComposite(benchmark::State& state, pixman_op_t op) {
    Frame dst(kW, kH, 1), src(kW, kH, 2);
    pixman_image_t* d = dst.Pixman();
    pixman_image_t* s = src.Pixman();
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetBytes(state);
}

void BM_Overlay_Gear(benchmark::State& state) { BlendBench(state, LAYER_BLEND_OVERLAY); }
void BM_Overlay_Pixman(benchmark::State& state) { PixmanComposite(state, PIXMAN_OP_OVERLAY); }
void BM_AlphaBlend_Gear(benchmark::State& state) { BlendBench(state, LAYER_BLEND_NORMAL); }
void BM_AlphaBlend_Pixman(benchmark::State& state) { PixmanComposite(state, PIXMAN_OP_OVER); }
BENCHMARK(BM_Overlay_Gear);
BENCHMARK(BM_Overlay_Pixman);
BENCHMARK(BM_AlphaBlend_Gear);
BENCHMARK(BM_AlphaBlend_Pixman);

// 400 x 300 drawn bilinearly into the whole frame.
void BM_Stretch2xBilinear_Gear(benchmark::State& state) {
    SetUpRasterLibrary();
    Frame dst(kW, kH, 1), src(kW / 2, kH / 2, 2);
    const RasterRect all{0, 0, kW, kH};
    for (auto _ : state) {
        StretchBlendBlt(dst.s, all, all, src.s, {0, 0, kW / 2, kH / 2}, 0, 255, 0, 1);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
void BM_Stretch2xBilinear_Pixman(benchmark::State& state) {
    Frame dst(kW, kH, 1), src(kW / 2, kH / 2, 2);
    pixman_image_t* d = dst.Pixman();
    pixman_image_t* s = src.Pixman();
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetBytes(state);
}
BENCHMARK(BM_Stretch2xBilinear_Gear);
BENCHMARK(BM_Stretch2xBilinear_Pixman);

// Radius 8: a 17 x 17 window.
void BM_BoxBlur8_Gear(benchmark::State& state) {
    SetUpRasterLibrary();
    Frame img(kW, kH, 1);
    const RasterRect rect{0, 0, kW, kH}, kernel{-8, -8, 8, 8};
    for (auto _ : state) {
        BoxBlurXRGB(img.s, &rect, &kernel);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
void BM_BoxBlur8Alpha_Gear(benchmark::State& state) {
    SetUpRasterLibrary();
    Frame img(kW, kH, 1);
    const RasterRect rect{0, 0, kW, kH}, kernel{-8, -8, 8, 8};
    for (auto _ : state) {
        BoxBlurARGB(img.s, &rect, &kernel);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
void PixmanBlur(benchmark::State& state, bool separable) {
    Frame dst(kW, kH, 1), src(kW, kH, 2);
    pixman_image_t* d = dst.Pixman();
    pixman_image_t* s = src.Pixman();
    std::vector<pixman_fixed_t> params;
    if (separable) {
        // Two 17-tap box passes described as one separable filter (no subpixel phases).
        params = {pixman_int_to_fixed(17), pixman_int_to_fixed(17), pixman_int_to_fixed(0), pixman_int_to_fixed(0)};
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 17; ++i) params.push_back(pixman_double_to_fixed(1.0 / 17));
        pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    } else {
        params = {pixman_int_to_fixed(17), pixman_int_to_fixed(17)};
        for (int i = 0; i < 17 * 17; ++i) params.push_back(pixman_double_to_fixed(1.0 / 289));
        pixman_image_set_filter(s, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    }
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetBytes(state);
}
void BM_BoxBlur8_PixmanConvolution(benchmark::State& state) { PixmanBlur(state, false); }
void BM_BoxBlur8_PixmanSeparable(benchmark::State& state) { PixmanBlur(state, true); }
BENCHMARK(BM_BoxBlur8_Gear);
BENCHMARK(BM_BoxBlur8Alpha_Gear);
BENCHMARK(BM_BoxBlur8_PixmanConvolution);
BENCHMARK(BM_BoxBlur8_PixmanSeparable);

}  // namespace
