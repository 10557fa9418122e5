// Raster rows on an 800 x 600 frame, each beside the same work done by
// pixman and beside a plain copy of the frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/blend_basic.h"
#include "engine/raster/blend_layer.h"
#include "engine/raster/blit.h"
#include "engine/raster/box_blur.h"
#include "engine/raster/composite_rows.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/stretch.h"
#include "side_by_side.h"

namespace {

// One frame is 800 × 600 × 4 = 1,920,000 bytes, the figure that SetBytes reports per iteration.
constexpr int kW = 800, kH = 600;

// A pixel buffer together with a RasterSurface view of it. s holds px's data pointer, so the view
// stays valid only while px is not reallocated.
struct Frame {
    std::vector<uint32_t> px;
    RasterSurface s;
    // The seed makes frames deterministic and lets source and destination differ: seed 1 for
    // destinations and seed 2 for sources.
    Frame(int w, int h, uint32_t seed) : px(static_cast<size_t>(w) * h) {
        std::mt19937 rng(seed);
        for (auto& p : px) {
            uint32_t v = rng();
            // Premultiplied-looking pixels with mixed alpha, as pixman expects.
            uint32_t a = v >> 24;
            uint32_t c = v & 0x00FFFFFFu;
            // Each colour channel is scaled by alpha over 255, so no channel exceeds alpha. For
            // example, a = 128 and red 200 give 200 × 128 / 255 = 100.
            uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, b = (c & 255) * a / 255;
            p = a << 24 | r << 16 | g << 8 | b;
        }
        // The pitch is in bytes: 4 × 800 = 3,200 for a full frame.
        s = {px.data(), 4 * w, w, h};
    }
    // Pixman wraps px without copying it, so compositing writes straight into the frame. The
    // caller must unref the image.
    pixman_image_t* Pixman() {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, px.data(), s.pitch);
    }
};

// Every benchmark counts one full frame per iteration, even the stretch, whose source is a quarter
// of that size. This keeps their throughputs directly comparable.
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

