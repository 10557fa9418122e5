// The hero-name question on the sample pictures: its size and button places, the
// answer of each button, no input after the answer, and the name entry made with it.
#include "game/screens/game_screens.h"
#include "game/screens/name_query_window.h"
#include "engine/font/font_maker.h"
#include "game/shell/director_parts.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_director.h"
#include "game/shell/game_menubar.h"
#include "game/shell/window_parts.h"
#include "tests/shell/window_fixture.h"

namespace shelltest {
namespace {

class NameQuery : public WindowTest {
protected:
    NameEntryQueryWindow* Window() { return FindWindow<NameEntryQueryWindow>(app_->GetRootJob()); }
    POINT Middle(int k) {
        GearBasicButton* button = Window()->Button(k);
        const float* at = button->GetPosition();
        const float* window = Window()->GetPosition();
        return POINT{static_cast<int>(window[0] + at[0]) + button->GetSize()[0] / 2,
                     static_cast<int>(window[1] + at[1]) + button->GetSize()[1] / 2};
    }
};

TEST_F(NameQuery, EachButtonAnswersItsIndexAndTheWindowThenTakesNoInput) {
    for (int k = 0; k < 3; ++k) {
        int later = -1;
        At(400, [&, k] { Click(Middle(k).x, Middle(k).y); });
        // A second button pressed after the answer changes nothing.
        At(500, [&, k] {
            const int other = (k + 1) % 3;
            Click(Middle(other).x + 3, Middle(other).y);
        });
        At(560, [&, k] { later = Window()->Button((k + 1) % 3)->IsOn(); });
        const uint32_t start = Now();
        EXPECT_EQ(NameEntryQueryWindow::Ask(Sjis("主人公の名前は「太郎」です。").c_str(), 100000, nullptr), k);
        EXPECT_EQ(later, 0) << k;
        // 300 ms open, then 600 ms close after the answer.
        EXPECT_GE(Now() - start, 400u + 600u) << k;
        EXPECT_LE(Now() - start, 400u + 600u + 60u) << k;
        Frame();
        EXPECT_EQ(Window(), nullptr) << k;
    }
}

TEST_F(NameQuery, TheWindowIsFortyPixelsTallerAndWidensForALongTextWithTheButtonsAtItsRightEdge) {
    // cmn_window_yesno: 300 x 170, "%text" 252 x 70 at (24, 22), "%yes" (40, 118), "%no" (160, 118).
    const struct {
        const char* text;
        bool wide;
    } cases[] = {{"名前", false},
                 {"主人公の名前は「とても長い名前の主人公」です。この名前で始めますか？", true}};
    for (const auto& c : cases) {
        int width = 0, height = 0;
        POINT place[3] = {}, at{};
        At(400, [&] {
            NameEntryQueryWindow* w = Window();
            width = w->GetSize()[0], height = w->GetSize()[1];
            for (int k = 0; k < 3; ++k)
                place[k] = POINT{static_cast<int>(w->Button(k)->GetPosition()[0]),
                                 static_cast<int>(w->Button(k)->GetPosition()[1])};
            at = POINT{static_cast<int>(w->GetPosition()[0]), static_cast<int>(w->GetPosition()[1])};
            w->Button(0)->SetOn(true);
        });
        NameEntryQueryWindow::Ask(Sjis(c.text).c_str(), 100000, nullptr);
        if (c.wide) EXPECT_GT(width, 300) << c.text;
        else EXPECT_EQ(width, 300) << c.text;
        const int dx = width - 300, dy = height - 170;
        // The same text framed without the extra row.
        GearTextFontSet fonts = AvgCommonFontSet();
        fonts.secondStyle = GUID_GearFontStyleDefault;
        const QuestionFrame plain = BuildQuestionFrame("pic/parts/common/cmn_window_yesno.pgx", Sjis(c.text), fonts, 0);
        EXPECT_EQ(height, plain.height + 40) << c.text;
        EXPECT_EQ(width, plain.width) << c.text;
        EXPECT_EQ(place[0].x, 160 + dx) << c.text;
        EXPECT_EQ(place[0].y, 118 + dy) << c.text;
        EXPECT_EQ(place[1].x, 40 + dx) << c.text;
        EXPECT_EQ(place[1].y, 118 + dy - 40) << c.text;
        EXPECT_EQ(place[2].x, 160 + dx) << c.text;
        EXPECT_EQ(place[2].y, 118 + dy - 40) << c.text;
        EXPECT_EQ(at.x, (800 - width) / 2) << c.text;
        EXPECT_EQ(at.y, (600 - height) / 2) << c.text;
    }
}

TEST_F(NameQuery, AGivenPositionPlacesTheWindowAndTheGamesNameEntryAsksWithIt) {
    const int position[2] = {30, 40};
    POINT at{};
    At(400, [&] {
        at = POINT{static_cast<int>(Window()->GetPosition()[0]), static_cast<int>(Window()->GetPosition()[1])};
        Window()->Button(2)->SetOn(true);
    });
    EXPECT_EQ(NameEntryQueryWindow::Ask(Sjis("名前").c_str(), 100000, position), 2);
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);

