// One frame of each transition (the block transition included) and of the wave distortion
// on the 800 x 600 picture (its update and its draw), and the shading-off fade's
// preparation on its own. Each prints its time as a multiple of a memcpy of the frame
// timed in this process (the preparation: side by side with it, best rounds, and beside
// the same stack made by plain passes), and a frame as a share of a 16 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "frame_yardstick.h"
#include "side_by_side.h"
#include "engine/classes/class_table.h"
#include "engine/codec/gear_alpha_map.h"
#include "engine/fader/sf_block_fade.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/fader/sf_panel_fade.h"
#include "engine/fader/sf_shading_off_fade.h"
#include "engine/fader/sf_wipe.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_limits.h"
#include "engine/stage/sc_effect_shake.h"

namespace {

constexpr int kW = 800, kH = 600, kMs = 1000;

ref_ptr<IGBg> Picture(uint32_t seed) {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(kW, kH, false, false);
    for (int i = 0; i < kW * kH; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bg->GetBits()[i] = 0xFF000000u | (seed >> 8);
    }
    return bg;
}

struct Pictures {
    Pictures() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        // The distortion's stopwatch reads the frame clock.
        counter = ref_ptr<IGCounter>(new GearCounter());
        GearGetInterfaceMng()->SetInstance(IID_IGCounter, counter.Get());
        from = Picture(1);
        to = Picture(2);
        target = Picture(3);
    }
    ref_ptr<IGCounter> counter;
    ref_ptr<IGBg> from, to, target;
};

Pictures& P() {
    static Pictures pictures;
    return pictures;
}

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, Clock::time_point start) {
    state.counters["share_of_16ms"] = ReportFrameRatio(state, start) / 0.016;
}

// Frames of plugin across its whole time, after its Begin and Prepare.
void RunFrames(benchmark::State& state, IGFaderPlugin* plugin) {
    Pictures& p = P();
    FrameMemcpySeconds();
    plugin->Begin(kMs, p.from.Get());
    plugin->Prepare(kMs, p.from.Get(), p.to.Get());
    const RECT all{0, 0, kW, kH};
    int elapsed = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        elapsed = (elapsed + 17) % kMs;
        plugin->Update(kMs, elapsed, p.to.Get());
        plugin->Draw(p.target.Get(), &all, p.to.Get());
        benchmark::ClobberMemory();
    }
    Report(state, start);
    plugin->End();
}

BENCHMARK(BM_MemcpyFrame);

void BM_CrossFade(benchmark::State& state) {
    ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
    RunFrames(state, fade.Get());
}
BENCHMARK(BM_CrossFade);

void BM_CrossFadeRule(benchmark::State& state) {
    P();
    ref_ptr<IGAlphaMap> rule(new GearAlphaMap());
    rule->Create(64, 64);
    for (int i = 0; i < 64 * 64; ++i) rule->GetBits()[i] = uint8_t(i * 37);
    ref_ptr<SfCrossFade> fade(new SfCrossFade(rule.Get(), 64, false, nullptr, 4));
    RunFrames(state, fade.Get());
}
BENCHMARK(BM_CrossFadeRule);

