// Opening the load screen over a save folder of 60 saves (the fifty numbered slots and
// the ten quick saves, each with its thumbnail), in milliseconds: the screen built and
// its first frame shown, then every page visited until its slots have read their files.
// The yardstick, in the same process: reading the same 60 files' headers, information
// and thumbnails alone. The game runs headless on the virtual clock, so the screen's
// fades cost their frames' work but no waiting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#include "side_by_side.h"
#include "engine/base/format_string.h"
#include "engine/classes/class_table.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/scenario.h"
#include "game/screens/save_load_screen.h"
#include "game/screens/save_slots.h"
#include "game/shell/app_class.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/screens/saving_director.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Visits every page once its slots are loaded, then closes the screen.
class PageWalker final : public GearJob {
public:
    // Called on each frame while attached. It waits for the screen's view to exist and loop, notes
    // the first such frame once, and waits until all 10 slots of the current page report loaded.
    // It then turns on the next page's button, or on the last page presses close once and notes
    // the time.
    void Step() override {
        const AVGSaveLoadScreen::View* view = AVGSaveLoadScreen::Current();
        if (!view || !view->looping) return;
        if (!firstFrame) firstFrame = Clock::now();
        AVGSaveList* list = view->lists[view->page];
        for (size_t i = 0; i < 10; ++i)
            if (!list->Item(i)->Info().loaded) return;
        if (view->page + 1 < static_cast<int>(view->lists.size()))
            view->pageButtons[view->page + 1]->SetOn(true);
        else if (!closing)
            view->close->SetOn(true), closing = true, allLoaded = Clock::now();
    }
    // Optional values, so a run counts only when both moments were actually reached.
    std::optional<Clock::time_point> firstFrame, allLoaded;
    bool closing = false;
};

void BM_OpenLoadScreenOver60Saves(benchmark::State& state) {
    // The virtual clock and the headless platform are installed before anything else starts. The
    // previous platform is put back at the end.
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    // A folder unique to this process. HOME and XDG_RUNTIME_DIR point into it, and the XDG config
    // and data variables are unset, so the game's files land there. The whole folder is removed
    // afterwards.
    const fs::path folder = fs::temp_directory_path() / ("bench_save_screen_" + std::to_string(::getpid()));
    fs::create_directories(folder / "home");
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    const fs::path start = fs::current_path();
    fs::current_path(gear_test::SampleDataDir());
    // The config sets the save destination inside the folder, so the 60 saves never touch a real
    // save folder.
    std::ofstream(folder / "config.cfg") << "[archive]\nscenario=scenario\n[config]\nsavedest=" << (folder / "saves").string()
                                         << "\n";
    GearSetClassRegistrar(GearRegisterFactories);
    GearCreateInterfaceMng();
    RegisterScenarioFactory();
    {
        ref_ptr<SavingDirector> director(new SavingDirector());
        director->title = "Chapter one";
        director->text = "The bell rang over the harbour.";
        ref_ptr<AppClass> app(new AppClass());
        GearAppInfo info;
        info.appName = "bench";
        app->SetAppInfo(&info, nullptr);
        app->Screens().director = [&] { return std::make_unique<SavingRun>(director.Get()); };
        app->LoadConfig((folder / "config.cfg").c_str());
        // The comma operator registers the app only after Init succeeds, and before InitGame runs.
        if (FAILED(app->Init()) || (GearRegisterApp(app.Get()), FAILED(app->InitGame()))) {
            state.SkipWithError("the game did not start");
        } else {
            // The game runs this action through the director, after it has started.
            director->action = [&] {
                IGScPlayer* player = director->player;
                std::vector<std::string> paths;
                // Pages 0 through kNumberedPages inclusive, so the path list covers every page's
                // slots.
                for (int page = 0; page <= AVGSaveLoadScreen::kNumberedPages; ++page)
                    for (const std::string& path : AVGSaveLoadScreen::PagePaths(page)) paths.push_back(path);
                // The thumbnail is updated before the saves, so each file carries one.
                player->UpdateThumbnail();
                for (const std::string& path : paths)
                    if (FAILED(player->SaveGame(path.c_str(), nullptr))) state.SkipWithError("a save failed");
                auto root = GearFindService<GearRootJob>(IID_GearRootJob);
                double firstFrameMs = 0, lazyMs = 0;
                int opened = 0;
                SideBySide(
                    state,
                    [&] {
                        ref_ptr<PageWalker> walker(new PageWalker());
                        root->AddChild(walker.Get(), 5000);
                        const auto t0 = Clock::now();
                        // Run blocks until the walker presses close. The walker is then detached
                        // so it cannot drive the next run's screen.
                        AVGSaveLoadScreen().Run(1);
                        walker->Detach();
                        if (walker->firstFrame && walker->allLoaded) {
                            firstFrameMs += std::chrono::duration<double, std::milli>(*walker->firstFrame - t0).count();
                            lazyMs += std::chrono::duration<double, std::milli>(*walker->allLoaded - *walker->firstFrame).count();
                            ++opened;
                        }
                    },
                    [&] {
                        // The yardstick reads each file's header, thumbnail and data tree, and
                        // builds no screen.
                        for (const std::string& path : paths) {
                            ScSaveHeader header;
                            ref_ptr<IGBg> thumbnail;
                            ref_ptr<IGCDBNode> tree;
                            player->ReadSaveInfoFile(path.c_str(), &header, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                                     reinterpret_cast<IGCDBNode**>(tree.Receive()));
                        }
                    },
                    3);
                // Averages only over the runs in which the walker saw both the first frame and
                // every slot loaded.
                if (opened) {
                    state.counters["first_frame_ms"] = firstFrameMs / opened;
                    state.counters["lazy_loads_ms"] = lazyMs / opened;
                }
            };
            app->RunGame(nullptr);
        }
        // Shutdown and unregistration come before the interface manager is released. After that,
        // the working directory is restored, the folder deleted and the platform restored.
        app->Shutdown();
        GearRegisterApp(nullptr);
    }
    GearReleaseInterfaceMng();
    fs::current_path(start);
    fs::remove_all(folder);
    plat::SetCurrentPlatform(previous);
}
BENCHMARK(BM_OpenLoadScreenOver60Saves)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