    std::unique_ptr<AvgNameEntry> entry = AvgGameScreens().nameEntry();
    ASSERT_NE(entry, nullptr);
    At(400, [&] { Window()->Button(1)->SetOn(true); });
    EXPECT_EQ(entry->Ask(Sjis("名前").c_str()), 1);
}

// The question over a page of the game's director, whose keys post requests as they do at
// a page, asked by the hero-name command with the game's own question.
class NameQueryOverAPage : public NameQuery {
protected:
    void SetUp() override {
        NameQuery::SetUp();
        if (HasFatalFailure()) return;
        app_->Screens().nameEntry = [] { return AvgMakeNameEntry(); };
        run_ = std::make_unique<AvgGameRunDirector>();
        ASSERT_EQ(run_->Start(), S_OK);
        ASSERT_EQ(run_->Director()->Begin(Player()), S_OK);
    }
    void TearDown() override {
        if (run_) {
            run_->Director()->End();
            run_->Stop();
        }
        NameQuery::TearDown();
    }
    std::unique_ptr<AvgGameRunDirector> run_;
};

// Keys pressed at the question are its own: the requests the page posts for them (Escape
// the system menu, Space the window hide, P auto play) act not after it, nor what the key
// that answers it posts. A choice on the bar made meanwhile waits for the run, which takes
// it after the question: it was dropped with the keys' requests, and then also when a key
// came after it, whose request had taken its place.
TEST_F(NameQueryOverAPage, OnlyWhatTheBarPostedAtTheQuestionWaitsAfterIt) {
    const auto bar = [] { GetGameMenubar()->OnMenuAutoPlay(0, nullptr); };
    const struct {
        const char* what;
        std::function<void()> atQuestion;
        bool answerWithSpace;  // the answering click comes with Space, which hides the window
        const char* waiting;
    } cases[] = {
        {"Escape", [this] { Tap(plat::vk::kEscape); }, false, ""},
        {"Space", [this] { Tap(plat::vk::kSpace); }, false, ""},
        {"P", [this] { Tap('P'); }, false, ""},
        {"nothing, Space with the answer", nullptr, true, ""},
        {"the bar's auto play", bar, false, "autoplay"},
        {"Escape, then the bar's auto play",
         [this, bar] {
             Tap(plat::vk::kEscape);
             At(50, bar);
         },
         false, "autoplay"},
        {"the bar's auto play, then Escape",
         [this, bar] {
             bar();
             At(50, [this] { Tap(plat::vk::kEscape); });
         },
         false, "autoplay"},
        {"the bar's history, Space with the answer", [] { GetGameMenubar()->OnMenuHistory(0, nullptr); }, true,
         "history"},
    };
    for (const auto& c : cases) {
        if (c.atQuestion) At(400, c.atQuestion);
        At(500, [&] {
            if (c.answerWithSpace) Tap(plat::vk::kSpace);
            Click(Middle(0).x, Middle(0).y);
        });
        AvgRunNameEntry(Player());
        const char* pending = Player()->GetPendingRequest();
        EXPECT_STREQ(pending ? pending : "", c.waiting) << c.what;
        Player()->ClearPendingRequest();
        Frame();
    }
}

// The bar's choice that a key's request had replaced runs as it was chosen: a quick save to
// the slot picked, once the run takes it after the question.
TEST_F(NameQueryOverAPage, TheBarsChoiceRunsAfterTheQuestionWithItsParameter) {
    std::string ran;
    ref_ptr<IGScRequestCallback> record(
        new GearScRequestCallback([&ran](const char* name, const char* parameter, IGScPlayer*) -> GEAR_SC_SEQ_RESULT {
            ran += std::string(name) + "(" + parameter + ") ";
            return GEAR_SC_SEQ_DONE;
        }));
    director_->actions[1] = [&] {
        Player()->RegisterRequest("qsave", record.Get());
        At(400, [] { GetGameMenubar()->OnMenuQuickSave(3, nullptr); });
        At(450, [this] { Tap(plat::vk::kEscape); });
        At(500, [this] { Click(Middle(0).x, Middle(0).y); });
        AvgRunNameEntry(Player());
        director_->player->Exit("end");
    };
    app_->RunGame(nullptr);
    EXPECT_EQ(ran, "qsave(3) ");
}

}  // namespace
}  // namespace shelltest
