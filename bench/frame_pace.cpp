// The application's frame loop on the real SDL backend (run it under Xvfb, see
// scripts/measure-idle): processor time an idle window uses per second at the default
// pace (5 ms active, 20 ms inactive), and frames per second at "max" (0/0). Skipped
// without a display.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// User and system CPU time of this process; whole seconds and microseconds are summed separately,
// for example 1 s 600000 µs plus 0 s 500000 µs gives 1 + 1.1 = 2.1 s.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Arguments 0 and 1 are the active and inactive frame periods. The SDL platform is made current
// for the run, and the previous platform is restored once the registry scope, and the app inside
// it, has ended.
void FramePace(benchmark::State& state) {
    plat::SdlPlatform platform;
    if (!platform.Init()) {
        state.SkipWithError("no display");
        return;
    }
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    {
        GearInterfaceMng registry;
        GearAppInfo info;
        info.enableD3D = true;
        info.noResolutionChange = true;
        ref_ptr<GearApp> app(new GearApp());
        app->SetAppInfo(&info, nullptr);
        app->Init();
        // The periods are set after Init, so they are the values in force during the timed loop.
        app->activeFramePeriod = static_cast<int>(state.range(0));
        app->inactiveFramePeriod = static_cast<int>(state.range(1));
        using Clock = std::chrono::steady_clock;
        // The window settles (mapped, first pictures shown) before measuring.
        for (auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until;) app->FrameStep();
        for (auto _ : state) {
            const auto start = Clock::now();
            const double cpuStart = ProcessorSeconds();
            int64_t frames = 0, activeFrames = 0;
            // Each iteration runs frames for three seconds of wall time and measures itself; this
            // is why the registrations use one iteration with real time.
            while (Clock::now() - start < std::chrono::seconds(3)) {
                app->FrameStep();
                ++frames;
                activeFrames += app->IsActive() ? 1 : 0;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.counters["cpu_ms_per_s"] = (ProcessorSeconds() - cpuStart) * 1000.0 / seconds;
            state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
            // The share of frames taken while the app reported itself active; zero frames gives 0
            // rather than a division by zero.
            state.counters["active_share"] = frames ? static_cast<double>(activeFrames) / static_cast<double>(frames) : 0;
        }
        app->Shutdown();
    }
    plat::SetCurrentPlatform(previous);
}

}  // namespace

// The arguments are active and inactive periods, matching the run names.
BENCHMARK(FramePace)->Name("IdleWindow/default_pace_5_20")->Args({5, 20})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(FramePace)->Name("IdleWindow/inactive_pace_20_20")->Args({20, 20})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(FramePace)->Name("IdleWindow/max_pace_0_0")->Args({0, 0})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);
