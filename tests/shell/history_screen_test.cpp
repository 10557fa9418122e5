// The game's backlog screen: the page it opens on, stepping by keys, wheel and toolbar,
// closing, the voice groups played one after another, and the director's loop with its
// stage redraws.
#include <map>

#include "engine/job/input_devices.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/stand_mng.h"
#include "game/shell/history_screen.h"
#include "tests/stage/director_fixture.h"
#include "tests/support/build_paths.h"

namespace director_test {
namespace {

// Key codes handed to Press and Key; each test sends one of these as the pressed key.
constexpr int kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kEscape = 27, kPageDown = 34;

// Plays nothing: remembers what it was asked and "plays" each file list for its length.
class RecordingVoiceMng final : public GearScVoiceMng {
public:
    // The overrides below replace loading, playing and stopping with bookkeeping against the
    // platform clock, so no audio is involved.
    RecordingVoiceMng() : GearScVoiceMng(nullptr) {}
    // Each call is logged with its time, and endAt_ is reset so nothing counts as playing until
    // Play is called for this list.
    void Load(const char* files, const char* speakers, int volume) override {
        loads.push_back({Now(), files, speakers, volume});
        loaded_ = files;
        endAt_ = 0;
    }
    // A list missing from lengths plays for 0 ms and so is never playing. Example: lengths {"c",
    // 200} and Play at 1000 ms give endAt_ 1200, so IsPlaying stays true until the clock reaches
    // 1200.
    void Play() override {
        auto it = lengths.find(loaded_);
        endAt_ = Now() + (it == lengths.end() ? 0 : it->second);
    }
    bool IsPlaying() override { return Now() < endAt_; }
    // Stop counts every call so tests can compare counts before and after an action; zeroing
    // endAt_ ends playback at once.
    void Stop(int) override {
        ++stops;
        endAt_ = 0;
    }
    struct LoadRecord {
        uint32_t at;
        std::string files, speakers;
        int volume;
    };
    std::vector<LoadRecord> loads;
    // Keyed by the exact files string given to Load, separators included.
    std::map<std::string, uint32_t> lengths;  // ms a file list plays
    int stops = 0;

private:
    static uint32_t Now() { return plat::CurrentClock().NowMs(); }
    std::string loaded_;
    uint32_t endAt_ = 0;
};

// Runs a HistoryScreenJob under the fixture's app; SetUp copies one sample file into place before
// each test.
class HistoryScreen : public ScreenJobTest<HistoryScreenJob> {
protected:
    void SetUp() override {
        ScreenJobTest::SetUp();
        CopySample(gear_test::SampleDataDir(), kAvgHistoryVeil);
    }
    // n pages, newest first; page i says "page i", on scenario line 10 * (i + 1).
    static ref_ptr<IGCDBNode> Backlog(int n) {
        // info/max and info/num both hold n; entries are history/0 to history/n-1.
        ref_ptr<IGCDBNode> info(new GearCDBNode());
        info->CreateLong("info/max")->SetValue(n);
        info->CreateLong("info/num")->SetValue(n);
        for (int i = 0; i < n; ++i) {
            info->CreateString(At(i, "text/text").c_str())->SetValue(("page " + std::to_string(i)).c_str());
            info->CreateString(At(i, "text/true_name").c_str())->SetValue("Ann");
            // Lines come out as 10, 20, 30 and so on, so every page sits on a different scenario
            // line unless a test overwrites one.
            info->CreateLong(At(i, "exec_ptr/lineno").c_str())->SetValue(10 * (i + 1));
        }
        return info;
    }
    static std::string At(int i, const char* item) { return "history/" + std::to_string(i) + "/" + item; }
    // A voices stub preset by a test, with its lengths, is kept; otherwise a fresh one is made.
    // One frame runs after adding the screen under the history key, so it has shown its first page
    // before any check.
    void Open(IGCDBNode* info) {
        if (!voices) voices = ref_ptr<RecordingVoiceMng>(new RecordingVoiceMng());
        ref_ptr<HistoryVoiceJob> voiceJob(new HistoryVoiceJob(ref_ptr<GearScVoiceMng>(voices)));
        job = ref_ptr<HistoryScreenJob>(new HistoryScreenJob(player.Get(), info, text.Get(), voiceJob.Get()));
        app->GetRootJob()->AddChild(job.Get(), GearScDirector::kHistoryKey);
        app->FrameStep();
    }
    int Local(const char* path) { return ScLongOf(player->GetLocalNode(), path); }
    // Raises a toolbar flag in the local tree; the tests expect the screen to set it back to 0
    // once handled.
    void Toolbar(const char* button) {
        player->GetLocalNode()->CreateLong((std::string("/system/history/input/") + button).c_str())->SetValue(1);
    }
    // Presses 20 ms from now, holds for 30 ms, then idles to 120 ms so the release and the
    // screen's response have both happened.
    void Key(int vk) {
        Press(Now() + 20, vk, 30);
        IdleUntil(Now() + 120);
    }
    ref_ptr<RecordingVoiceMng> voices;
};

// With 3 pages it opens on index 1, one older than the newest at index 0. With 1 page there is
// nothing older, so it stays on 0. With 0 pages the index is -1 and there is no page.
TEST_F(HistoryScreen, OpensOnThePageBeforeTheLatestWithNextOffAndPrevOn) {
    const struct {
        int num;
        int index;
        const char* text;  // what the window shows
    } cases[] = {{0, -1, ""}, {1, 0, "page 0"}, {3, 1, "page 1"}};
    for (const auto& c : cases) {
        // Cleared so the empty case cannot pass on the text left by an earlier case.
        text->ClearText();
        ref_ptr<IGCDBNode> info = Backlog(c.num);
        Open(info.Get());
        EXPECT_EQ(job->GetIndex(), c.index) << c.num << " pages";
        EXPECT_EQ(text->text, c.text);
        EXPECT_FALSE(text->cursor);
        EXPECT_EQ(Local("/system/history/enable/next"), 0);
        EXPECT_EQ(Local("/system/history/enable/prev"), 1) << "whatever the count";
        EXPECT_EQ(job->GetPage() != nullptr, c.num > 0);
        // Detaching and stepping a frame removes this screen before the next case opens another.
        job->Detach();
        app->FrameStep();
    }
}

// Up, Left, the prev button and a positive wheel step go one page older. Down, Right, the next
// button and a negative wheel step go one newer. Example: it opens on 1, Down goes to 0, and Right
// at 0 stays there. next is 0 only at index 0, prev is 0 only at index 3, the oldest, and no step
// here closes the screen.
TEST_F(HistoryScreen, KeysAndTheToolbarStepThroughThePages) {
    ref_ptr<IGCDBNode> info = Backlog(4);
    Open(info.Get());
    const struct {
        int vk;              // or 0 for a toolbar button or the wheel
        const char* button;  // or nullptr for the wheel
        int index, next, prev;
        // Defaults to 0, so only the wheel rows set it.
        int wheel = 0;
    } steps[] = {
        {kDown, nullptr, 0, 0, 1},   {kRight, nullptr, 0, 0, 1}, {kUp, nullptr, 1, 1, 1},
        {kLeft, nullptr, 2, 1, 1},   {kUp, nullptr, 3, 1, 0},    {kUp, nullptr, 3, 1, 0},
        {0, "next", 2, 1, 1},        {0, "prev", 3, 1, 0},       {kDown, nullptr, 2, 1, 1},
        {0, nullptr, 1, 1, 1, -120}, {0, nullptr, 2, 1, 1, 120}, {0, nullptr, 3, 1, 0, 120},
    };
    for (const auto& s : steps) {
        if (s.vk) {
            Key(s.vk);
        } else if (!s.button) {
            Wheel(Now() + 20, s.wheel);
            IdleUntil(Now() + 120);
        } else {
            Toolbar(s.button);
            IdleUntil(Now() + 40);
            EXPECT_EQ(Local((std::string("/system/history/input/") + s.button).c_str()), 0) << "the screen takes it";
        }
        const std::string what = s.vk       ? "key " + std::to_string(s.vk)
                                 : s.button ? s.button
                                            : "wheel " + std::to_string(s.wheel);
        EXPECT_EQ(job->GetIndex(), s.index) << what;
        EXPECT_EQ(Local("/system/history/enable/next"), s.next) << what;
        EXPECT_EQ(Local("/system/history/enable/prev"), s.prev) << what;
        EXPECT_EQ(text->text, "page " + std::to_string(s.index)) << what;
    }
    EXPECT_FALSE(job->IsExit());
}

// From the page it opens on, index 1, a wheel step down or Page Down closes the screen and the
// index stays 1. After one Up, index 2, the same input only steps back to 1 and the screen stays
// open.
TEST_F(HistoryScreen, ScrollingDownFromThePageBeforeTheLatestCloses) {
    const struct {
        int startUps;  // UP presses after opening on page 1
        bool wheel;    // the wheel, else Page Down
        bool closes;
        int index;
    } cases[] = {{0, true, true, 1}, {0, false, true, 1}, {1, true, false, 1}, {1, false, false, 1}};
    for (const auto& c : cases) {
        ref_ptr<IGCDBNode> info = Backlog(5);
        Open(info.Get());
        for (int i = 0; i < c.startUps; ++i) Key(kUp);
        if (c.wheel) {
            Wheel(Now() + 20, -120);
            IdleUntil(Now() + 120);
        } else {
            Key(kPageDown);
        }
        // 1 + startUps is the index the scroll started from.
        EXPECT_EQ(job->IsExit(), c.closes) << (c.wheel ? "wheel" : "page down") << " from " << 1 + c.startUps;
        EXPECT_EQ(job->GetIndex(), c.index);
        job->Detach();
        app->FrameStep();
    }
}

// Escape and the stop button each close the screen. In both cases the stop flag reads 0
// afterwards.
TEST_F(HistoryScreen, CancelAndTheStopInputClose) {
    for (bool byKey : {true, false}) {
        ref_ptr<IGCDBNode> info = Backlog(3);
        Open(info.Get());
        // Shows the screen stays open while idle before any input.
        IdleUntil(Now() + 60);
        EXPECT_FALSE(job->IsExit());
        if (byKey) {
            Key(kEscape);
        } else {
            Toolbar("stop");
            IdleUntil(Now() + 40);
        }
        EXPECT_TRUE(job->IsExit()) << (byKey ? "cancel" : "stop");
        EXPECT_EQ(Local("/system/history/input/stop"), 0);
        job->Detach();
        app->FrameStep();
    }
}

// 300 pages keep the held key from reaching the oldest page during the 1600 ms hold.
TEST_F(HistoryScreen, HoldingADirectionPastASecondMovesTwoPagesARepeat) {
    ref_ptr<IGCDBNode> info = Backlog(300);
    Open(info.Get());
    ExpectTwoStepsPastASecond(kUp, 1600, [&] { return job->GetIndex(); });
}

TEST_F(HistoryScreen, VoiceGroupsPlayOneAfterAnother) {
    voices = ref_ptr<RecordingVoiceMng>(new RecordingVoiceMng());
    // Keys match the groups exactly: the first group plays 300 ms, and c plays 200 ms.
    voices->lengths = {{"a" + ScFullWidthAt() + "b", 300}, {"c", 200}, {"d", 100}};
    ref_ptr<HistoryVoiceJob> queue(new HistoryVoiceJob(ref_ptr<GearScVoiceMng>(voices)));
    app->GetRootJob()->AddChild(queue.Get(), 0);
    // | separates groups played in turn; the full-width at sign joins files within one group.
    const std::string two = "a" + ScFullWidthAt() + "b|c";
    queue->SetVoices(two.c_str(), "Ann", -300);
    const uint32_t start = Now();
    // 600 ms covers both groups, so exactly two loads are expected.
    IdleUntil(start + 600);
    ASSERT_EQ(voices->loads.size(), 2u);
    EXPECT_EQ(voices->loads[0].files, "a" + ScFullWidthAt() + "b") << "voices joined by the at sign play together";
    EXPECT_EQ(voices->loads[0].speakers, "Ann");
    EXPECT_EQ(voices->loads[0].volume, -300);
    EXPECT_EQ(voices->loads[1].files, "c");
    // Example: a first load at 1000 ms puts the second between 1300 and 1340 ms.
    const uint32_t firstEnds = voices->loads[0].at + 300;
    EXPECT_GE(voices->loads[1].at, firstEnds) << "the second group waits for the first";
    EXPECT_LE(voices->loads[1].at, firstEnds + 40) << "and starts in the next frame";

    // A new text replaces the queue at once.
    voices->loads.clear();
    // No frame runs between the two calls, so c is never loaded, and replacing the queue costs
    // exactly one Stop.
    queue->SetVoices("c|d", "", 0);
    const int stopsBefore = voices->stops;
    queue->SetVoices("d", "", 0);
    EXPECT_EQ(voices->stops, stopsBefore + 1);
    IdleUntil(Now() + 300);
    ASSERT_EQ(voices->loads.size(), 1u);
    EXPECT_EQ(voices->loads[0].files, "d");
    queue->Detach();
    app->FrameStep();
    // The second stop comes from detaching the queue.
    EXPECT_EQ(voices->stops, stopsBefore + 2) << "leaving stops the voice";
}

// Page 1 has two groups, but v1 lasts 5000 ms, so v1b is never reached within the test. Page 3's
// voice only starts once the screen lands on it.
TEST_F(HistoryScreen, AutoReplayStartsAVoicedPageAndPlayReplaysAnyPage) {
    UserString("control/voice_auto_replay", "enable");
    ref_ptr<IGCDBNode> info = Backlog(4);
    info->CreateString(At(1, "text/voice").c_str())->SetValue("v1|v1b");
    info->CreateString(At(3, "text/voice").c_str())->SetValue("v3");
    voices = ref_ptr<RecordingVoiceMng>(new RecordingVoiceMng());
    voices->lengths = {{"v1", 5000}, {"v3", 5000}};
    Open(info.Get());
    IdleUntil(Now() + 40);
    // The screen opens on index 1, whose voice starts without any input.
    ASSERT_EQ(voices->loads.size(), 1u) << "the page it opens on has a voice";
    EXPECT_EQ(voices->loads[0].files, "v1");
    EXPECT_EQ(Local("/system/history/enable/voice"), 1);

    // Leaving a voiced page for a silent one turns the voice button off but does not stop the
    // voice.
    Key(kUp);  // page 2: no voice; the playing one goes on
    EXPECT_EQ(Local("/system/history/enable/voice"), 0);
    EXPECT_EQ(voices->loads.size(), 1u);
    EXPECT_TRUE(voices->IsPlaying());

    Key(kUp);  // page 3 cuts it off
    ASSERT_EQ(voices->loads.size(), 2u);
    EXPECT_EQ(voices->loads[1].files, "v3");

    Key(kDown);  // page 2 again, then play: an empty voice is handed on as it is
    const size_t before = voices->loads.size();
    Toolbar("play");
    IdleUntil(Now() + 40);
    EXPECT_EQ(Local("/system/history/input/play"), 0);
    ASSERT_EQ(voices->loads.size(), before + 1);
    // Page 2 has no voice, yet play still hands the voice job an empty list, recorded as one more
    // load.
    EXPECT_EQ(voices->loads.back().files, "");
}

// With screen replay: the first page is redrawn, a page of another scenario line is
// redrawn even when its planes are equal, a page of the same line and planes is not.
TEST_F(HistoryScreen, TheDirectorsLoopRedrawsTheStageForAnotherLineOrOtherPlanes) {
    ReplayBackgrounds();
    ref_ptr<IGCDBNode> info = Backlog(4);
    // Page 0 shows background 1; pages 1 to 3 share background 2.
    for (int i = 0; i < 4; ++i) info->CreateLong(At(i, "plane/bg/no").c_str())->SetValue(i == 0 ? 1 : 2);
    // Page 2's own line is 10 * (2 + 1) = 30, so pages 2 and 3 now match in both line and planes.
    info->CreateLong(At(3, "exec_ptr/lineno").c_str())->SetValue(30);  // the line of page 2

    GearStandMng* stageStand = director->GetStandMng();
    std::vector<GearSprite*> shown;
    RecordBackgrounds(&shown);
    int activeSeen = 0;
    // The earlier handler is wrapped, so background recording goes on while the active flag is
    // sampled each frame.
    auto record = script->onFrame;
    script->onFrame = [&] {
        record();
        activeSeen = std::max(activeSeen, Local("/system/history/active"));
    };
    ref_ptr<StandInTextWindow> window(new StandInTextWindow());
    const uint32_t t = Now();
    // AvgShowHistory runs the loop itself and returns only after Escape, so every press is queued
    // before the call.
    Press(t + 1500, kUp, 30);  // page 2: the same planes on another line
    Press(t + 3000, kUp, 30);  // page 3: the same planes on the same line
    Press(t + 4500, kEscape, 30);
    EXPECT_EQ(AvgShowHistory(director.Get(), info.Get(), window.Get()), S_OK);
    script->onFrame = nullptr;
    // Shows the loop ran past the Escape press instead of returning early.
    EXPECT_GT(Now(), t + 4500);
    // Page 1 is drawn on opening, and page 2 is drawn for its new line. Page 3 matches page 2 and
    // is not drawn.
    EXPECT_EQ(shown.size(), 2u) << "page 1 and page 2";
    EXPECT_EQ(window->text, "page 3");
    EXPECT_EQ(activeSeen, 1);
    EXPECT_EQ(Local("/system/history/active"), 0);
    EXPECT_EQ(director->GetStandMng(), stageStand) << "the stage's manager is back";
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FALSE(window->HasParent());
}

// A quit that unwinds through the screen still gives the stage its own standing-picture
// manager back and closes the backlog in the local tree (an abort save keeps that tree).
TEST_F(HistoryScreen, AQuitInsideTheScreenPutsTheStageBack) {
    // The quit is requested 1.5 s in, while the screen's loop is running. The exception leaves
    // AvgShowHistory, and the checks after it find the stage's manager restored and the active
    // flag back at 0.
    ReplayBackgrounds();
    ref_ptr<IGCDBNode> info = Backlog(3);
    GearStandMng* stageStand = director->GetStandMng();
    const uint32_t quitAt = Now() + 1500;
    script->onFrame = [&] {
        if (Now() >= quitAt) app->RequestQuit(0);
    };
    ref_ptr<StandInTextWindow> window(new StandInTextWindow());
    EXPECT_THROW(AvgShowHistory(director.Get(), info.Get(), window.Get()), GearAppQuitException);
    script->onFrame = nullptr;
    EXPECT_EQ(director->GetStandMng(), stageStand);
    EXPECT_EQ(Local("/system/history/active"), 0);
}

}  // namespace
}  // namespace director_test
