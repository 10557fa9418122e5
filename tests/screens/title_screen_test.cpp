// The brand logo and the title screen in the sample game on the virtual clock: the
// greeting chosen by the tick count, the logo lasting as long as its voices, the
// title's answer for each button with the settings opened in place, and the closing
// pages' timeline with their music calls.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/stage/sc_voice_mng.h"
#include "game/screens/dialog_runner.h"
#include "game/screens/spec_pages.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/key_state.h"
#include "../shell/game_fixture.h"

namespace {

using shelltest::GameTest;

TEST(GreetingVariant, TickCountIn57MsStepsModuloThree) {
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0, 0},   {56, 0},  {57, 1},   {113, 1}, {114, 2},          {170, 2},
        {171, 0}, {228, 1}, {5700, 1}, {5757, 2}, {0xFFFFFFFFu, 2},  // 75350303 steps
    };
    for (const auto& [ticks, variant] : cases) EXPECT_EQ(GreetingVariant(ticks), variant) << ticks;
}

// Renders the sound output as the frames go, so voices play to their end.
class SoundPump final : public GearJob {
public:
    explicit SoundPump(plat::HeadlessPlatform& platform) : platform_(platform), last_(plat::CurrentClock().NowMs()) {}
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        if (platform_.pcmOutput && now != last_) platform_.pcmOutput->RenderFrames(size_t(now - last_) * 44100 / 1000);
        last_ = now;
    }

private:
    plat::HeadlessPlatform& platform_;
    uint32_t last_;
};

// Clicks the screen at given times after it joined the tree: the pointer moves there (by
// way of a pixel beside it, since the pointer gives the focus as it moves), then the left
// button goes down and up on the next frames.
class Clicker final : public GearJob {
public:
    struct Click {
        uint32_t atMs;
        int x, y;
        bool still = false;    // the pointer is already there: no move before the press
        bool release = true;   // false: the release goes elsewhere (to a dialog opened by the press)
    };
    Clicker(plat::HeadlessWindow* window, std::vector<Click> clicks)
        : window_(window), clicks_(std::move(clicks)), start_(plat::CurrentClock().NowMs()) {}
    void Step() override {
        if (stage_ == 1) {
            window_->MoveCursorByUser(clicks_[next_ - 1].x, clicks_[next_ - 1].y);
            stage_ = 2;
        } else if (stage_ == 2) {
            window_->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{}});
            stage_ = clicks_[next_ - 1].release ? 3 : 0;
        } else if (stage_ == 3) {
            window_->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{}});
            stage_ = 0;
        } else if (next_ == clicks_.size() && !clicks_.empty() &&
                   plat::CurrentClock().NowMs() - start_ > clicks_.back().atMs + kGiveUpMs) {
            // The title did not answer: the frame step throws, and the test sees no answer.
            if (GearApp* app = GetAppClass()) app->RequestQuit(0);
        } else if (next_ < clicks_.size() && plat::CurrentClock().NowMs() - start_ >= clicks_[next_].atMs) {
            if (!clicks_[next_].still) window_->MoveCursorByUser(clicks_[next_].x + 1, clicks_[next_].y + 1);
            clickedAt.push_back(plat::CurrentClock().NowMs() - start_);
            stage_ = clicks_[next_].still ? 2 : 1;
            ++next_;
        }
    }
    std::vector<uint32_t> clickedAt;

private:
    static constexpr uint32_t kGiveUpMs = 5000;
    plat::HeadlessWindow* window_;
    std::vector<Click> clicks_;
    size_t next_ = 0;
    int stage_ = 0;
    uint32_t start_;
};

// What the title's parts show at a time of a title run.
struct TitleLook {
    int logoAlpha = -1;  // -1: hidden
    bool coverShown = false;
    int buttonsShown = 0;  // buttons whose picture is visible
};

TitleLook LookAtTitle(GearRootJob* root) {
    TitleLook look;
    GearJobEnum* walk = root->EnumBegin();
    while (GearJob* job = root->EnumNext(walk)) {
        if (auto* logo = dynamic_cast<TitleLogo*>(job); logo && logo->Picture()->IsVisible())
            look.logoAlpha = logo->Picture()->GetAlpha();
        if (auto* bg = dynamic_cast<TitleBg*>(job)) look.coverShown = bg->Cover()->IsVisible();
        if (auto* buttons = dynamic_cast<TitleButtonManager*>(job))
            for (int i = 0; i < TitleButtonManager::kButtons; ++i)
                look.buttonsShown += buttons->Button(i)->IsVisible() && buttons->Button(i)->GetParts()->IsVisible();
    }
    root->EnumEnd(walk);
    return look;
}

