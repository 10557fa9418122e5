// Macro effects through the real player and director: a macro that shows a page of its
// own, one that calls itself, one that counts while the game asks for something, and one
// that loops until the game ends it.
#include "director_fixture.h"
#include "engine/scenario/sc_limits.h"
#include "platform/message_box.h"

namespace director_test::macro_effect_test {
namespace {

constexpr int kEnter = 13;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

class DirectorMacroEffect : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        Picture("red.png", 800, 600, 0xFF000000 | kRed);
        Picture("blue.png", 800, 600, 0xFF000000 | kBlue);
        TableString("bg/1/filename", "red.png");
        TableString("bg/2/filename", "blue.png");
    }
    std::vector<std::string> PageTexts() {
        std::vector<std::string> texts;
        for (const PageRecord& page : director->pages) texts.push_back(page.text);
        return texts;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : boxes.sink().shown) texts.push_back(plat::Cp932ToUtf8(box.text));
        return texts;
    }

    plat::ScopedRecordingSink boxes;
};

// The macro's page is shown in the middle of the page that ran it; that page then comes
// back over the macro's picture, and the text window shows its text again.
TEST_F(DirectorMacroEffect, AMacroShowsItsPageAndThePageThatRanItComesBack) {
    uint32_t shownUnderOne = 0;
    script->onFrame = [&] {
        if (Now() >= 4300 && Now() < 4400) shownUnderOne = Shown(10, 10);
    };
    for (uint32_t at : {1500u, 3000u, 4500u, 6000u}) Press(at, kEnter);
    Run("%line%,%seq%,%effect%,%bg%,%text%\n"
        "1,@start,,,\n"
        "2,,,1,零。\n"
        "3,,<macro label=mac>,,一。\n"
        "4,,,,二。\n"
        "10,&mac,,,\n"
        "11,,,2,マクロ。\n");
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"零。", "一。", "マクロ。", "二。"}));
    EXPECT_EQ(text->texts, (std::vector<std::string>{"零。", "マクロ。", "一。", "二。"}));
    EXPECT_EQ(shownUnderOne, kRed) << "the page after the macro is compared with the macro's page";
    EXPECT_TRUE(Boxes().empty());
}

// A macro whose page runs the same macro: the nesting is refused once, the nested runs
// unwind, and the game goes on with the page that started them and the next one.
TEST_F(DirectorMacroEffect, AMacroThatCallsItselfStopsAtTheDepthBoxAndTheGameGoesOn) {
    Press(1500, kEnter);
    Press(3000, kEnter);
    Run("%line%,%seq%,%effect%,%bg%,%text%\n"
        "1,@start,,,\n"
        "2,,<macro label=mac>,1,一。\n"
        "3,,,,二。\n"
        "10,&mac,,,\n"
        "11,,<macro label=mac>,2,マクロ。\n");
    const std::vector<std::string> texts = PageTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "マクロ。"), 31);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "一。");
    EXPECT_EQ(texts.back(), "二。");
    EXPECT_EQ(text->texts, (std::vector<std::string>{"一。", "二。"}));
    const std::vector<std::string> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("macro:呼び出しが深すぎます(mac)"), std::string::npos) << shown[0];
    EXPECT_EQ(Shown(10, 10), kRed);
}

