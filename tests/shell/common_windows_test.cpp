// The message box and the yes/no question on the sample pictures and the virtual clock:
// closing by time and by input, requests run while the box waits (none over a question),
// the frames, and the question's answers by keys and buttons.
#include "engine/scenario/sc_player.h"
#include "game/shell/common_windows.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

int requestsRun = 0;
GEAR_SC_SEQ_RESULT CountRequest(const char*, const char*, IGScPlayer*) {
    ++requestsRun;
    return GEAR_SC_SEQ_DONE;
}

class CommonWindows : public WindowTest {
protected:
    AvgCommonMsgBox* Box() { return FindWindow<AvgCommonMsgBox>(app_->GetRootJob()); }
    AvgCommonYesNo* Question() { return FindWindow<AvgCommonYesNo>(app_->GetRootJob()); }
    // Milliseconds a box with a 3000 ms time-out stays, with the action at ms.
    uint32_t ShowBox(uint32_t ms, std::function<void()> action) {
        if (action) At(ms, std::move(action));
        const uint32_t start = Now();
        AvgCommonMsgBox::Show(Sjis("ロードに失敗しました。").c_str(), 0, 3000, 300);
        return Now() - start;
    }
    // The answer to a question that the action answers at ms.
    bool Ask(uint32_t ms, std::function<void()> action) {
        At(ms, std::move(action));
        return AvgCommonYesNo::Ask(Sjis("よろしいですか？").c_str(), 0, 100000, nullptr);
    }
    POINT Middle(GearBasicButton* button) {
        const float* at = button->GetPosition();
        const float* window = Question()->GetPosition();
        return POINT{static_cast<int>(window[0] + at[0]) + button->GetSize()[0] / 2,
                     static_cast<int>(window[1] + at[1]) + button->GetSize()[1] / 2};
    }
};

TEST_F(CommonWindows, AMessageBoxClosesThreeSecondsAfterItOpenedOrAtAnyKeyOrClick) {
    // 300 ms open, 3000 ms shown, 200 ms close.
    const uint32_t alone = ShowBox(0, nullptr);
    EXPECT_GE(alone, 3500u);
    EXPECT_LE(alone, 3560u);
    Frame();
    EXPECT_EQ(Box(), nullptr) << "the root job let the box go";
    const struct {
        const char* what;
        std::function<void()> input;
    } cases[] = {
        {"a key", [this] { Tap(plat::vk::kSpace); }},
        {"a left click", [this] { Click(100, 500); }},
        {"a right click", [this] { Click(400, 260, 1); }},
    };
    for (const auto& c : cases) {
        const uint32_t shown = ShowBox(1000, c.input);
        EXPECT_GE(shown, 1200u) << c.what;
        EXPECT_LE(shown, 1260u) << c.what;
    }
}

TEST_F(CommonWindows, AMessageBoxRunsPostedRequestsWhileItWaits) {
    // Requests run only inside a game run: the box is shown at its first page.
    uint32_t shown = 0;
    const char* pendingAfter = "";
    director_->actions[1] = [&] {
        ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback(CountRequest));
        Player()->RegisterRequest("count", callback.Get());
        requestsRun = 0;
        shown = ShowBox(1000, [this] { Player()->PostRequest("count", nullptr); });
        pendingAfter = Player()->GetPendingRequest();
        director_->player->Exit("end");
    };
    app_->RunGame(nullptr);
    EXPECT_EQ(requestsRun, 1);
    EXPECT_EQ(pendingAfter, nullptr);
    EXPECT_GE(shown, 3500u) << "a request is no input: the box waited its time";
}

// Over a question the run waits for its answer: a box shown there (the about box over the
// bar's or the hero-name question) ran what was posted meanwhile, and the backlog opened
// under the question. What waits is the question owner's to keep or drop.
TEST_F(CommonWindows, AMessageBoxOverAQuestionRunsNoPostedRequest) {
    int runUnder = -1;
    std::string pendingUnder;
    director_->actions[1] = [&] {
        ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback(CountRequest));
        Player()->RegisterRequest("count", callback.Get());
        requestsRun = 0;
        At(400, [&] {
            Player()->PostRequest("count", nullptr);
            ShowBox(0, nullptr);
            runUnder = requestsRun;
            const char* pending = Player()->GetPendingRequest();
            pendingUnder = pending ? pending : "";
            Question()->NoButton()->SetOn(true);
        });
        AvgCommonYesNo::Ask(Sjis("よろしいですか？").c_str(), 0, 100000, nullptr);
        Player()->ClearPendingRequest();
        director_->player->Exit("end");
    };
    app_->RunGame(nullptr);
    EXPECT_EQ(runUnder, 0);
    EXPECT_EQ(pendingUnder, "count");
}