// The settings stand-in: counts its openings and the time it was opened.
class CountingConfig final : public AvgConfigScreen {
public:
    CountingConfig(std::vector<std::string>* pages, std::vector<uint32_t>* times) : pages_(pages), times_(times) {}
    void Show(const char* page) override {
        // Opened over the title: its buttons stand under the root job meanwhile.
        const bool overTitle = GetAppClass() && LookAtTitle(GetAppClass()->GetRootJob()).buttonsShown == 5;
        pages_->push_back(std::string(page ? page : "<first>") + (overTitle ? " over the title" : ""));
        times_->push_back(plat::CurrentClock().NowMs());
    }

private:
    std::vector<std::string>* pages_;
    std::vector<uint32_t>* times_;
};

// The settings as a dialog over the title: the user moves the pointer over it to where
// the exit button lies behind it, and cancels it.
class DialogConfig final : public AvgConfigScreen {
public:
    DialogConfig(plat::HeadlessWindow* window, POINT pointer) : window_(window), pointer_(pointer) {}
    void Show(const char*) override {
        plat::ui::PageTemplate page;
        page.width = 100;
        page.height = 40;
        auto dialog = plat::ui::Dialog::MakePlain("config", page, true, [](plat::ui::Dialog& d, int, int id, uint32_t code) {
            if (code == plat::ui::Dialog::kChanged && id == plat::ui::Dialog::kIdCancel) d.End(0);
            return true;
        });
        window_->MoveCursorByUser(pointer_.x, pointer_.y);
        window_->overlay.dialogScript.push_back(plat::HeadlessOverlay::Step(plat::ui::Dialog::Input::What::Cancel, 0, 0, 200));
        AvgRunDialog(*dialog);
    }

private:
    plat::HeadlessWindow* window_;
    POINT pointer_;
};

class TitleScreen : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        app_->Screens().title = MakeGameTitle;
        app_->Screens().config = [this] { return std::make_unique<CountingConfig>(&configPages_, &configTimes_); };
        ASSERT_EQ(app_->Init(), S_OK);
        started_ = true;
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
        ASSERT_NE(app_->GetPlayer(), nullptr);
    }
    void TearDown() override {
        held_.clear();
        if (started_) app_->Shutdown();
        GameTest::TearDown();
    }
    template <class Job>
    Job* Keep(Job* job) {
        held_.emplace_back(job);
        app_->GetRootJob()->AddChild(job, 0);
        return job;
    }
    plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND()); }
    // Moves the virtual clock to the next tick count that chooses the variant.
    void ClockToVariant(int variant) {
        uint32_t now = plat::CurrentClock().NowMs() + 1;
        while (GreetingVariant(now) != variant) ++now;
        platform_.WaitUntil(now);
    }
    int VoiceLength(const char* file) {
        GearScVoiceMng voice(app_->GetPlayer());
        voice.Load(file, "", 0);
        if (voice.Streams().empty()) return -1;
        return const_cast<ref_ptr<IGPcmStream>&>(voice.Streams()[0])->GetLengthMs();
    }
    // The title's answer; AVG_TITLE_NONE when a clicker gave up waiting for it.
    AVG_TITLE_RESULT RunTitle(AVG_TITLE_RESULT previous) {
        try {
            return app_->RunTitle(previous);
        } catch (const GearAppQuitException&) {
            ADD_FAILURE() << "the title did not answer";
            return AVG_TITLE_NONE;
        }
    }
    // The centre of button i of the sample's layout (first at 60, 300; 54 px apart; 200 x 44).
    static Clicker::Click At(uint32_t ms, int button) { return {ms, 160, 322 + 54 * button}; }

    bool started_ = false;
    std::vector<ref_ptr<GearJob>> held_;
    std::vector<std::string> configPages_;
    std::vector<uint32_t> configTimes_;
};

std::vector<size_t> StreamCounts(AvgGreeting& g) { return {g.a->Streams().size(), g.b->Streams().size()}; }

int VolumeOf(ref_ptr<GearScVoiceMng>& voices) {
    return const_cast<ref_ptr<IGPcmStream>&>(voices->Streams()[0])->GetVolume();
}

