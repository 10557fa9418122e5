// The engine's backlog list: opening on the newest line, stepping by keys, leaving, the
// voice at rest, an empty backlog, and the director's screen with its stage redraws.
#include <set>

#include "director_fixture.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/stage/history_text_job.h"
#include "engine/stage/sc_voice_mng.h"
#include "../sound/wave_writer.h"
#include "tests/support/build_paths.h"

namespace director_test {
namespace {

// Win32 virtual-key codes for Left, Up, Right, Down and Escape, which the tests pass to Press.
constexpr int kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kEscape = 27;

// Each test builds a backlog node with Backlog, opens a HistoryTextJob on it with Open, then
// drives frames, keys and idle time through the inherited helpers and reads the job's state.
class HistoryList : public ScreenJobTest<HistoryTextJob> {
protected:
    void SetUp() override {
        ScreenJobTest::SetUp();
        // The frame, buttons and highlight of the sample game, with their layer rectangles.
        CopySample(gear_test::SampleDataDir(), "pic/parts/history");
    }
    // n entries, newest first; entry i says "line i" and speaks voices[i] when given.
    static ref_ptr<IGCDBNode> Backlog(int n, const std::vector<std::string>& voices = {}) {
        ref_ptr<IGCDBNode> info(new GearCDBNode());
        // Both the maximum and the stored count are set to n, so a backlog of 0 yields a node with
        // no history entries at all.
        info->CreateLong("info/max")->SetValue(n);
        info->CreateLong("info/num")->SetValue(n);
        for (int i = 0; i < n; ++i) {
            const std::string at = "history/" + std::to_string(i) + "/";
            // Even entries are named "Ann" and odd ones get an empty name, so both kinds of entry
            // appear in every backlog longer than one.
            info->CreateString((at + "text/name").c_str())->SetValue(i % 2 ? "" : "Ann");
            info->CreateString((at + "text/text").c_str())->SetValue(("line " + std::to_string(i)).c_str());
            // A voices list shorter than n leaves the later entries without a voice key. An empty
            // string still creates the key, and the voice test uses that for entry 1.
            if (size_t(i) < voices.size())
                info->CreateString((at + "text/voice").c_str())->SetValue(voices[size_t(i)].c_str());
        }
        return info;
    }
    void Open(IGCDBNode* info) {
        // Open makes one frame step after adding the job under the history key, so the first fill
        // step has already run when the test reads the job; the newest-line test expects twelve
        // entries at that point.
        job = ref_ptr<HistoryTextJob>(new HistoryTextJob(player.Get(), info));
        app->GetRootJob()->AddChild(job.Get(), GearScDirector::kHistoryKey);
        app->FrameStep();
    }
    void Voice(const char* name, int ms) {
        // This writes a mono, 44.1 kHz, 16-bit wave whose samples all hold 500. For 2000 ms that
        // is 44100 × 2000 / 1000 = 88200 samples.
        gear_test::WriteFile(folder / "voice" / name,
                             wavetest::PcmWave(1, 44100, 16, wavetest::Bytes16(std::vector<int16_t>(size_t(44100 * ms / 1000), 500))));
    }
};

TEST_F(HistoryList, OpensOnTheNewestLineAtTheBottomAndFillsAFewLinesAFrame) {
    ref_ptr<IGCDBNode> info = Backlog(30);
    Open(info.Get());
    EXPECT_EQ(job->GetCurrent(), 0);
    EXPECT_EQ(job->GetFilledCount(), 12) << "the first step reads twelve entries";
    app->FrameStep();
    EXPECT_EQ(job->GetFilledCount(), 15) << "later steps three";
    IdleUntil(Now() + 500);
    EXPECT_EQ(job->GetFilledCount(), 30);

    const int h = job->GetLineHeight();
    ASSERT_GT(h, 0);
    const RECT& area = job->GetTextArea();
    ASSERT_GT(area.bottom, area.top) << "the frame picture's %text layer";
    // Line i lies at y = -(i + 1) × h. With h = 20 the newest line spans -20 to 0, and the resting
    // offset -20 + 10 = -10 is its middle.
    EXPECT_EQ(job->GetOffset(), -h + h / 2) << "at rest on the middle of the newest line";
    const auto& lines = job->Lines();
    EXPECT_EQ(lines[0].y, -h);
    EXPECT_EQ(lines[3].y, -4 * h) << "older lines lie above";
    ref_ptr<GearTextSprite> newest = lines[0].sprite, oldest = lines[29].sprite;
    ASSERT_TRUE(newest.Get());
    const int middle = (area.top + area.bottom) / 2;
    // The newest line's sprite is centred vertically on the middle of the text area, since its top
    // is half its own height above that middle.
    EXPECT_EQ(int(newest->GetPosition()[1]), middle - newest->GetSize()[1] / 2);
    // Entry 29 lies 29 lines above the view, so no sprite has been made for it.
    EXPECT_FALSE(oldest.Get()) << "a line far from the view has no sprite";
}

TEST_F(HistoryList, KeysStepThroughTheFilledLinesAndStopAtBothEnds) {
    ref_ptr<IGCDBNode> info = Backlog(3);
    Open(info.Get());
    const struct {
        int vk;
        int want;
    } steps[] = {{kDown, 0}, {kUp, 1}, {kUp, 2}, {kUp, 2}, {kDown, 1}, {kDown, 0}};
    for (const auto& s : steps) {
        Press(Now() + 20, s.vk, 30);
        // The 120 ms of idle frames after each press let the step complete before the current
        // index is read.
        IdleUntil(Now() + 120);
        EXPECT_EQ(job->GetCurrent(), s.want) << "key " << s.vk;
    }
    EXPECT_FALSE(job->IsExit());
}

TEST_F(HistoryList, HoldingAKeyPastASecondMovesTwoLinesARepeat) {
    ref_ptr<IGCDBNode> info = Backlog(200);
    Open(info.Get());
    // At three entries a frame, 200 entries need far more than the first step's twelve, so the
    // test idles a full second before holding a key.
    IdleUntil(Now() + 1000);  // every entry read
    // The helper holds Up for 1600 ms and samples the current index through the lambda, so a
    // repeat past the first second can be seen to move two lines.
    ExpectTwoStepsPastASecond(kUp, 1600, [&] { return job->GetCurrent(); });
}

TEST_F(HistoryList, LeftRightAndCancelCloseTheList) {
    // Each close key gets a fresh backlog and job. The Detach at the end of the loop removes the
    // closed job before the next Open adds a new one under the same key.
    for (int vk : {kLeft, kRight, kEscape}) {
        ref_ptr<IGCDBNode> info = Backlog(2);
        Open(info.Get());
        IdleUntil(Now() + 100);
        EXPECT_FALSE(job->IsExit());
        Press(Now() + 20, vk, 30);
        IdleUntil(Now() + 100);
        EXPECT_TRUE(job->IsExit()) << "key " << vk;
        job->Detach();
    }
}

TEST_F(HistoryList, TheSelectedVoiceStartsWhenTheScrollComesToRest) {
    Voice("v0.wav", 2000);
    // With auto replay enabled, the selected line's voice starts on its own once scrolling stops.
    UserString("control/voice_auto_replay", "enable");
    // Entry 0 speaks v0.wav, entry 1 has an empty voice and entry 2 has no voice key.
    ref_ptr<IGCDBNode> info = Backlog(3, {"v0.wav", ""});
    Open(info.Get());
    const uint32_t opened = Now();
    // At 300 ms the opening scroll is still moving and no stream exists. By 450 ms it has come to
    // rest, so the voice is playing.
    IdleUntil(opened + 300);
    EXPECT_TRUE(job->GetVoiceMng()->Streams().empty()) << "still scrolling";
    IdleUntil(opened + 450);
    EXPECT_TRUE(job->GetVoiceMng()->IsPlaying());
    EXPECT_TRUE(job->GetPlayButton()->IsEnabled());

    Press(Now() + 20, kUp, 30);  // a line without a voice
    IdleUntil(Now() + 500);
    // The 2000 ms voice from entry 0 is still within its length about half a second later, so
    // moving to a line without a voice leaves it playing.
    EXPECT_EQ(job->GetCurrent(), 1);
    EXPECT_FALSE(job->GetPlayButton()->IsEnabled());
    EXPECT_TRUE(job->GetVoiceMng()->IsPlaying()) << "a line without a voice leaves the voice playing";
    job->Detach();
    // The voice stops one frame after Detach, not during the Detach call itself.
    app->FrameStep();
    EXPECT_FALSE(job->GetVoiceMng()->IsPlaying()) << "leaving stops it";
}

TEST_F(HistoryList, AnEmptyBacklogReadsNoLineAndStillCloses) {
    ref_ptr<IGCDBNode> info = Backlog(0);
    Open(info.Get());
    for (int vk : {kUp, kDown})
        Press(Now() + 20, vk, 30);
    // The 600 ms of idle time after Up and Down lets any fill or scroll run, and nothing moves
    // from 0.
    IdleUntil(Now() + 600);
    EXPECT_EQ(job->GetCurrent(), 0);
    EXPECT_EQ(job->GetFilledCount(), 0);
    EXPECT_FALSE(job->GetPlayButton()->IsEnabled());
    Press(Now() + 20, kEscape, 30);
    IdleUntil(Now() + 100);
    EXPECT_TRUE(job->IsExit());
}

// The director's screen: with screen replay the first line shown is redrawn, a line whose
// page differs is redrawn, one that matches the last redrawn page is not; the windows come back.
TEST_F(HistoryList, TheDirectorsScreenRedrawsTheStageOnlyForChangedPages) {
    ReplayBackgrounds();
    ref_ptr<IGCDBNode> info = Backlog(3);
    // Entry 0 is on background 1, and entries 1 and 2 are both on background 2. Only the first two
    // should therefore redraw the stage.
    for (auto [entry, bg] : {std::pair{0, 1}, {1, 2}, {2, 2}})
        info->CreateLong(("history/" + std::to_string(entry) + "/plane/bg/no").c_str())->SetValue(bg);

    std::vector<GearSprite*> shown;  // each background sprite the stage showed, in order
    RecordBackgrounds(&shown);
    bool windowHidden = false;
    // The new handler wraps the recorder, so backgrounds are still collected while windowHidden
    // records whether the text window was hidden on any frame.
    auto record = script->onFrame;
    script->onFrame = [&] {
        record();
        windowHidden = windowHidden || !text->IsVisible();
    };
    // The presses are scheduled before ShowHistory is called, because ShowHistory runs frames
    // itself and returns only after Escape closes the list.
    const uint32_t t = Now();
    Press(t + 1500, kUp, 30);   // to a page on another background
    Press(t + 3000, kUp, 30);   // to a page equal to the last one redrawn
    Press(t + 4500, kEscape, 30);
    EXPECT_EQ(director->GearScDirector::ShowHistory(info.Get(), 0), S_OK);
    // The handler captures locals by reference, so it is cleared before they go out of scope.
    script->onFrame = nullptr;
    EXPECT_GT(Now(), t + 4500);
    EXPECT_EQ(shown.size(), 2u) << "entry 0, then entry 1; entry 2 matched it";
    EXPECT_EQ(director->Content("bg"), nullptr) << "the current page (no background) is shown again";
    EXPECT_TRUE(windowHidden);
    EXPECT_TRUE(text->IsVisible());
}

TEST_F(HistoryList, TheDirectorsScreenOpensAndClosesOnAnEmptyBacklog) {
    // Screen replay is switched on with an empty backlog. The Escape at 1200 ms must still close
    // the screen and bring the text window back.
    UserString("control/screen_replay", "enable");
    ref_ptr<IGCDBNode> info = Backlog(0);
    Press(Now() + 1200, kEscape, 30);
    EXPECT_EQ(director->GearScDirector::ShowHistory(info.Get(), 0), S_OK);
    EXPECT_TRUE(text->IsVisible());
}

}  // namespace
}  // namespace director_test
