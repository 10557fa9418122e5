// The director on the whole application, headless: a GearApp on virtual time, a real
// scenario player with the test's scenario and tables, stand-in windows that record what
// the director gives them, and a script job that presses keys at virtual times and plays
// the sound output along with the clock.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/config/cdb_node.h"
#include "engine/display/display.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stage/sc_director.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/headless/headless_platform.h"
#include "platform/text_encoding.h"
#include "tests/stage/stx_fixture.h"
#include "tests/support/files.h"

namespace director_test {

inline std::string Sjis(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }

// Types its text out at typeMs a page while "text_effect" runs; at once after SetEffectDone.
class StandInTextWindow : public GearScTextWindow {
public:
    StandInTextWindow() {
        SetSize(800, 150);
        SetPosition(0, 450, 0);
    }
    void SetName(const char* n, const char* t) override {
        name = n;
        trueName = t;
    }
    void SetText(const char* t) override {
        text += t;
        texts.push_back(plat::Cp932ToUtf8(t));
    }
    void ClearText() override {
        name.clear();
        text.clear();
        ++clears;
    }
    void ShowWaitCursor(bool show) override { cursor = show; }
    bool IsWaitCursorShown() override { return cursor; }
    bool IsTextInside() override { return text.size() <= 40; }
    bool IsNameInside() override { return name.size() <= 8; }
    void OnEffectStep(int elapsedMs) override {
        if (std::string(GetEffectName()) != "text_effect") return GearScWindow::OnEffectStep(elapsedMs);
        if (effectDone_ || elapsedMs >= typeMs) ResetEffect();
    }
    GearFrameDue FrameDue() override { return IsEffectRunning() ? GearFrameDue::EveryFrame() : GearFrameDue::None(); }

    int typeMs = 100;
    std::string name, trueName, text;
    std::vector<std::string> texts;  // every SetText, as UTF-8
    int clears = 0;
    bool cursor = false;
};

// Chooses `choice` once it has been shown for decideAfterMs.
class StandInMenuWindow : public GearScMenuWindow {
public:
    void SetMenu(IGCDBNode* m) override {
        menu = ref_ptr<IGCDBNode>(m);
        decided = false;
        ++menus;
        timer.Set(0, 0);
    }
    bool IsDecided() override {
        if (!decided && choice > 0 && timer.GetTime() >= decideAfterMs) {
            menu->CreateLong("result/id")->SetValue(choice);
            decided = true;
        }
        return decided;
    }

    ref_ptr<IGCDBNode> menu;
    int choice = 0;
    int decideAfterMs = 200;
    bool decided = false;
    int menus = 0;
    GearTimeCounter timer;
};

// What the director did with each page.
struct PageRecord {
    std::string text;          // UTF-8
    uint32_t start = 0, end = 0;  // clock at the start and the end of ShowPage
    GEAR_SC_SEQ_RESULT result = GEAR_SC_SEQ_DONE;
    std::vector<int> fades;    // the change masks handed to SceneFade
    GearSprite* bg = nullptr;  // the layers' sprites when the page ended
    GearSprite* cg = nullptr;
    GearSprite* ov = nullptr;
};

class TestDirector final : public GearScDirector {
public:
    void SetupTextFonts() override {}
    GEAR_SC_SEQ_RESULT ShowPage() override {
        PageRecord record;
        record.start = plat::CurrentClock().NowMs();
        IGCDBDataString* text = GetPlayer()->GetCurrentPage()->FindString("text/text");
        record.text = text ? plat::Cp932ToUtf8(text->GetValue()) : "";
        pages.push_back(record);
        const GEAR_SC_SEQ_RESULT r = GearScDirector::ShowPage();
        PageRecord& done = pages.back();
        done.end = plat::CurrentClock().NowMs();
        done.result = r;
        done.bg = Content("bg");
        done.cg = Content("cg");
        done.ov = Content("ov");
        return r;
    }
    HRESULT ShowHistory(IGCDBNode*, int32_t) override {
        ++histories;
        return S_OK;
    }
    HRESULT SceneFade(IGCDBNode* page, int flags) override {
        if (!pages.empty()) pages.back().fades.push_back(flags);
        return GearScDirector::SceneFade(page, flags);
    }
    GearSprite* Content(const char* layer) {
        auto* l = dynamic_cast<GearScLayer*>(FindLayer(layer));
        return l ? l->CurrentSprite() : nullptr;
    }
    std::vector<PageRecord> pages;
    int histories = 0;
};

// Stepped first in every frame: presses and releases keys at their times and renders the
// sound output up to the clock, so sounds end on virtual time.
class ScriptJob final : public GearJob {
public:
    explicit ScriptJob(plat::HeadlessPlatform* platform, plat::Window* window) : platform_(platform), window_(window) {}
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        while (!keys.empty() && keys.front().at <= now) {
            platform_->PressKey(*window_, keys.front().vk, keys.front().down);
            keys.pop_front();
        }
        if (platform_->pcmOutput && now > rendered_) {
            platform_->pcmOutput->RenderFrames(size_t(now - rendered_) * 44100 / 1000);
        }
        rendered_ = now;
        // A director that never lets go fails its test instead of hanging it.
        if (now > kDeadlineMs)
            if (IGApp* app = GearGetCurrentApp()) app->RequestQuit(0);
        if (onFrame) onFrame();
    }
    // The next key's time; a test that looks at every frame gets every frame.
    GearFrameDue FrameDue() override {
        if (onFrame) return GearFrameDue::EveryFrame();
        if (keys.empty()) return GearFrameDue::None();
        const uint32_t now = plat::CurrentClock().NowMs();
        return GearFrameDue::After(keys.front().at > now ? keys.front().at - now : 0);
    }
    static constexpr uint32_t kDeadlineMs = 120000;
    struct Key {
        uint32_t at;
        int vk;
        bool down;
    };
    std::deque<Key> keys;  // in time order
    std::function<void()> onFrame;

private:
    plat::HeadlessPlatform* platform_;
    plat::Window* window_;
    uint32_t rendered_ = 0;
};

