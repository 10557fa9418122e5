// The title screen. One frame while the parts enter (the cover fading, the logos
// zooming, the standing picture rising, the buttons zooming), from the sample game's
// pictures on the headless application, as a multiple of a memcpy of the frame. And the
// start of the program on the real SDL backend up to the first frame of the title
// (application, game initialisation, the title's parts), beside the start of an empty
// window to its first frame; the brand logo and its minimum time are waits by design and
// are left out. The start-up is skipped without a display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "frame_yardstick.h"
#include "headless_app.h"
#include "title_start.h"
#include "side_by_side.h"
#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "game/shell/app_class.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_platform.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// The title's parts under the root job as the title places them, entering again and
// again: the first showing's schedule restarts every 3 s of frame time.
struct EnteringTitle {
    // A copy of the sample's title pictures in a folder of the process's own, where the
    // application's logs go too.
    EnteringTitle() : folder(fs::temp_directory_path() / ("bench_title_parts_" + std::to_string(::getpid()))) {
        plat::SetCurrentPlatform(&platform);
        fs::create_directories(folder / "pic" / "parts");
        fs::copy(fs::path(gear_test::SampleDataDir()) / "pic" / "parts" / "title", folder / "pic" / "parts" / "title");
        fs::current_path(folder);
        app = StartBenchApp();
        GearRootJob* root = app->GetRootJob();
        bg = ref_ptr<TitleBg>(new TitleBg());
        logo = ref_ptr<TitleLogo>(new TitleLogo());
        logo->SetPos(40, 40);
        stand = ref_ptr<TitleStand>(new TitleStand(false));
        stand->SetPos(470, 60);
        buttons = ref_ptr<TitleButtonManager>(new TitleButtonManager());
        buttons->x0 = 60, buttons->y0 = 300, buttons->dy = 54;
        root->AddChild(bg.Get(), 100);
        root->AddChild(stand.Get(), 300);
        root->AddChild(logo.Get(), 400);
        root->AddChild(buttons.Get(), 500);
        Restart();
    }
    void Restart() {
        bg->SetEntrance(2000, 0);
        buttons->SetEntrance(1000, 0);
        stand->SetEntrance(2000, 400);
        logo->SetEntrance(1600, 1500);
        started = plat::CurrentClock().NowMs();
    }
    ~EnteringTitle() {
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Frame() {
        if (plat::CurrentClock().NowMs() - started > 3000) Restart();
        app->FrameStep();
    }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    fs::path folder;
    ref_ptr<BenchApp> app;
    ref_ptr<TitleBg> bg;
    ref_ptr<TitleLogo> logo;
    ref_ptr<TitleStand> stand;
    ref_ptr<TitleButtonManager> buttons;
    uint32_t started = 0;
};

void BM_TitleFrameWhileEntering(benchmark::State& state) {
    static EnteringTitle title;
    ref_ptr<IGBg> picture;
    RECT rect{};
    if (FAILED(title.bg->Picture()->GetBg(reinterpret_cast<IGBg**>(picture.Receive()), &rect))) {
        state.SkipWithError("the sample's title picture was not found");
        return;
    }
    FrameMemcpySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) title.Frame();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["frame/memcpy"] = seconds / FrameMemcpySeconds();
}

void StartEmptyWindow() {
    plat::SdlPlatform platform;
    if (!platform.Init()) return;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    StartAndStopBareApp();
    plat::SetCurrentPlatform(previous);
}

void StartToTitle(const fs::path& config) {
    plat::SdlPlatform platform;
    if (!platform.Init()) return;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    RunToFirstTitleFrame(config);
    plat::SetCurrentPlatform(previous);
}

void BM_StartToFirstTitleFrame(benchmark::State& state) {
    {
        plat::SdlPlatform probe;
        if (!probe.Init()) {
            state.SkipWithError("no display");
            return;
        }
    }
    GearSetClassRegistrar(GearRegisterFactories);
    StartFolder folder("bench_title");
    SideBySide(state, [&] { StartToTitle(folder.path / "config.cfg"); }, [] { StartEmptyWindow(); }, 3);
}

// The start first: the title's parts keep the frame clock virtual to the end of the process.
BENCHMARK(BM_StartToFirstTitleFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleFrameWhileEntering);

}  // namespace
