// The sample game played through by its own program on the headless backend, as the
// playthrough test plays it: the processor time the whole play takes per second of game
// time (a share of one core; the game time is the virtual clock's, so the figure is the
// program's own cost, whatever the machine). And the start of the program up to the
// first frame of the title (application, game initialisation, the title's parts) beside
// the start of a bare application to its first frame, both on the headless backend; the
// brand logo and its minimum time are waits by design and are left out.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "headless_app.h"
#include "title_start.h"
#include "side_by_side.h"
#include "engine/app/app.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "game/shell/app_class.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/playthrough/play_session.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both ways of the playthrough: with clicks and its detours to both endings, then skip
// and auto-play to one.
void BM_PlaythroughCpuPerGameSecond(benchmark::State& state) {
    const fs::path here = fs::current_path();
    fs::current_path(gear_test::SampleDataDir());
    double cpu = 0, game = 0;
    for (auto _ : state) {
        for (playthrough::PlayStyle style : {playthrough::PlayStyle::Clicks, playthrough::PlayStyle::SkipAndAuto}) {
            plat::ScopedVirtualClock clock(1000);
            plat::HeadlessPlatform platform;
            playthrough::PlayRecord record;
            const uint32_t gameStart = plat::CurrentClock().NowMs();
            const double cpuStart = ProcessSeconds();
            const playthrough::PlayOutcome outcome = playthrough::PlaySampleGame(platform, style, record);
            cpu += ProcessSeconds() - cpuStart;
            game += (plat::CurrentClock().NowMs() - gameStart) / 1000.0;
            if (outcome.status != 0 || !outcome.failure.empty()) {
                state.SkipWithError(("the play failed: " + outcome.failure).c_str());
                break;
            }
        }
    }
    fs::current_path(here);
    state.counters["cpu_s"] = cpu;
    state.counters["game_s"] = game;
    state.counters["cpu/game"] = game > 0 ? cpu / game : 0;
}

void StartBareApp() {
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    StartAndStopBareApp();
    plat::SetCurrentPlatform(previous);
}

void StartToTitle(const fs::path& config) {
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    RunToFirstTitleFrame(config);
    plat::SetCurrentPlatform(previous);
}

void BM_StartToFirstTitleFrameHeadless(benchmark::State& state) {
    GearSetClassRegistrar(GearRegisterFactories);
    const fs::path here = fs::current_path();
    {
        StartFolder folder("bench_playthrough");
        SideBySide(state, [&] { StartToTitle(folder.path / "config.cfg"); }, [] { StartBareApp(); }, 3);
    }
    fs::current_path(here);
}

BENCHMARK(BM_StartToFirstTitleFrameHeadless)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaythroughCpuPerGameSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
