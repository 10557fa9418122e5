// The director on the headless application: a page change (new background, two standing
// characters arranged, a 300 ms cross fade played to its end) and one frame of the idle
// wait for a click. Each prints its time as a multiple of a memcpy of the frame, timed in
// this process; the idle frame also prints the share of the screen it uploaded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_yardstick.h"
#include "headless_app.h"
#include "pgx_file.h"
#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/display/display.h"
#include "engine/fader/ease.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stage/sc_director.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tools/stx_tool/stx_writer.h"

namespace {

namespace fs = std::filesystem;

// Fills a w x h picture whose pixels are argb XORed with their column, so every row is the same
// and the columns differ. For w 800, column 300 (0x12C) turns 0xFF2040A0 into 0xFF20418C, and
// columns past 255 reach into the green byte.
void WritePgx(const std::string& path, int w, int h, uint32_t argb) {
    ref_ptr<IGBg> bg = NewBenchPicture(w, h);
    for (int i = 0; i < w * h; ++i) bg->GetBits()[i] = argb ^ uint32_t(i % w);
    SavePgx(path, bg.Get());
}

class BenchDirector final : public GearScDirector {
public:
    // Empty, so the director never sets up text fonts in these benchmarks.
    void SetupTextFonts() override {}
};

struct Scene {
    // The folder is named after the process id, so two runs at the same time get separate folders;
    // the destructor removes it.
    Scene() : folder(fs::temp_directory_path() / ("bench_page_" + std::to_string(::getpid()))) {
        // The platform is made current before anything else, so the app started below runs on it.
        plat::SetCurrentPlatform(&platform);
        fs::create_directories(folder / "pic");
        // The working directory moves into the folder, so the relative pic/ paths written below
        // land inside it.
        fs::current_path(folder);
        app = StartBenchApp();
        // The headless presenter behind the app's display; BM_IdleWaitFrame reads its presents
        // count and its uploaded rectangles.
        presenter = static_cast<plat::HeadlessPresenter*>(
            dynamic_cast<GearDisplayDx9*>(app->GetDisplay())->Presenter()->Device());
        WritePgx("pic/bg1.pgx", 800, 600, 0xFF2040A0);
        WritePgx("pic/bg2.pgx", 800, 600, 0xFF40A020);
        WritePgx("pic/body.pgx", 200, 400, 0xFFC08060);
        // A character description built on body.pgx, which MakeStxFile compiles into c.stx, the
        // file both stands name below.
        std::ofstream("pic/c.txt") << "canvas 0 0 200 400\nlayer body body.pgx 0 0 200 400\ncloth 0 dress body\nface 0 0 body\n";
        std::string error;
        MakeStxFile("pic/c.txt", "pic/c.stx", &error);
        system = ref_ptr<IGCDBNode>(new GearCDBNode());
        player = ref_ptr<GearScenario>(new GearScenario());
        player->Initialize(system.Get(), false);
        IGCDBNode* table = player->GetTableNode();
        table->CreateString("bg/1/filename")->SetValue("bg1.pgx");
        table->CreateString("bg/2/filename")->SetValue("bg2.pgx");
        // Both characters share c.stx and set face_map/dress/0 to 0.
        for (const char* who : {"ann", "bob"}) {
            table->CreateString((std::string("stand/") + who + "/stx").c_str())->SetValue("c.stx");
            table->CreateLong((std::string("stand/") + who + "/face_map/dress/0").c_str())->SetValue(0);
        }
        director = ref_ptr<BenchDirector>(new BenchDirector());
        director->Start();
        director->Begin(player.Get());
        // Two pages, page 0 on background 1 and page 1 on background 2, each with ann in stand
        // slot 0 and bob in slot 1, both in dress.
        for (int i = 0; i < 2; ++i) {
            pages[i] = ref_ptr<IGCDBNode>(new GearCDBNode());
            pages[i]->CreateLong("plane/bg/no")->SetValue(i + 1);
            for (int slot = 0; slot < 2; ++slot) {
                const std::string node = "plane/stand/" + std::to_string(slot) + "/";
                pages[i]->CreateString((node + "name").c_str())->SetValue(slot == 0 ? "ann" : "bob");
                pages[i]->CreateString((node + "cloth").c_str())->SetValue("dress");
                IGCDBDataLongArray* pos = pages[i]->CreateLongArray((node + "plane_info/pos").c_str());
                // Page 0 and page 1 fill the pos arrays differently (0 on page 0, 40 and 80 for
                // slots 0 and 1 on page 1), so each change has the stands rearranged.
                pos->SetValue(i == 0 ? 0 : 40 * (slot + 1), 0);
                pos->SetValue(0, 1);
            }
        }
        // Shows page 0 once here, so the first timed change already goes from one composed page to
        // the other.
        ChangePage();
    }
    ~Scene() {
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Freeze, compose the other page, arrange, cross fade over 300 ms to its end.
    void ChangePage() {
        // shown runs -1, 0, 1, 0 and so on. The first call composes page 0 with no previous page;
        // every later call swaps to the other page and passes the page being left as previous.
        IGCDBNode* previous = shown >= 0 ? pages[shown].Get() : nullptr;
        shown = shown == 0 ? 1 : 0;
        // Comes before ComposePlanes, so whatever it holds is taken from the page being left.
        FreezeScreen();
        director->ComposePlanes(pages[shown].Get(), previous, 0);
        director->GetStandMng()->Arrange();
        director->GetStandMng()->FinishMoves(3);
        ref_ptr<IGFaderPlugin> fade(new SfCrossFade(EASE_SINE_IN_OUT));
        FadeAndWait(fade.Get(), 300);
        // One frame after the fade has run to its end, so each timed change includes the first
        // frame of the new page.
        app->FrameStep();
    }

    // Declared first, so it is built before the platform and the app and destroyed after them.
    // Members are built in declaration order, so folder also comes after clock and platform
    // despite its place in the initializer list.
    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    fs::path folder;
    ref_ptr<BenchApp> app;
    plat::HeadlessPresenter* presenter = nullptr;
    ref_ptr<IGCDBNode> system;
    ref_ptr<GearScenario> player;
    ref_ptr<BenchDirector> director;
    ref_ptr<IGCDBNode> pages[2];
    int shown = -1;
};

// Built on first use and shared by both benchmarks, so BM_IdleWaitFrame starts on the page last
// changed to.
Scene& S() {
    static Scene scene;
    return scene;
}

// Wall time of the whole loop divided by its iterations, so the loop's own overhead is included in
// each step's time.
template <class F>
double SecondsPer(benchmark::State& state, F&& step) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
}

void BM_PageChangeWithCrossFade(benchmark::State& state) {
    Scene& s = S();
    FrameMemcpySeconds();
    // For example, a change of 6 ms against a 0.3 ms frame copy reports 20.
    state.counters["page/memcpy"] = SecondsPer(state, [&] { s.ChangePage(); }) / FrameMemcpySeconds();
}
BENCHMARK(BM_PageChangeWithCrossFade)->Unit(benchmark::kMillisecond);

void BM_IdleWaitFrame(benchmark::State& state) {
    Scene& s = S();
    FrameMemcpySeconds();
    double uploaded = 0;
    // Uploaded rectangles are counted only on frames whose step raised the presents count, so
    // frames that present nothing add no area.
    state.counters["frame/memcpy"] = SecondsPer(state, [&] {
        const int presents = s.presenter->presents;
        s.app->FrameStep();
        if (s.presenter->presents != presents)
            for (const auto& r : s.presenter->presentedUploads) uploaded += double(r.Width()) * double(r.Height());
    }) / FrameMemcpySeconds();
    // Average area uploaded per frame as a share of the 800 x 600 screen: one 100 x 50 rectangle
    // every fourth frame gives 5000 / 4 / 480000, about 0.0026.
    state.counters["screen_uploaded"] = uploaded / double(state.iterations()) / (800.0 * 600.0);
}
BENCHMARK(BM_IdleWaitFrame);

}  // namespace
