// User settings: their defaults, the backup of the settings dialog, and what applying
// them does to input bindings, the mouse, the frame pace and the screen mode.
#include "engine/app/app.h"
#include "fake_services.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

// Fixture that registers a GearApp, publishes fake input, mouse and display services, and
// initializes the player with a system tree that names its global save file inside a fresh saves
// folder under root_. A test can then tell from the file on disk whether the settings were saved.
class ScenarioSettings : public ScenarioTest {
protected:
    // The fakes are published before Initialize because the defaults test reads the bindings that
    // Initialize itself makes through the published input.
    void SetUp() override {
        ScenarioTest::SetUp();
        folder_ = root_ / "saves";
        fs::create_directories(folder_);
        app_ = ref_ptr<GearApp>(new GearApp());
        GearAppInfo info;
        app_->SetAppInfo(&info, nullptr);
        GearRegisterApp(app_.Get());
        input_ = ref_ptr<FakeInput>(new FakeInput());
        mouse_ = ref_ptr<FakeMouse>(new FakeMouse());
        display_ = ref_ptr<FakeDisplay>(new FakeDisplay());
        Publish(IID_IGInput, input_.Get());
        Publish(IID_IGMouse, mouse_.Get());
        Publish(IID_IGDisplay, display_.Get());
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        // Tests remove and look for this gsave.dat to tell whether ApplyConfig saved anything.
        system_->CreateString("global_savedata/filename")->SetValue((folder_ / "gsave.dat").string().c_str());
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
    }
    // Releases in the reverse of SetUp's order: the player first, then the app registration, then
    // the app itself.
    void TearDown() override {
        player_.Release();
        GearRegisterApp(nullptr);
        app_.Release();
        ScenarioTest::TearDown();
    }
    IGCDBNode* Settings() { return player_->GetUserConfig(); }
    void Set(const char* path, const char* value) { Settings()->CreateString(path)->SetValue(value); }
    // Gives "(none)" where no string value stands at the path, so a missing setting fails the
    // comparison with a readable value.
    std::string Text(const char* path) {
        IGCDBDataString* value = Settings()->FindString(path);
        return value ? value->GetValue() : "(none)";
    }

    fs::path folder_;
    ref_ptr<GearApp> app_;
    ref_ptr<FakeInput> input_;
    ref_ptr<FakeMouse> mouse_;
    ref_ptr<FakeDisplay> display_;
    ref_ptr<IGCDBNode> system_;
};

TEST_F(ScenarioSettings, DefaultsFillTheSettingsAtStart) {
    const struct {
        const char* path;
        const char* text;
    } texts[] = {
        {"view/screen", "window"}, {"view/screen_effect", "normal"}, {"view/text_speed", "normal"},
        {"control/message_skip", "readonly"}, {"control/screen_replay", "enable"},
        {"control/voice_auto_replay", "enable"}, {"control/mouse_move", "disable"}, {"control/mouse_hide", "5sec"},
        {"control/right_button", "system_menu"}, {"control/middle_button", "autoplay"}, {"system/cpu_share", "0"},
        {"system/jpeg_quality", "standard"}, {"sound/music_over_voice", "disable"},
    };
    for (const auto& t : texts) EXPECT_EQ(Text(t.path), t.text) << t.path;
    EXPECT_EQ(Text("view/textfont"), Sjis("ＭＳ ゴシック"));
    const struct {
        const char* path;
        int32_t value;
    } numbers[] = {{"view/textwindow_alpha", 200}, {"view/textsize_adj", 0}, {"control/autoplay_speed", 0},
                   {"sound/master", 0},            {"sound/bgm", -4},        {"sound/se", -2},
                   {"sound/voice", -2}};
    for (const auto& n : numbers) EXPECT_EQ(Settings()->FindLong(n.path)->GetValue(), n.value) << n.path;
    // No mute value is made at start.
    EXPECT_EQ(Settings()->FindLong("sound/mute"), nullptr);

    // Bindings made at start.
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_NEXT], (std::vector<int32_t>{13, 1}));
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_SYSTEM_MENU], std::vector<int32_t>{2});  // the right button
    // Set against the next test, 2 is the right button's code and 4 comes from middle_button's
    // default of autoplay; 80 is bound to autoplay in every case shown.
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_AUTOPLAY], (std::vector<int32_t>{80, 4}));
    EXPECT_TRUE(input_->repeat[GEAR_INPUT_SC_SCROLL_UP]);
    EXPECT_FALSE(input_->repeat[GEAR_INPUT_SC_FAST]);
}

// Applying twice must leave each code bound once. With both buttons on autoplay, AUTOPLAY holds
// 80, then 2 from the right button, then 4 from the middle one, and SYSTEM_MENU loses its only
// code, so no entry is left for it.
TEST_F(ScenarioSettings, ApplyingTwiceBindsEveryKeyOnce) {
    Set("control/right_button", "autoplay");
    Set("control/middle_button", "autoplay");
    ASSERT_EQ(player_->ApplyConfig(false), S_OK);
    ASSERT_EQ(player_->ApplyConfig(false), S_OK);
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_AUTOPLAY], (std::vector<int32_t>{80, 2, 4}));
    // Bindings that no setting touches are still bound once after two applies.
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_SYSTEM_FIX], (std::vector<int32_t>{27, 109, 107}));
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_QUICK_SAVE], std::vector<int32_t>{112});
    EXPECT_EQ(input_->keys.count(GEAR_INPUT_SC_SYSTEM_MENU), 0u);
    // Unknown texts bind nothing.
    Set("control/right_button", "dance");
    player_->ApplyConfig(false);
    // The right button's 2 leaves autoplay while the middle button's 4 stays.
    EXPECT_EQ(input_->keys[GEAR_INPUT_SC_AUTOPLAY], (std::vector<int32_t>{80, 4}));
}

