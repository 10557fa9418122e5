// The live preview in a running application on the headless backend: messages scripted
// into the preview inbox on the virtual clock, the rows they carry run with a recording
// director, and the keys that end it.
#include <algorithm>
#include <functional>

#include "engine/scenario/sc_preview_message.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "app_probe.h"
#include "recording_director.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

class LivePreview : public ScenarioTest {
protected:
    void SetUp() override {
        previous_ = plat::SetCurrentPlatform(&platform_);
        ScenarioTest::SetUp();
        WriteFile(root_ / "scenario/_project.csv", Sjis("%filename%\r\nmain\r\n"));
        WriteFile(root_ / "scenario/main.csv",
                  Sjis("%line%,%seq%,%bg%,%music%,%st0_name%,%st1_name%,%text%\r\n"
                       "1,@scene,,,,,\r\n"
                       "2,,3,\"5,-300\",\"alice,uniform\",,一\r\n"
                       "3,,,,,\"bob,suit\",二\r\n"
                       "4,*sub,7,,,,\r\n"
                       "5,,,9,\"alice,casual\",,三\r\n"
                       "6,,,,,,四\r\n"
                       "7,,,,,,五"));
        app_ = ref_ptr<TestApp>(new TestApp());
        GearAppInfo info;
        info.appName = "test";
        app_->SetAppInfo(&info, nullptr);
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        probe_ = ref_ptr<Probe>(new Probe(platform_));
    }
    void TearDown() override {
        probe_.Release();
        app_.Release();
        ScenarioTest::TearDown();
        plat::SetCurrentPlatform(previous_);
    }

    // Runs the application with the preview as its body (after first, when given); what
    // RunLivePreview answered.
    HRESULT Run(const std::function<void()>& first = {}) {
        HRESULT result = 1;  // neither answer: the preview never returned
        app_->body = [&] {
            if (first) first();
            EXPECT_EQ(player_->Initialize(system_.Get(), true), S_OK);
            app_->GetRootJob()->AddChild(probe_.Get(), 5);
            result = player_->RunLivePreview(director_.Get());
            EXPECT_EQ(player_->GetDirector(), nullptr);
            app_->RequestQuit(0);
        };
        EXPECT_EQ(app_->Run(), 0);
        return result;
    }
    uint32_t Now() { return clock_.clock().NowMs(); }

    plat::ScopedVirtualClock clock_{5000};
    plat::HeadlessPlatform platform_;
    plat::Platform* previous_ = nullptr;
    ref_ptr<TestApp> app_;
    ref_ptr<IGCDBNode> system_;
    ref_ptr<RecordingDirector> director_;
    ref_ptr<Probe> probe_;
};

TEST_F(LivePreview, RunsSentRowsAndStartsFilesAtARowUntilBadDataEndsIt) {
    const std::string end = std::string(kScPreviewBegin) + kScPreviewEnd;
    platform_.ScriptPreviewMessage(5100, ScPreviewFromMessage("MAIN", 7));
    platform_.ScriptPreviewMessage(5300, ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,送った行\r\n")));
    platform_.ScriptPreviewMessage(5500, "noise without sentinels");
    platform_.ScriptPreviewMessage(5700, std::string(kScPreviewBegin) + "\r\nexec_this\r\n" + kScPreviewEnd);
    platform_.ScriptPreviewMessage(5900, ScPreviewFromMessage("ghost", 2));
    platform_.ScriptPreviewMessage(6100, ScPreviewFromMessage("main", 1));
    platform_.ScriptPreviewMessage(6300, ScPreviewFromMessage("main", 9));
    platform_.ScriptPreviewMessage(6500, std::string(kScPreviewBegin) + "\r\nexec_other\r\n" + kScPreviewEnd);
    platform_.ScriptPreviewMessage(6700, end);
    EXPECT_EQ(Run(), S_OK);
    EXPECT_GE(Now(), 6700u);

    // Row 7 of the spreadsheet is "四": the page shown first carries the nearest
    // background, music and costumes from the rows above, up to the scene's label and
    // past the sub label's row; then the rows run from there.
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"", "四", "五", "送った行"}));
    IGCDBNode* rebuilt = director_->pages[0].Get();
    EXPECT_EQ(RecordingDirector::Long(rebuilt, "plane/bg/no"), 3);
    EXPECT_EQ(RecordingDirector::Long(rebuilt, "plane/bg/plane_info/alpha"), 255);
    EXPECT_EQ(RecordingDirector::Long(rebuilt, "music/no"), 9);
    EXPECT_EQ(RecordingDirector::Long(rebuilt, "music/volume"), 0);
    EXPECT_EQ(RecordingDirector::Text(rebuilt, "cloth_info/alice"), "casual");
    EXPECT_EQ(RecordingDirector::Text(rebuilt, "cloth_info/bob"), "suit");
    EXPECT_EQ(std::count(director_->events.begin(), director_->events.end(), "begin"), 2);
    EXPECT_EQ(std::count(director_->events.begin(), director_->events.end(), "end"), 2);

    // Every failure in its box; the last one ends the preview.
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"コマンドエラー(0)", "開始位置が見つかりません (ghost, 2行目)",
                                        "開始位置が見つかりません (main, 1行目)", "開始位置が見つかりません (main, 9行目)",
                                        "異常コマンド", "異常データ"}));
    // While it ran the window was titled for the sender and raised for each run; now it
    // is as before, the inbox is closed and the project's own files are back.
    EXPECT_TRUE(probe_->titles.count("GearScenarioTest"));
    EXPECT_GT(probe_->topMostFrames, 0);
    auto* window = static_cast<plat::HeadlessWindow*>(app_->GetWindow() ? app_->GetWindow()->GetHWND() : nullptr);
    if (window) {
        EXPECT_EQ(window->GetTitle(), "test");
        EXPECT_FALSE(window->topMost());
        EXPECT_EQ(window->raises, 2);
    }
    EXPECT_EQ(platform_.previewName, "GearScenarioTest");
    EXPECT_EQ(platform_.previewOpens, 1);
    EXPECT_FALSE(platform_.previewOpen);
    ASSERT_EQ(player_->Files().size(), 1u);
    EXPECT_EQ(player_->Files().begin()->second->name, "main");
    EXPECT_TRUE(player_->IsStopped());
}