TEST_F(TitleScreen, EachVariantPlaysItsVoicesTheThirdBothEightDecibelsLower) {
    AvgGreeting alone(app_->GetPlayer());
    alone.Start(0, "sys_Kessa_title.wav", "sys_Moiri_title.wav");
    ASSERT_EQ(StreamCounts(alone), (std::vector<size_t>{1, 0}));
    const int level = VolumeOf(alone.a);
    EXPECT_TRUE(alone.IsPlaying());

    AvgGreeting second(app_->GetPlayer());
    second.Start(1, "sys_Kessa_title.wav", "sys_Moiri_title.wav");
    EXPECT_EQ(StreamCounts(second), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(second.IsPlaying());

    // The line's level of -800 combined with the user's voice settings, as a page's would be.
    ref_ptr<GearScVoiceMng> lower(new GearScVoiceMng(app_->GetPlayer()));
    lower->Load("sys_Kessa_title.wav", "", AvgGreeting::kBothVolume);
    const int lowered = VolumeOf(lower);
    ASSERT_LT(lowered, level);
    AvgGreeting both(app_->GetPlayer());
    both.Start(2, "sys_Kessa_title.wav", "sys_Moiri_title.wav");
    ASSERT_EQ(StreamCounts(both), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(VolumeOf(both.a), lowered);
    EXPECT_EQ(VolumeOf(both.b), lowered);
    EXPECT_TRUE(both.IsPlaying());
}

TEST_F(TitleScreen, BrandLogoLastsAsLongAsItsGreetingAtLeastItsFade) {
    Keep(new SoundPump(platform_));
    const int kessa = VoiceLength("sys_Kessa_brand.wav"), moiri = VoiceLength("sys_Moiri_brand.wav");
    ASSERT_GT(kessa, 0);
    ASSERT_GT(moiri, 0);
    const std::vector<std::pair<int, int>> cases = {{0, kessa}, {1, moiri}, {2, std::max(kessa, moiri)}};
    for (const auto& [variant, voiceMs] : cases) {
        ClockToVariant(variant);
        const uint32_t start = plat::CurrentClock().NowMs();
        app_->ShowBrandLogo();
        const int took = static_cast<int>(plat::CurrentClock().NowMs() - start);
        const int expected = std::max(voiceMs, AvgGameTitle::kLogoFadeMs);
        EXPECT_GE(took, expected) << "variant " << variant;
        EXPECT_LT(took, expected + 150) << "variant " << variant << ": a few frames over";
    }
}

TEST_F(TitleScreen, EachButtonsAnswerWithTheSettingsOpenedInPlace) {
    struct Case {
        AVG_TITLE_RESULT previous;
        std::vector<Clicker::Click> clicks;
        AVG_TITLE_RESULT result;
        size_t settings;  // openings of the settings
    };
    // The first showing is at rest about 5 s in; again, about 2 s in.
    const std::vector<Case> cases = {
        {AVG_TITLE_NONE, {At(5000, 0)}, AVG_TITLE_NEWGAME, 0},
        {AVG_TITLE_NONE, {At(5000, 4)}, AVG_TITLE_EXIT, 0},
        {AVG_TITLE_NEWGAME, {At(2000, 1), At(2500, 3), At(3000, 0)}, AVG_TITLE_NEWGAME, 0},  // 1 and 3 are disabled
        {AVG_TITLE_NEWGAME, {At(2000, 2), At(2500, 2), At(3000, 4)}, AVG_TITLE_EXIT, 2},
    };
    for (const Case& c : cases) {
        configPages_.clear();
        configTimes_.clear();
        Clicker* clicker = Keep(new Clicker(Window(), c.clicks));
        const uint32_t start = plat::CurrentClock().NowMs();
        const AVG_TITLE_RESULT result = RunTitle(c.previous);
        const uint32_t took = plat::CurrentClock().NowMs() - start;
        EXPECT_EQ(result, c.result) << "previous " << c.previous;
        ASSERT_EQ(clicker->clickedAt.size(), c.clicks.size()) << "previous " << c.previous;
        EXPECT_GT(took, clicker->clickedAt.back()) << "the title answers after its last click";
        EXPECT_LT(took, clicker->clickedAt.back() + 100) << "a few frames after the click";
        EXPECT_EQ(configPages_, std::vector<std::string>(c.settings, "<first> over the title"));
        for (size_t i = 0; i < configTimes_.size(); ++i)
            EXPECT_LT(configTimes_[i] - start - clicker->clickedAt[i], 100u) << "settings " << i << " opened at its click";
        held_.clear();
    }
}

// A click counts where the button is drawn (200 x 44 at 60, 300), up to a pixel inside
// each edge, and not beside it: a click there that did nothing leaves the exit to answer.
TEST_F(TitleScreen, AClickAnswersWhereTheButtonIsDrawnUpToItsEdges) {
    const struct {
        const char* where;
        std::vector<Clicker::Click> clicks;
        AVG_TITLE_RESULT result;
    } cases[] = {
        {"inside the top edge", {{2000, 160, 301}}, AVG_TITLE_NEWGAME},
        {"inside the bottom edge", {{2000, 160, 342}}, AVG_TITLE_NEWGAME},
        {"inside the left edge", {{2000, 61, 322}}, AVG_TITLE_NEWGAME},
        {"inside the right edge", {{2000, 258, 322}}, AVG_TITLE_NEWGAME},
        {"in the gap under it", {{2000, 160, 349}, At(2500, 4)}, AVG_TITLE_EXIT},
        {"left of it", {{2000, 54, 322}, At(2500, 4)}, AVG_TITLE_EXIT},
        {"right of it", {{2000, 266, 322}, At(2500, 4)}, AVG_TITLE_EXIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Keep(new Clicker(Window(), c.clicks));
        const AVG_TITLE_RESULT result = RunTitle(AVG_TITLE_NEWGAME);
        EXPECT_EQ(result, c.result);
        held_.clear();
        // The program quits once a title did not answer: no further title runs.
        if (result == AVG_TITLE_NONE) break;
    }
}

TEST_F(TitleScreen, AfterTheSettingsDialogTheButtonUnderTheStillPointerTakesTheFirstClick) {
    const Clicker::Click exit = At(0, 4);
    app_->Screens().config = [this, exit] {
        return std::make_unique<DialogConfig>(Window(), POINT{exit.x, exit.y});
    };
    // The press on the settings button opens the dialog, which takes its release.
    Clicker::Click settings = At(2000, 2);
    settings.release = false;
    Clicker::Click again = At(3000, 4);
    again.still = true;
    Keep(new Clicker(Window(), {settings, again}));
    EXPECT_EQ(RunTitle(AVG_TITLE_NEWGAME), AVG_TITLE_EXIT);
    EXPECT_EQ(Window()->overlay.dialogCaptions, std::vector<std::string>{"config"});
}

// Looks at the title at chosen times after it joined the tree.
class TitleWatcher final : public GearJob {
public:
    TitleWatcher(std::vector<uint32_t> times) : times_(std::move(times)), start_(plat::CurrentClock().NowMs()) {}
    void Step() override {
        if (next_ >= times_.size() || plat::CurrentClock().NowMs() - start_ < times_[next_]) return;
        ++next_;
        seen.push_back(LookAtTitle(GetRoot()));
    }
    std::vector<TitleLook> seen;

private:
    std::vector<uint32_t> times_;
    size_t next_ = 0;
    uint32_t start_;
};

TEST_F(TitleScreen, PartsEnterAfterTheOpeningLongTheFirstTimeShortAgain) {
    struct Case {
        AVG_TITLE_RESULT previous;
        uint32_t atMs;
        TitleLook look;
    };
    // First: an 1800 ms opening, then the buttons start 200 ms apart, the logo waits 1500 ms.
    // Again: a 600 ms opening, then every button at once and the logo whole after 200 ms.
    const std::vector<Case> cases = {
        {AVG_TITLE_NONE, 1000, {-1, true, 0}},   // the opening: every part waits under the cover
        {AVG_TITLE_NONE, 2500, {0, true, 4}},    // ~700 ms in: buttons 0-3 zoom, the logo is transparent
        {AVG_TITLE_NONE, 7000, {255, false, 5}}, // at rest
        {AVG_TITLE_NEWGAME, 300, {-1, true, 0}},
        {AVG_TITLE_NEWGAME, 1000, {255, true, 5}},  // ~400 ms in: the cover still fades
    };
    for (AVG_TITLE_RESULT previous : {AVG_TITLE_NONE, AVG_TITLE_NEWGAME}) {
        std::vector<uint32_t> times;
        std::vector<TitleLook> expected;
        for (const Case& c : cases)
            if (c.previous == previous) times.push_back(c.atMs), expected.push_back(c.look);
        TitleWatcher* watcher = Keep(new TitleWatcher(times));
        Keep(new Clicker(Window(), {At(times.back() + 500, 4)}));
        ASSERT_EQ(RunTitle(previous), AVG_TITLE_EXIT);
        ASSERT_EQ(watcher->seen.size(), expected.size()) << "previous " << previous;
        for (size_t i = 0; i < expected.size(); ++i) {
            const std::string where = "previous " + std::to_string(previous) + " at " + std::to_string(times[i]);
            EXPECT_EQ(watcher->seen[i].logoAlpha, expected[i].logoAlpha) << where;
            EXPECT_EQ(watcher->seen[i].coverShown, expected[i].coverShown) << where;
            EXPECT_EQ(watcher->seen[i].buttonsShown, expected[i].buttonsShown) << where;
        }
        held_.clear();
    }
}

}  // namespace
