// Macro effects through the real player and director: a macro that shows a page of its
// own, one that calls itself, and one that loops until the game asks for something.
#include "director_fixture.h"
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

// A macro that never ends: a request the game posts meanwhile ends the macro's run, and the
// page that ran it takes the request in its own wait.
TEST_F(DirectorMacroEffect, ARequestEndsAMacroThatLoopsForever) {
    const struct {
        const char* request;
        std::vector<std::string> pages;
        int histories;
    } cases[] = {
        {"quit", {"一。"}, 0},               // the preview's next row, or the window closed
        {"history", {"一。", "二。"}, 1},     // the backlog, then the game goes on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        director->pages.clear();
        director->histories = 0;
        const uint32_t start = Now();
        bool posted = false, gaveUp = false;
        script->onFrame = [&] {
            if (!posted && Now() >= start + 1000) {
                player->PostRequest(c.request, nullptr);
                posted = true;
            }
            // A loop nothing ends would hold the test: the application is asked to quit.
            if (Now() >= start + 4000 && !gaveUp) {
                gaveUp = true;
                app->RequestQuit(0);
            }
        };
        Press(start + 2500, kEnter);
        Press(start + 3500, kEnter);
        try {
            Run("%line%,%seq%,%effect%,%bg%,%text%\n"
                "1,@start,,,\n"
                "2,,<macro label=loop>,1,一。\n"
                "3,,,,二。\n"
                "10,&loop,,,\n"
                "11,*again,,,\n"
                "12,$go again,,,\n");
        } catch (const GearAppQuitException&) {
            ADD_FAILURE() << "the macro's loop went on until the application quit";
        }
        script->onFrame = nullptr;
        EXPECT_EQ(PageTexts(), c.pages);
        EXPECT_EQ(director->histories, c.histories);
        EXPECT_EQ(player->GetPendingRequest(), nullptr);
        EXPECT_TRUE(Boxes().empty());
        ASSERT_FALSE(gaveUp);
        IdleUntil(start + 4500);
        player->ClearFiles();
    }
}

}  // namespace
}  // namespace director_test::macro_effect_test
