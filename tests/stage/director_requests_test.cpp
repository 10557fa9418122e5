// The director's requests: their callbacks, the inputs that post them, the wheel rule,
// hiding the windows, and the music ducked under voices.
#include "director_fixture.h"
#include "engine/frame/menubar.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/sound/i_music_mng.h"
#include "../sound/wave_writer.h"

namespace director_test {
namespace {

// Menubar whose Refresh does nothing but count, so the tests can see how often the director asks
// for a refresh.
class CountingMenubar final : public GearMenubar {
public:
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
};

class DirectorRequests : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // Installed before Begin, so the director's run sees this menubar.
        bar = ref_ptr<GearMenubar>(new CountingMenubar());
        app->GetWindow()->SetMenubar(bar, nullptr);
        ASSERT_EQ(director->Begin(player.Get()), S_OK);
        IdleUntil(300);  // the window counts as active from here
    }
    void TearDown() override {
        if (director) director->End();
        // Detaches the counting menubar with an empty ref_ptr before the base teardown.
        if (app) app->GetWindow()->SetMenubar(ref_ptr<GearMenubar>(), nullptr);
        DirectorTest::TearDown();
    }
    // The static_cast holds because SetUp always stores a CountingMenubar in bar.
    int Refreshes() { return static_cast<CountingMenubar*>(bar.Get())->refreshes; }
    std::string Pending() {
        // A null pending request reads as "", so it can be compared as a string.
        const char* name = player->GetPendingRequest();
        return name ? name : "";
    }
    ref_ptr<GearMenubar> bar;
};