// Every engine benchmark calls SetUpRasterLibrary before its first blit. This one blends the whole
// frame at opacity 255.
void BlendBench(benchmark::State& state, int type) {
    SetUpRasterLibrary();
    Frame dst(kW, kH, 1), src(kW, kH, 2);
    for (auto _ : state) {
        BlendBlt(dst.s, 0, 0, src.s, {0, 0, kW, kH}, type, 255, 0);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
// Both pixman images are made once outside the loop and unreferenced after it, so only compositing
// is timed.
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
    // The source is half the width and half the height, 400 × 300, so the stretch doubles it to
    // fill 800 × 600.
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
    // Pixman's transform maps destination coordinates to source coordinates, so a scale of 0.5
    // enlarges by 2. PAD repeat extends the edge pixels for samples that fall past the border.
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
    // The kernel rectangle gives offsets on both sides: 8 + 1 + 8 = 17 pixels per axis. The blur
    // runs in place, so each iteration blurs the previous result.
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
// Pixman's convolution filters on the source, drawn with SRC, stand in for a box blur.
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
        // The full kernel has 2 + 289 values, each weight 1/289.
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

// Blend types 0..15 through the blit. "Portable" runs the table that a
// processor without MMX gets, for the gain of the selected forms.
void BasicBlendBench(benchmark::State& state, int type, int opacity, bool portable) {
    SetUpRasterLibrary();
    // RasterRoutines is global. Saving it and restoring it after the loop keeps the portable forms
    // from carrying over into later benchmarks.
    const RasterRoutineTable saved = RasterRoutines;
    if (portable) FillPortableRasterRoutines(RasterRoutines);
    Frame dst(kW, kH, 1), src(kW, kH, 2);
    for (auto _ : state) {
        BlendBlt(dst.s, 0, 0, src.s, {0, 0, kW, kH}, type, opacity, 0);
        benchmark::ClobberMemory();
    }
    RasterRoutines = saved;
    SetBytes(state);
}
BENCHMARK_CAPTURE(BasicBlendBench, Blend0Opacity_Gear, 0, 128, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend0Opacity_Portable, 0, 128, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend1Opacity_Gear, 1, 128, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend2Alpha_Gear, 2, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend2Alpha_Portable, 2, 255, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend2AlphaOpacity_Gear, 2, 128, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend3Composite_Gear, 3, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend4Add_Gear, 4, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend4Add_Portable, 4, 255, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend5LinearBurn_Gear, 5, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend6Multiply_Gear, 6, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend6Multiply_Portable, 6, 255, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend7ColorDodge_Gear, 7, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend8Darken_Gear, 8, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend9Lighten_Gear, 9, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend10Screen_Gear, 10, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend11Premul_Gear, 11, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend11Premul_Portable, 11, 255, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend12PremulComposite_Gear, 12, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend12PremulComposite_Portable, 12, 255, true);
BENCHMARK_CAPTURE(BasicBlendBench, Blend14AlphaOverPremul_Gear, 14, 255, false);
BENCHMARK_CAPTURE(BasicBlendBench, Blend15PremulOpaque_Gear, 15, 128, false);
// Pixman's operators that compute the same thing: a saturating add of all
// four channels (type 4 plain) and premultiplied over with union alpha (type 12 plain).
void BM_Blend4Add_Pixman(benchmark::State& state) { PixmanComposite(state, PIXMAN_OP_ADD); }
void BM_Blend12PremulComposite_PixmanOver(benchmark::State& state) { PixmanComposite(state, PIXMAN_OP_OVER); }
BENCHMARK(BM_Blend4Add_Pixman);
BENCHMARK(BM_Blend12PremulComposite_PixmanOver);

// An alpha source blended into a picture that has alpha (type 3: straight alpha over
// straight alpha), side by side with pixman's OVER of the same pictures (premultiplied
// there: the same work, not the same arithmetic); at an opacity, beside OVER through a
// solid mask of that opacity. Arguments: the opacity, and the widest vector form allowed
// (1 SSE2, 2 AVX2, 3 AVX-512), for processors without the wider ones.
void BM_AlphaIntoAlphaBesidePixmanOver(benchmark::State& state) {
    SetUpRasterLibrary();
    const int opacity = int(state.range(0));
    LimitCompositeForm(int(state.range(1)));
    // yard gives pixman its own destination, so the two paths never write into the same frame. It
    // uses the same seed as dst, so both start from identical pixels.
    Frame dst(kW, kH, 1), src(kW, kH, 2), yard(kW, kH, 1);
    pixman_image_t* d = yard.Pixman();
    pixman_image_t* s = src.Pixman();
    // Pixman colours use 16-bit channels, and × 257 maps 0..255 onto 0..65535: 128 becomes 32,896.
    // Only alpha is set, so the solid mask just scales the source.
    const pixman_color_t grey{0, 0, 0, uint16_t(opacity * 257)};
    // At full opacity no mask is needed, and plain OVER is compared.
    pixman_image_t* mask = opacity < 255 ? pixman_image_create_solid_fill(&grey) : nullptr;
    SideBySide(
        state,
        [&] {
            BlendBlt(dst.s, 0, 0, src.s, {0, 0, kW, kH}, BLEND_ALPHA_COMPOSITE, opacity, 0);
            benchmark::ClobberMemory();
        },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, kW, kH);
            benchmark::ClobberMemory();
        });
    // Restores the widest composite form so that the limit set above does not carry into later
    // benchmarks.
    LimitCompositeForm(kWidestCompositeForm);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
// Six runs: opacities 255 and 128, each with vector forms 1, 2 and 3.
BENCHMARK(BM_AlphaIntoAlphaBesidePixmanOver)
    ->ArgsProduct({{255, 128}, {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Rule-image rows over a whole frame: a ramp from the table's first builder
// (the 16-bit one under MMX) and a rule image of every grey level.
enum class RuleKind { MixRGB, MixRGBThreshold, MixOver, MixOverThreshold, MixARGB };
void RuleBench(benchmark::State& state, RuleKind kind, bool portable) {
    SetUpRasterLibrary();
    // A local copy of the table. The portable fill changes only the copy, so the global table
    // never needs restoring.
    RasterRoutineTable t = RasterRoutines;
    if (portable) FillPortableRasterRoutines(t);
    Frame out(kW, kH, 3), from(kW, kH, 1), to(kW, kH, 2);
    // One rule byte per pixel, random from 0 to 255, from a fixed seed.
    std::vector<uint8_t> rule(static_cast<size_t>(kW) * kH);
    std::mt19937 rng(5);
    for (auto& r : rule) r = static_cast<uint8_t>(rng());
    alignas(16) int32_t ramp[256];  // room for either form
    // The ramp is built once outside the loop, from the same table as the rows and with the same
    // arguments for every kind.
    t.buildRampTable(ramp, 160, 64);
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y) {
            // All four buffers are kW wide, so one offset addresses the same row in each.
            const size_t at = static_cast<size_t>(y) * kW;
            uint32_t* d = out.px.data() + at;
            const uint32_t *f = from.px.data() + at, *g = to.px.data() + at;
            const uint8_t* r = rule.data() + at;
            switch (kind) {
            case RuleKind::MixRGB: t.ruleRowMixRGB(d, f, g, r, ramp, kW); break;
            // The threshold forms take two extra arguments, the same for the RGB and the over
            // kinds.
            case RuleKind::MixRGBThreshold: t.ruleRowMixRGBThreshold(d, f, g, r, ramp, kW, 160, 96); break;
            case RuleKind::MixOver: t.ruleRowMixOver(d, f, g, r, ramp, kW); break;
            case RuleKind::MixOverThreshold: t.ruleRowMixOverThreshold(d, f, g, r, ramp, kW, 160, 96); break;
            case RuleKind::MixARGB: t.ruleRowMixARGB(d, f, g, r, ramp, kW); break;
            }
        }
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(RuleBench, RuleMixRGB_Gear, RuleKind::MixRGB, false);
BENCHMARK_CAPTURE(RuleBench, RuleMixRGB_Portable, RuleKind::MixRGB, true);
BENCHMARK_CAPTURE(RuleBench, RuleMixRGBThreshold_Gear, RuleKind::MixRGBThreshold, false);
BENCHMARK_CAPTURE(RuleBench, RuleMixRGBThreshold_Portable, RuleKind::MixRGBThreshold, true);
BENCHMARK_CAPTURE(RuleBench, RuleMixOver_Gear, RuleKind::MixOver, false);
BENCHMARK_CAPTURE(RuleBench, RuleMixOverThreshold_Gear, RuleKind::MixOverThreshold, false);
BENCHMARK_CAPTURE(RuleBench, RuleMixARGB_Gear, RuleKind::MixARGB, false);

}  // namespace