class DirectorTest : public ::testing::Test {
protected:
    class App final : public GearApp {
    public:
        HRESULT Main() override { return S_OK; }
    };

    void SetUp() override {
        previous_ = plat::SetCurrentPlatform(&platform);
        inFolder.emplace(folder.path());
        ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
        app = ref_ptr<App>(new App());
        GearAppInfo info;
        info.enableD3D = true;
        app->SetAppInfo(&info, nullptr);
        ASSERT_EQ(app->Init(), S_OK);
        GearRegisterApp(app.Get());
        auto* display = dynamic_cast<GearDisplayDx9*>(app->GetDisplay());
        ASSERT_TRUE(display && display->Presenter());
        presenter = static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device());
        window = static_cast<plat::Window*>(app->GetWindow()->GetHWND());
        system = ref_ptr<IGCDBNode>(new GearCDBNode());
        player = ref_ptr<GearScenario>(new GearScenario());
        ASSERT_EQ(player->Initialize(system.Get(), false), S_OK);
        script = ref_ptr<ScriptJob>(new ScriptJob(&platform, window));
        app->GetRootJob()->AddChild(script.Get(), -1);
        text = ref_ptr<StandInTextWindow>(new StandInTextWindow());
        menu = ref_ptr<StandInMenuWindow>(new StandInMenuWindow());
        director = ref_ptr<TestDirector>(new TestDirector());
        ASSERT_EQ(director->Start(), S_OK);
        director->SetTextWindow(text.Get());
        director->SetMenuWindow(menu.Get());
    }
    void TearDown() override {
        if (director) director->Stop();
        director.Release();
        text.Release();
        menu.Release();
        if (script) script->Detach();
        script.Release();
        if (player) player->Terminate();
        player.Release();
        app->Shutdown();
        GearRegisterApp(nullptr);
        app.Release();
        GearReleaseInterfaceMng();
        inFolder.reset();
        plat::SetCurrentPlatform(previous_);
    }

    uint32_t Now() const { return plat::CurrentClock().NowMs(); }
    // A key down at atMs and up holdMs later (keys must be added in time order).
    void Press(uint32_t atMs, int vk, uint32_t holdMs = 30) {
        script->keys.push_back({atMs, vk, true});
        script->keys.push_back({atMs + holdMs, vk, false});
        std::stable_sort(script->keys.begin(), script->keys.end(), [](auto& a, auto& b) { return a.at < b.at; });
    }

    // Frames until the clock reaches ms (the window counts as active 200 ms after start-up).
    void IdleUntil(uint32_t ms) {
        while (Now() < ms) app->FrameStep();
    }
    // Holds vk for holdMs and checks the moves of position() it makes: one step a repeat
    // until a second of holding, two after (a frame of slack for the move to land).
    void ExpectTwoStepsPastASecond(int vk, uint32_t holdMs, const std::function<int()>& position) {
        std::vector<std::pair<uint32_t, int>> moves;  // hold time, steps moved
        int last = position();
        const uint32_t down = Now() + 20;
        script->onFrame = [&] {
            if (position() != last) moves.push_back({Now() - down, position() - last});
            last = position();
        };
        Press(down, vk, holdMs);
        IdleUntil(down + holdMs + 100);
        script->onFrame = nullptr;
        ASSERT_GE(moves.size(), 3u);
        bool sawTwo = false;
        for (auto [held, step] : moves) {
            if (held < 1000) {
                EXPECT_EQ(step, 1) << "at " << held << " ms";
            } else if (held > 1100) {
                EXPECT_EQ(step, 2) << "at " << held << " ms";
            }
            sawTwo = sawTwo || step == 2;
        }
        EXPECT_TRUE(sawTwo);
    }
    // Backgrounds 1 (red) and 2 (blue), and the user's screen replay on, for the backlogs.
    void ReplayBackgrounds() {
        Picture("red.png", 800, 600, 0xFFFF0000);
        Picture("blue.png", 800, 600, 0xFF0000FF);
        TableString("bg/1/filename", "red.png");
        TableString("bg/2/filename", "blue.png");
        UserString("control/screen_replay", "enable");
    }
    // Records each background sprite the stage shows, in order, from the next frame on.
    void RecordBackgrounds(std::vector<GearSprite*>* shown) {
        script->onFrame = [this, shown] {
            GearSprite* bg = director->Content("bg");
            if (bg && (shown->empty() || shown->back() != bg)) shown->push_back(bg);
        };
    }
    // A wheel notch (delta 120 away from the user, -120 towards) at atMs.
    void Wheel(uint32_t atMs, int delta) {
        platform.Script(*window, atMs, plat::Message{plat::Msg::Wheel, plat::WheelArgs{delta}});
    }
    // A w x h picture of one colour under pic/.
    void Picture(const std::string& file, int w, int h, uint32_t argb) {
        std::filesystem::create_directories((folder / "pic" / file).parent_path());
        stx_test::DrawPng(folder / "pic" / file, w, h, stx_test::Plain(argb));
    }
    void TableString(const std::string& path, const std::string& value) {
        player->GetTableNode()->CreateString(path.c_str())->SetValue(Sjis(value).c_str());
    }
    void TableLong(const std::string& path, int value) {
        player->GetTableNode()->CreateLong(path.c_str())->SetValue(value);
    }
    IGCDBNode* User() { return player->GetUserConfig(); }
    void UserString(const char* path, const char* value) { User()->CreateString(path)->SetValue(value); }
    void SystemLong(const char* path, int value) { system->CreateLong(path)->SetValue(value); }
    int SystemLongOf(const char* path) {
        IGCDBDataLong* l = system->FindLong(path);
        return l ? l->GetValue() : 0;
    }

    // Loads the scenario (UTF-8 CSV) into the player.
    void Append(const std::string& csv) {
        ref_ptr<GearMemStream> s(new GearMemStream());
        std::string crlf;
        for (char c : csv) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::string bytes = Sjis(crlf);
        s->Write(bytes.data(), uint32_t(bytes.size()));
        s->Seek(0);
        ASSERT_EQ(player->AppendFile(s.Get(), "test"), S_OK);
    }
    // Loads the scenario and runs it from label with the director.
    void Run(const std::string& csv, const char* label = "start") {
        ASSERT_NO_FATAL_FAILURE(Append(csv));
        ASSERT_EQ(player->Restart(label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
    }

    // The page took at least lo and less than hi ms.
    static void ExpectTook(const PageRecord& page, uint32_t lo, uint32_t hi) {
        EXPECT_GE(page.end - page.start, lo) << page.text;
        EXPECT_LT(page.end - page.start, hi) << page.text;
    }
    uint32_t Shown(int x, int y) const { return presenter->frame[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu; }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    plat::Platform* previous_ = nullptr;
    gear_test::TempFolder folder;
    std::optional<gear_test::ScopedCurrentFolder> inFolder;
    ref_ptr<App> app;
    plat::HeadlessPresenter* presenter = nullptr;
    plat::Window* window = nullptr;
    ref_ptr<IGCDBNode> system;
    ref_ptr<GearScenario> player;
    ref_ptr<ScriptJob> script;
    ref_ptr<StandInTextWindow> text;
    ref_ptr<StandInMenuWindow> menu;
    ref_ptr<TestDirector> director;
};

// A screen job of the test's own over a begun director, with the window active.
template <class Job>
class ScreenJobTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        ASSERT_EQ(director->Begin(player.Get()), S_OK);
        IdleUntil(300);  // the window counts as active from here
    }
    void TearDown() override {
        if (job) job->Detach();
        job.Release();
        if (director) director->End();
        DirectorTest::TearDown();
    }
    // A file or folder of the built sample game, copied to the same place in the test's folder.
    void CopySample(const std::filesystem::path& sampleRoot, const std::string& path) {
        std::filesystem::create_directories((folder / path).parent_path());
        std::filesystem::copy(sampleRoot / path, folder / path,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    ref_ptr<Job> job;
};

}  // namespace director_test