TEST_F(DirectorRequests, CallbacksSwitchTheirStatesAndRefreshTheMenubar) {
    IGScPlayer* p = player.Get();
    SystemLong("avg/skip_to_menu/enable", 1);
    const int before = Refreshes();
    // "Start" with a capital matches neither start nor stop, so the state stays 0, but the menubar
    // is still refreshed once.
    EXPECT_EQ(director->OnSkipToMenu("skip_to_menu", "Start", p), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(SystemLongOf("avg/skip_to_menu/state"), 0) << "params are case-sensitive";
    EXPECT_EQ(Refreshes(), before + 1);
    director->OnSkipToMenu("skip_to_menu", "start", p);
    EXPECT_EQ(SystemLongOf("avg/skip_to_menu/state"), 1);
    director->OnSkipToMenu("skip_to_menu", "stop", p);
    EXPECT_EQ(SystemLongOf("avg/skip_to_menu/state"), 0);
    SystemLong("avg/skip_to_menu/enable", 0);
    // With enable at 0, start leaves the state at 0.
    director->OnSkipToMenu("skip_to_menu", "start", p);
    EXPECT_EQ(SystemLongOf("avg/skip_to_menu/state"), 0) << "disabled";

    SystemLong("avg/auto_play/enable", 0);
    director->OnAutoPlayBegin("autoplay_begin", "", p);
    EXPECT_EQ(SystemLongOf("avg/auto_play/state"), 0) << "disabled";
    SystemLong("avg/auto_play/enable", 1);
    // Each call toggles the auto-play state: 1, then 0.
    director->OnAutoPlay("autoplay", "", p);
    EXPECT_EQ(SystemLongOf("avg/auto_play/state"), 1);
    director->OnAutoPlay("autoplay", "", p);
    EXPECT_EQ(SystemLongOf("avg/auto_play/state"), 0);

    // Each call toggles sound/mute in the user node.
    director->OnMute("mute", "", p);
    EXPECT_EQ(User()->FindLong("sound/mute")->GetValue(), 1);
    director->OnMute("mute", "", p);
    EXPECT_EQ(User()->FindLong("sound/mute")->GetValue(), 0);

    EXPECT_EQ(director->OnHistory("history", "", p), GEAR_SC_SEQ_DONE);
    // Quit ends the sequence even with no player and any parameter.
    EXPECT_EQ(director->OnQuit("quit", "anything", nullptr), GEAR_SC_SEQ_END);
    EXPECT_EQ(director->SequenceCommand(player->GetCurrentPage(), false), GEAR_SC_SEQ_DONE);
    // Ten refreshes across the twelve calls made since the count was taken.
    EXPECT_EQ(Refreshes(), before + 10);
}

TEST_F(DirectorRequests, InputsPostTheirRequests) {
    auto input = GearFindService<IGInput>(IID_IGInput);
    input->AddKey(GEAR_INPUT_SC_MUTE, 77);  // the mute input has no key of its own
    const struct {
        int vk;
        const char* request;
    } cases[] = {{32, "win_hide"}, {80, "autoplay"}, {77, "mute"}, {27, "system"}, {112, "qsave"}, {116, "qload"}};
    for (const auto& c : cases) {
        // Cleared first so each case reads only the request posted by its own press, which is made
        // 10 ms ahead and given 60 ms to be handled.
        player->ClearPendingRequest();
        Press(Now() + 10, c.vk);
        IdleUntil(Now() + 60);
        EXPECT_EQ(Pending(), c.request) << c.vk;
    }
    // Tab starts skipping to the next choice only when that is enabled, and any press ends it.
    player->ClearPendingRequest();
    SystemLong("avg/skip_to_menu/enable", 0);
    // Tab with skipping disabled posts nothing.
    Press(Now() + 10, 9);
    IdleUntil(Now() + 60);
    EXPECT_EQ(Pending(), "");
    SystemLong("avg/skip_to_menu/enable", 1);
    SystemLong("avg/skip_to_menu/state", 1);
    // While skipping, the P press ends it (state 0) and still posts autoplay.
    Press(Now() + 10, 80);
    IdleUntil(Now() + 60);
    EXPECT_EQ(SystemLongOf("avg/skip_to_menu/state"), 0);
    EXPECT_EQ(Pending(), "autoplay") << "the press also posts its own request";
}

TEST_F(DirectorRequests, TheWheelOpensTheBacklogOnlyAfterAPauseInScrollingDown) {
    const uint32_t t = Now() + 20;
    // Down then up 200 ms apart posts nothing, while the same pair 400 ms apart posts history, so
    // the pause needed lies between the two.
    Wheel(t, -120);
    Wheel(t + 200, 120);
    IdleUntil(t + 250);
    EXPECT_EQ(Pending(), "") << "200 ms after scrolling down";
    Wheel(t + 400, -120);
    Wheel(t + 800, 120);
    IdleUntil(t + 850);
    EXPECT_EQ(Pending(), "history") << "400 ms after";
}

TEST_F(DirectorRequests, HidingTheWindowsLastsUntilAPress) {
    // Text shown and menu hidden beforehand, so the checks after the hide can see each window get
    // its own visibility back.
    text->SetVisible(true);
    menu->SetVisible(false);
    const uint32_t t = Now();
    // Queued before OnWinHide because that call returns only after the press arrives.
    Press(t + 500, 32);  // the hide key itself brings them back, and posts nothing
    int hiddenState = 0;
    bool textHidden = false;
    // Sampled each frame: the highest hide state seen, and whether the text was hidden before the
    // press time.
    script->onFrame = [&] {
        hiddenState = std::max(hiddenState, SystemLongOf("avg/window_hide/state"));
        textHidden = textHidden || (!text->IsVisible() && Now() < t + 500);
    };
    EXPECT_EQ(director->OnWinHide("win_hide", "", player.Get()), GEAR_SC_SEQ_DONE);
    // The press at t + 500 and at least 100 ms of fade.
    EXPECT_GE(Now(), t + 600) << "back after the press and its fade";
    EXPECT_EQ(hiddenState, 1);
    EXPECT_TRUE(textHidden);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FALSE(menu->IsVisible()) << "each window gets its own visibility back";
    EXPECT_EQ(text->GetAlpha(), 255);
    EXPECT_EQ(SystemLongOf("avg/window_hide/state"), 0);
    EXPECT_EQ(Pending(), "");
}

TEST_F(DirectorRequests, MusicGoesDownUnderAVoiceAndComesBack) {
    gear_test::WriteFile(folder / "voice" / "v.wav",
                         wavetest::PcmWave(1, 44100, 16, wavetest::Bytes16(std::vector<int16_t>(44100 * 3 / 10, 500))));
    auto music = GearFindService<IGMusicMng>(IID_IGMusicMng);
    ASSERT_NE(music.Get(), nullptr);
    std::vector<std::pair<uint32_t, int>> levels;
    script->onFrame = [&] { levels.push_back({Now(), music->GetMasterVolume()}); };
    // The first level recorded at or after t; 1 when none was recorded, a value no expectation
    // below accepts.
    auto levelAt = [&](uint32_t t) {
        for (auto& [when, level] : levels)
            if (when >= t) return level;
        return 1;
    };
    music->SetMasterVolume(-800);  // the user's level (bgm -4)
    // With "none" the music is not lowered under the voice.
    UserString("sound/music_over_voice", "none");
    director->GetVoiceMng()->Load("v.wav", "", 0);
    director->GetVoiceMng()->Play();
    const uint32_t quiet = Now();
    IdleUntil(quiet + 600);
    EXPECT_EQ(levelAt(quiet + 100), -800);
    EXPECT_EQ(levelAt(quiet + 500), -800) << "left alone";

    UserString("sound/music_over_voice", "down_more");
    director->GetVoiceMng()->Load("v.wav", "", 0);
    director->GetVoiceMng()->Play();
    const uint32_t t = Now();
    EXPECT_TRUE(director->GetVoiceMng()->IsPlaying()) << director->GetVoiceMng()->Streams().size();
    // Long enough for the voice, the full drop and the full return.
    IdleUntil(t + 1700);
    // A voice of 300 ms: 700 ms down by 10 dB, then 700 ms back.
    int lowest = 0;
    uint32_t lowestAt = 0;
    for (auto& [when, level] : levels)
        if (level < lowest) lowest = level, lowestAt = when;
    // 1000 below the user's −800, reached between 700 and 800 ms after the voice starts.
    EXPECT_EQ(lowest, -1800);
    EXPECT_GE(lowestAt, t + 700);
    EXPECT_LT(lowestAt, t + 800);
    // Halfway through each 700 ms slope the level is near the midpoint: (−800 + −1800) / 2 =
    // −1300.
    EXPECT_NEAR(levelAt(t + 350), -1300, 50);
    EXPECT_NEAR(levelAt(lowestAt + 350), -1300, 50);
    EXPECT_EQ(levelAt(t + 1600), -800);
    // Once the level is back, the manager job's duck phase is 0.
    EXPECT_EQ(director->GetManagerJob()->DuckPhase(), 0);
}

}  // namespace
}  // namespace director_test
