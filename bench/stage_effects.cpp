// One frame of the wave distortion on the 800 x 600 picture (its vertex step and its
// draw of every mesh cell), as a multiple of a memcpy of the frame timed in this process
// and as a share of a 16 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "frame_yardstick.h"
#include "engine/classes/class_table.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "engine/stage/sc_effect_shake.h"

namespace {

constexpr int kW = 800, kH = 600;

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

// The registry and a frame clock, once for the process.
void Services() {
    static const bool made = [] {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        ref_ptr<IGCounter> counter(new GearCounter());
        GearGetInterfaceMng()->SetInstance(IID_IGCounter, counter.Get());
        return true;
    }();
    (void)made;
}

void BM_WaveDistortion(benchmark::State& state) {
    Services();
    ref_ptr<IGBg> picture = Picture(1), target = Picture(2);
    const int cell = int(state.range(0));
    ref_ptr<GearEffectDistortion> effector(new GearEffectDistortion(cell, cell, 1.0f, 1.0f));
    auto* plugin = effector->Plugin();
    plugin->Build(kW, kH);
    FrameMemcpySeconds();
    const RECT all{0, 0, kW, kH};
    int t = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t += 17;
        plugin->Move(t);
        plugin->Draw(target.Get(), &all, picture.Get());
        benchmark::ClobberMemory();
    }
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["frame/memcpy"] = each / FrameMemcpySeconds();
    state.counters["share_of_16ms"] = each / 0.016;
}
BENCHMARK(BM_WaveDistortion)->Arg(100)->Arg(25);

}  // namespace