TEST_F(LivePreview, BackspaceEndsThePreviewAndEscapeEndsTheProgram) {
    probe_->presses = {{8, 6000}};
    EXPECT_EQ(Run(), S_OK);
    EXPECT_GE(Now(), 6000u);
    EXPECT_LT(Now(), 6200u);
    EXPECT_FALSE(platform_.previewOpen);

    // Escape ends the preview as Backspace does, then asks the application to quit.
    app_ = ref_ptr<TestApp>(new TestApp());
    app_->SetAppInfo(nullptr, nullptr);
    probe_ = ref_ptr<Probe>(new Probe(platform_));
    bool returned = false;
    app_->body = [&] {
        probe_->presses = {{27, Now() + 500}};  // past the input's start-up guard
        app_->GetRootJob()->AddChild(probe_.Get(), 5);
        player_->RunLivePreview(director_.Get());
        returned = true;
    };
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_FALSE(returned);
    EXPECT_FALSE(platform_.previewOpen);
    EXPECT_EQ(player_->Files().size(), 1u);  // the project's own files again
    EXPECT_TRUE(TakeBoxes().empty());
}

// A box that runs its own loop for a second of the clock, as the window's boxes do, and
// lets the platform dispatch messages and timers meanwhile.
class LoopingBoxes final : public plat::MessageSink {
public:
    plat::MessageBoxResult Show(const plat::MessageBoxRequest& request) override {
        texts.push_back(Utf8(request.text));
        const uint32_t end = plat::CurrentClock().NowMs() + 1000;
        while (!plat::TimeReached(plat::CurrentClock().NowMs(), end)) plat::WaitUntil(plat::CurrentClock().NowMs() + 16);
        return plat::MessageBoxResult::Ok;
    }
    std::vector<std::string> texts;
};

TEST_F(LivePreview, SendersWhileABoxIsOpenAreToldItIsBusyAtOnce) {
    const std::string during = ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,箱の間\r\n"));
    const std::string after = ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,箱の後\r\n"));
    platform_.ScriptPreviewMessage(5100, std::string(kScPreviewBegin) + "\r\nexec_other\r\n" + kScPreviewEnd);
    platform_.ScriptPreviewMessage(5500, during);
    platform_.ScriptPreviewMessage(6500, after);
    platform_.ScriptPreviewMessage(6700, std::string(kScPreviewBegin) + kScPreviewEnd);
    LoopingBoxes boxes;
    plat::MessageSink* previous = nullptr;
    EXPECT_EQ(Run([&] { previous = plat::SetMessageSink(&boxes); }), S_OK);
    plat::SetMessageSink(previous);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"異常コマンド", "異常データ"}));
    // The one sent while the first box was open was answered busy, not kept for later.
    EXPECT_EQ(platform_.previewBusyAnswered, std::vector<std::string>{during});
    EXPECT_EQ(director_->PageTexts(), std::vector<std::string>{"箱の後"});
}

TEST_F(LivePreview, AnInboxThatCannotOpenSaysWhy) {
    platform_.previewAvailable = false;
    platform_.previewUnavailableWhy = Sjis("フォルダが他人のものです");
    probe_->presses = {{8, 6000}};
    EXPECT_EQ(Run(), S_OK);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"プレビューの受け口を開けませんでした\nフォルダが他人のものです"});
}

TEST_F(LivePreview, AMessageReplacesTheWaitingOneAndEndsTheRunningScenario) {
    const std::string first = ScPreviewFromMessage("main", 2);
    EXPECT_TRUE(player_->OnPreviewMessage(first));
    EXPECT_EQ(player_->PreviewInbox(), first);
    EXPECT_STREQ(player_->GetPendingRequest(), "quit");
    player_->ClearPendingRequest();
    EXPECT_FALSE(player_->OnPreviewMessage(" " + ScPreviewFromMessage("main", 3)));
    EXPECT_EQ(player_->PreviewInbox(), first);
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    const std::string second = ScPreviewRowsMessage("%line%,%seq%\r\n");
    EXPECT_TRUE(player_->OnPreviewMessage(second + std::string("\0junk", 5)));
    EXPECT_EQ(player_->PreviewInbox(), second);
    // Outside a running application there is nothing to wait with.
    EXPECT_EQ(player_->RunLivePreview(director_.Get()), E_FAIL);
}

}  // namespace
}  // namespace sctest
