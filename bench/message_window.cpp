// The game's message window typing a page over a still stage (the sample game's first
// background), on the headless application: one frame while the text appears, timed as
// a multiple of a memcpy of the frame in this process. A page that has appeared whole
// is cleared and typed again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame_yardstick.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/shell/app_class.h"
#include "game/shell/game_director.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

struct Scene {
    Scene() : folder(fs::temp_directory_path() / ("bench_message_" + std::to_string(::getpid()))) {
        plat::SetCurrentPlatform(&platform);
        fs::create_directories(folder / "home");
        setenv("HOME", (folder / "home").c_str(), 1);
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        RegisterScenarioFactory();
        fs::current_path(gear_test::SampleDataDir());
        std::ofstream(folder / "config.cfg") << "[archive]\nscenario=scenario\npic=data/pic.dat\n[config]\nsavedest="
                                             << (folder / "saves").string() << "\n";
        app = ref_ptr<AppClass>(new AppClass());
        GearAppInfo info;
        info.appName = "bench";
        app->SetAppInfo(&info, nullptr);
        app->LoadConfig((folder / "config.cfg").c_str());
        app->Init();
        GearRegisterApp(app.Get());
        app->InitGame();
        run = std::make_unique<AvgGameRunDirector>();
        run->Start();
        run->Director()->Begin(app->GetPlayer());
        page = ref_ptr<IGCDBNode>(new GearCDBNode());
        page->CreateLong("plane/bg/no")->SetValue(1);
        run->Get()->ComposePlanes(page.Get(), nullptr, 0);
        window = run->Get()->MessageWindow();
        window->SetVisible(true);
        text = GearSjis("港の向こうで、灯台の鐘が二度鳴った。波の音にまぎれて、もう一度。");
        NewPage();
        for (int i = 0; i < 5; ++i) app->FrameStep();
    }
    ~Scene() {
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void NewPage() {
        window->ClearText();
        window->SetName(GearSjis("少女").c_str(), "Kessa");
        window->SetText(text.c_str());
        window->StartEffect("text_effect");
    }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    fs::path folder;
    ref_ptr<AppClass> app;
    std::unique_ptr<AvgGameRunDirector> run;
    ref_ptr<IGCDBNode> page;
    AVG_TextWindow* window = nullptr;
    std::string text;
};

Scene& S() {
    static Scene scene;
    return scene;
}

void BM_TypingFrame(benchmark::State& state) {
    Scene& s = S();
    FrameMemcpySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!s.window->IsEffectRunning()) s.NewPage();
        s.app->FrameStep();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame/memcpy"] = seconds / double(state.iterations()) / FrameMemcpySeconds();
}
BENCHMARK(BM_TypingFrame);

}  // namespace