TEST_F(CommonWindows, AMessageBoxFramesShortTextsSmallAndWrapsLongOnesAt700) {
    // cmn_window: 120 x 90 with a 72 x 46 text area and a 60 x 30 stretch area, so its
    // fixed border is 60 x 60 and only a text under 12 x 16 (with its margins) is smaller;
    // cmn_window2: 80 x 60 with a 48 x 32 text area.
    const struct {
        const char* text;
        const char* frame;
    } cases[] = {
        {"", "pic/parts/common/cmn_window2.pgx"},
        {"ロードに失敗しました。\nファイルが壊れている可能性があります", "pic/parts/common/cmn_window.pgx"},
    };
    for (const auto& c : cases) {
        ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox());
        box->SetText(Sjis(c.text).c_str());
        box->SetButtons(0);
        EXPECT_EQ(box->FrameName(), c.frame) << c.text;
        const int* text = box->TextSprite()->GetSize();
        const bool small = std::string(c.frame).find("window2") != std::string::npos;
        EXPECT_EQ(box->GetSize()[0], text[0] + (small ? 80 - 48 : 120 - 72)) << c.text;
        EXPECT_EQ(box->GetSize()[1], text[1] + (small ? 60 - 32 : 90 - 46)) << c.text;
    }
    std::string longText;
    for (int i = 0; i < 8; ++i) longText += "長い長い一行の知らせです。";
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox());
    box->SetText(Sjis(longText).c_str());
    box->SetButtons(0);
    EXPECT_EQ(box->TextSprite()->GetSize()[0], 700);
    EXPECT_GT(box->TextSprite()->GetSize()[1], 40) << "it wrapped";
    EXPECT_EQ(box->GetSize()[0], 700 + 120 - 72);
}

TEST_F(CommonWindows, TheQuestionAnswersNoToEscapeTheRightButtonAndEnterOnNoYesToAClickOnYes) {
    const struct {
        const char* what;
        uint32_t at;
        std::function<void()> input;
        bool yes;
    } cases[] = {
        {"Escape", 400, [this] { Tap(plat::vk::kEscape); }, false},
        {"right click", 400, [this] { Click(10, 400, 1); }, false},
        {"Enter on the focused no", 400, [this] { Tap(plat::vk::kReturn); }, false},
        {"click on yes", 400, [this] { Click(Middle(Question()->YesButton()).x, Middle(Question()->YesButton()).y); },
         true},
        {"Enter while opening", 150, [this] { Tap(plat::vk::kReturn); }, false},
        {"both buttons on", 400,
         [this] {
             Question()->YesButton()->SetOn(true);
             Question()->NoButton()->SetOn(true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t start = Now();
        EXPECT_EQ(Ask(c.at, c.input), c.yes) << c.what;
        // It closes: 200 ms still, then a 400 ms fade.
        EXPECT_GE(Now() - start, std::max<uint32_t>(c.at, 300) + 600) << c.what;
        Frame();
        EXPECT_EQ(Question(), nullptr) << c.what;
    }
}

TEST_F(CommonWindows, TheQuestionGivesNoTheFocusWhileOpeningAndTakesNoInputOnceAnswered) {
    bool noFocused = false, blocked = false, yesStayedOff = true;
    At(100, [&] { noFocused = Question()->NoButton()->IsFocused(); });
    At(500, [&] { Question()->NoButton()->SetOn(true); });
    At(560, [&] {
        blocked = Question()->IsBlocked();
        Click(Middle(Question()->YesButton()).x, Middle(Question()->YesButton()).y);
    });
    At(620, [&] { yesStayedOff = !Question()->YesButton()->IsOn(); });
    EXPECT_FALSE(AvgCommonYesNo::Ask(Sjis("よろしいですか？").c_str(), 0, 100000, nullptr));
    EXPECT_TRUE(noFocused);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(yesStayedOff);
}

TEST_F(CommonWindows, ALongQuestionWidensTheFrameAndTheButtonsKeepToItsRightEdge) {
    // cmn_window_yesno: 300 x 170, "%text" 252 x 70 at (24, 22), "%yes" (40, 118), "%no" (160, 118).
    const struct {
        const char* text;
        bool wide;
    } cases[] = {{"よろしいですか？", false}, {"現在のゲームを中断して新たにゲームを開始します。よろしいですか？", true}};
    for (const auto& c : cases) {
        int width = 0, height = 0;
        POINT yes{}, no{}, at{};
        At(400, [&] {
            AvgCommonYesNo* q = Question();
            width = q->GetSize()[0], height = q->GetSize()[1];
            yes = POINT{static_cast<int>(q->YesButton()->GetPosition()[0]), static_cast<int>(q->YesButton()->GetPosition()[1])};
            no = POINT{static_cast<int>(q->NoButton()->GetPosition()[0]), static_cast<int>(q->NoButton()->GetPosition()[1])};
            at = POINT{static_cast<int>(q->GetPosition()[0]), static_cast<int>(q->GetPosition()[1])};
            q->NoButton()->SetOn(true);
        });
        AvgCommonYesNo::Ask(Sjis(c.text).c_str(), 0, 100000, nullptr);
        if (c.wide) EXPECT_GT(width, 300) << c.text;
        else EXPECT_EQ(width, 300) << c.text;
        EXPECT_EQ(yes.x, 40 + width - 300) << c.text;
        EXPECT_EQ(no.x, 160 + width - 300) << c.text;
        EXPECT_EQ(yes.y, 118 + height - 170) << c.text;
        EXPECT_EQ(no.y, yes.y) << c.text;
        EXPECT_EQ(at.x, (800 - width) / 2) << c.text;
        EXPECT_EQ(at.y, (600 - height) / 2) << c.text;
    }
}

}  // namespace
}  // namespace shelltest