// The preparation beside a memcpy of the frame, best round of each; project_ms is the
// figure to hold against the 16 ms of a frame.
void BM_ShadingOffPrepareBesideMemcpy(benchmark::State& state) {
    Pictures& p = P();
    std::vector<uint32_t> a(size_t(kW) * kH), b(size_t(kW) * kH, 1);
    SideBySide(
        state,
        [&] {
            ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(int(state.range(0)), 0));
            fade->Prepare(kMs, p.from.Get(), p.to.Get());
            benchmark::DoNotOptimize(fade->Stack().size());
        },
        [&] {
            std::memcpy(a.data(), b.data(), a.size() * 4);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_ShadingOffPrepareBesideMemcpy)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first preparation of a run, whose stack pictures are all fresh: the pictures
// alternate between two sizes, so that none kept from the fade before fits.
void BM_ShadingOffFirstPrepareBesideMemcpy(benchmark::State& state) {
    Pictures& p = P();
    ref_ptr<IGBg> narrower;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, narrower.ReceiveUnknown());
    narrower->Create(kW - 1, kH, false, false);
    narrower->Blt(p.from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    std::vector<uint32_t> a(size_t(kW) * kH), b(size_t(kW) * kH, 1);
    bool narrow = false;
    SideBySide(
        state,
        [&] {
            narrow = !narrow;
            IGBg* picture = narrow ? narrower.Get() : p.from.Get();
            ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(int(state.range(0)), 0));
            fade->Prepare(kMs, picture, picture);
            benchmark::DoNotOptimize(fade->Stack().size());
        },
        [&] {
            std::memcpy(a.data(), b.data(), a.size() * 4);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_ShadingOffFirstPrepareBesideMemcpy)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The preparation of type 0 beside the same stack made by plain passes, one pass at a time
// through pictures of their own (the scalar form the streamed passes are held to).
void BM_ShadingOffPrepareBesidePlainPasses(benchmark::State& state) {
    Pictures& p = P();
    const int w = kW + SfShadingOffFade::kMargin, h = kH + SfShadingOffFade::kMargin;
    std::vector<ref_ptr<IGBg>> plain;
    for (int i = 0; i < 4; ++i) {
        plain.emplace_back();
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, plain.back().ReceiveUnknown());
        plain.back()->Create(w, h, false, false);
    }
    SideBySide(
        state,
        [&] {
            ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
            fade->Prepare(kMs, p.from.Get(), p.to.Get());
            benchmark::DoNotOptimize(fade->Stack().size());
        },
        [&] {
            IGBg* a = plain[0].Get();
            IGBg* b = plain[1].Get();
            a->Fill(0, nullptr);
            a->Blt(p.from.Get(), 5, 5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
            for (int pass = 1; pass <= 19; ++pass) {
                SfShadingOffFade::BorderFill(a);
                SfShadingOffFade::BoxBlur(b, a);
                std::swap(a, b);
                if (pass == 3 || pass == 11 || pass == 19) {
                    SfShadingOffFade::BorderFill(a);
                    plain[size_t(1 + pass / 8)]->Blt(a, 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
                }
            }
            benchmark::ClobberMemory();
        },
        5);
}
BENCHMARK(BM_ShadingOffPrepareBesidePlainPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShadingOffFrame(benchmark::State& state) {
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(int(state.range(0)), 0));
    RunFrames(state, fade.Get());
}
BENCHMARK(BM_ShadingOffFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_Wipe(benchmark::State& state) {
    ref_ptr<SfWipe> wipe(new SfWipe(16, "both_v", 8));
    RunFrames(state, wipe.Get());
}
BENCHMARK(BM_Wipe);

void BM_WipeColumns(benchmark::State& state) {
    ref_ptr<SfWipe> wipe(new SfWipe(16, "right", 0));
    RunFrames(state, wipe.Get());
}
BENCHMARK(BM_WipeColumns);

void BM_RasterFade(benchmark::State& state) {
    ref_ptr<SfRasterFade> raster(new SfRasterFade(400, 60, 40, 30));
    RunFrames(state, raster.Get());
}
BENCHMARK(BM_RasterFade);

void BM_PanelFade(benchmark::State& state) {
    ref_ptr<SfPanelFade> panel(new SfPanelFade(1));
    RunFrames(state, panel.Get());
}
BENCHMARK(BM_PanelFade);

void BM_RotateFade(benchmark::State& state) {
    ref_ptr<SfRotateFade> rotate(new SfRotateFade(0x03, 0.5f));
    RunFrames(state, rotate.Get());
}
BENCHMARK(BM_RotateFade);

// Blocks of a side (10 is the default: 80 x 60 blits a frame), spinning (quads) or not
// (rectangles); from the default down to the finest a scenario gets, and finer, which
// shows what the minimum saves.
void BM_BlockFade(benchmark::State& state) {
    const int side = int(state.range(0));
    ref_ptr<SfBlockFade> block(new SfBlockFade(side, 100, 20, 0.5f, state.range(1) != 0, "right"));
    RunFrames(state, block.Get());
}
BENCHMARK(BM_BlockFade)->ArgsProduct({{10, kScBlockSizeMin, 6, 4, 2, 1}, {0, 1}});

void BM_ZoomFade(benchmark::State& state) {
    Pictures& p = P();
    SfZoomView a, b;
    a.image = p.from;
    b.image = p.to;
    b.zoomX = b.zoomY = 1.5f;
    b.x = 60;
    ref_ptr<SfZoomFade> zoom(new SfZoomFade(a, b, 0));
    RunFrames(state, zoom.Get());
}
BENCHMARK(BM_ZoomFade);

// The wave distortion's vertex step and its draw of every mesh cell (cells of 100 and 25,
// the finest a scenario gets, and finer, which shows what the minimum saves).
void BM_WaveDistortion(benchmark::State& state) {
    Pictures& p = P();
    const int cell = int(state.range(0));
    ref_ptr<GearEffectDistortion> effector(new GearEffectDistortion(cell, cell, 1.0f, 1.0f));
    auto* plugin = effector->Plugin();
    plugin->Build(kW, kH);
    FrameMemcpySeconds();
    const RECT all{0, 0, kW, kH};
    int t = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        t += 17;
        plugin->Move(t);
        plugin->Draw(p.target.Get(), &all, p.from.Get());
        benchmark::ClobberMemory();
    }
    Report(state, start);
}
BENCHMARK(BM_WaveDistortion)->Arg(100)->Arg(25)->Arg(16)->Arg(kScWaveCellMin)->Arg(6)->Arg(4)->Arg(2)->Arg(1);

}  // namespace