// A macro that counts far past a frame's rows: the backlog or auto-play asked for during
// the count waits for the page that ran the macro, so the count ends where the macro says
// and the story takes the branch that follows from it.
TEST_F(DirectorMacroEffect, ARequestWaitsForTheMacroToEnd) {
    const struct {
        const char* request;
        int histories;
    } cases[] = {{"history", 1}, {"autoplay", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        director->pages.clear();
        director->histories = 0;
        player->DefineFlag("x", true, 0, true);
        int32_t postedAt = -1, takenAt = -1;
        script->onFrame = [&] {
            const int32_t x = player->GetFlag("x");
            if (postedAt < 0 && x > 0) {
                player->PostRequest(c.request, nullptr);
                postedAt = x;
            }
            if (takenAt < 0 && postedAt >= 0 && !player->GetPendingRequest()) takenAt = x;
        };
        const uint32_t start = Now();
        for (uint32_t at : {2500u, 3500u, 4500u}) Press(start + at, kEnter);
        Run("%line%,%seq%,%effect%,%bg%,%text%\n"
            "1,@start,,,\n"
            "2,,<macro label=count>,1,一。\n"
            "3,\"$cmp x,==,12000\",,,\n"
            "4,$true,,,\n"
            "↓,$go right,,,\n"
            "5,,,,違う。\n"
            "6,@right,,,\n"
            "7,,,,正しい。\n"
            "10,&count,,,\n"
            "11,*again,,,\n"
            "12,\"$fadd x,1\",,,\n"
            "13,\"$cmp x,<,12000\",,,\n"
            "14,$true,,,\n"
            "↓,$go again,,,\n");
        script->onFrame = nullptr;
        EXPECT_GT(postedAt, 0);
        EXPECT_LT(postedAt, 12000) << "posted during the count";
        EXPECT_EQ(takenAt, 12000) << "taken once the macro had ended";
        EXPECT_EQ(player->GetFlag("x"), 12000);
        EXPECT_EQ(PageTexts(), (std::vector<std::string>{"一。", "正しい。"}));
        EXPECT_EQ(director->histories, c.histories);
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        IdleUntil(start + 5000);
        player->ClearFiles();
    }
}

// A macro that never ends. The quit request (what the live preview posts for its next rows
// and its keys) ends the macro's run, and the page that ran it takes the request in its own
// wait. Any other request waits for that page, so the loop goes on: the application's quit
// (the window closed, the game's own ゲーム終了) is then the way out.
TEST_F(DirectorMacroEffect, OnlyWhatEndsTheRunEndsAMacroThatLoopsForever) {
    const struct {
        const char* request;
        bool endsTheMacro;
    } cases[] = {{"quit", true}, {"history", false}};  // the waiting one last: it quits the application
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        director->pages.clear();
        director->histories = 0;
        player->DefineFlag("n", true, 0, true);
        const uint32_t start = Now();
        bool posted = false, quitAsked = false, quitUnwound = false;
        int32_t loopsAtPost = 0, loopsAtQuit = 0;
        script->onFrame = [&] {
            if (!posted && Now() >= start + 300) {
                player->PostRequest(c.request, nullptr);
                posted = true;
                loopsAtPost = player->GetFlag("n");
            }
            if (Now() >= start + 700 && !quitAsked) {
                quitAsked = true;
                loopsAtQuit = player->GetFlag("n");
                app->RequestQuit(0);
            }
        };
        try {
            Run("%line%,%seq%,%effect%,%bg%,%text%\n"
                "1,@start,,,\n"
                "2,,<macro label=loop>,1,一。\n"
                "3,,,,二。\n"
                "10,&loop,,,\n"
                "11,*again,,,\n"
                "12,\"$fadd n,1\",,,\n"
                "13,$go again,,,\n");
        } catch (const GearAppQuitException&) {
            quitUnwound = true;
        }
        script->onFrame = nullptr;
        EXPECT_EQ(quitUnwound, !c.endsTheMacro);
        EXPECT_EQ(quitAsked, !c.endsTheMacro);
        EXPECT_EQ(director->histories, 0) << "the backlog never opened inside the macro";
        if (c.endsTheMacro) {
            EXPECT_EQ(PageTexts(), std::vector<std::string>{"一。"});
            EXPECT_EQ(player->GetPendingRequest(), nullptr);
            IdleUntil(start + 1500);
        } else {
            // Three rows a loop: many frames of rows ran after the request.
            EXPECT_GT(loopsAtQuit - loopsAtPost, 3 * kScRowsPerFrame) << "the loop went on past the request";
            EXPECT_STREQ(player->GetPendingRequest(), c.request);
        }
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        player->ClearFiles();
    }
}

}  // namespace
}  // namespace director_test::macro_effect_test