// Each cpu_share text sets both frame periods, active and inactive, on the app. The rows run in
// order, so "turbo" expects the 0, 0 left by "max" just before it.
TEST_F(ScenarioSettings, MouseHideAndFramePace) {
    const struct {
        const char* share;
        int active, inactive;
    } shares[] = {{"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0},
                  {"turbo", 0, 0}};  // an unknown text keeps the pace before it
    for (const auto& s : shares) {
        Set("system/cpu_share", s.share);
        player_->ApplyConfig(false);
        EXPECT_EQ(app_->activeFramePeriod, s.active) << s.share;
        EXPECT_EQ(app_->inactiveFramePeriod, s.inactive) << s.share;
    }
    const struct {
        const char* text;
        int32_t delay;
    } hides[] = {{"2sec", 2000}, {"10sec", 10000}, {"disable", 0}, {"never", 0}, {"5sec", 5000}};
    // "never" follows "disable", so its 0 holds whether an unknown text clears the delay or keeps
    // the last one; the final row puts back the 5sec default.
    for (const auto& h : hides) {
        Set("control/mouse_hide", h.text);
        player_->ApplyConfig(false);
        EXPECT_EQ(mouse_->hideDelay, h.delay) << h.text;
    }
}

// A request is made only when the running mode differs from the setting. full32 takes 24 bpp full
// screen as already matching, window asks for bpp 0 without full screen, and an unknown text asks
// nothing.
TEST_F(ScenarioSettings, ScreenModeRequests) {
    using Mode = FakeDisplay::Mode;
    const struct {
        const char* setting;
        Mode running;
        bool asks;
        Mode asked;
    } cases[] = {
        {"full16", {800, 600, 32, false}, true, {800, 600, 16, true}},
        {"full16", {800, 600, 16, true}, false, {}},
        {"full32", {800, 600, 24, true}, false, {}},
        {"full32", {800, 600, 16, true}, true, {800, 600, 32, true}},
        {"window", {800, 600, 32, true}, true, {800, 600, 0, false}},
        {"window", {800, 600, 32, false}, false, {}},
        {"tiny", {800, 600, 32, true}, false, {}},
    };
    for (const auto& c : cases) {
        display_->mode = c.running;
        display_->requests.clear();
        Set("view/screen", c.setting);
        player_->ApplyConfig(false);
        // Setting and bpp in the message tell apart the rows that share a setting.
        ASSERT_EQ(display_->requests.size(), c.asks ? 1u : 0u) << c.setting << " " << c.running.bpp;
        if (c.asks) {
            EXPECT_EQ(display_->requests[0].bpp, c.asked.bpp) << c.setting;
            EXPECT_EQ(display_->requests[0].fullScreen, c.asked.fullScreen) << c.setting;
            EXPECT_EQ(display_->requests[0].width, 800);
        }
    }
}

// BackupConfig copies the settings, and ApplyConfig(true) restores and applies that copy, which
// puts the hide delay back to 5000 rather than the 2000 just set, then drops the backup. Only
// ApplyConfig(false) writes the save file.
TEST_F(ScenarioSettings, CancelRestoresTheBackupAndSavesNothing) {
    display_->mode = {800, 600, 16, true};
    ASSERT_EQ(player_->BackupConfig(), S_OK);
    EXPECT_EQ(Text("view/screen"), "full16");  // the backup starts from the mode the screen has
    Set("view/text_speed", "high");
    Set("control/mouse_hide", "2sec");
    // Removing the file first lets the check after the cancel prove that nothing was written.
    fs::remove(folder_ / "gsave.dat");
    ASSERT_EQ(player_->ApplyConfig(true), S_OK);
    EXPECT_EQ(Text("view/text_speed"), "normal");
    EXPECT_EQ(mouse_->hideDelay, 5000);
    EXPECT_FALSE(fs::exists(folder_ / "gsave.dat"));
    EXPECT_EQ(player_->GetConfigBackup(), nullptr);

    Set("view/text_speed", "high");
    ASSERT_EQ(player_->ApplyConfig(false), S_OK);
    EXPECT_TRUE(fs::exists(folder_ / "gsave.dat"));
}

// ResetConfig puts back the defaults even over a string where a number belongs ("loud" becomes
// -4). The window default then asks the full-screen display for one windowed mode.
TEST_F(ScenarioSettings, ResetReturnsToWindowMode) {
    Set("view/screen", "full32");
    Set("sound/bgm", "loud");
    display_->mode = {800, 600, 32, true};
    ASSERT_EQ(player_->ResetConfig(), S_OK);
    EXPECT_EQ(Text("view/screen"), "window");
    EXPECT_EQ(Settings()->FindLong("sound/bgm")->GetValue(), -4);
    player_->ApplyConfig(false);
    ASSERT_EQ(display_->requests.size(), 1u);
    EXPECT_FALSE(display_->requests[0].fullScreen);
}

}  // namespace
}  // namespace sctest
