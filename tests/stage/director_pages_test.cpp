// Pages shown by the director through the real player: planes, page flags, waits,
// voices and choices, on virtual time.
#include "director_fixture.h"

namespace director_test {
namespace {

constexpr int kEnter = 13;
const char* kHeader = "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%ov%,%pageflag%,%voice%,%name%,%text%\n";

class DirectorPages : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        Picture("bg1.png", 800, 600, 0xFF2040A0);
        Picture("bg2.png", 800, 600, 0xFF30A040);
        TableString("bg/1/filename", "bg1.png");
        TableString("bg/2/filename", "bg2.png");
    }
};

TEST_F(DirectorPages, ClicksAdvanceThePagesAndPlanesChangeOnlyWhereThePageDiffers) {
    Press(1500, kEnter);
    Press(3000, kEnter);
    Press(4500, kEnter);
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,一頁目。\n"
        "3,,,,,,,,,二頁目。\n"
        "4,,2,,,,,,,三頁目。\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].text, "一頁目。");
    for (const auto& p : pages) EXPECT_EQ(p.result, GEAR_SC_SEQ_DONE);
    // Each page ends with the click after its start.
    EXPECT_GE(pages[0].end, 1500u);
    EXPECT_LT(pages[0].end, 1700u);
    EXPECT_GE(pages[1].end, 3000u);
    EXPECT_GE(pages[2].end, 4500u);
    ASSERT_NE(pages[0].bg, nullptr);
    EXPECT_EQ(pages[1].bg, pages[0].bg) << "the same background is kept";
    EXPECT_NE(pages[2].bg, pages[1].bg);
    EXPECT_EQ(pages[1].fades, std::vector<int>{}) << "nothing changed: no transition";
    ASSERT_EQ(pages[2].fades.size(), 1u);
    EXPECT_EQ(pages[2].fades[0] & GEAR_SC_CHANGE_BG, GEAR_SC_CHANGE_BG);
    EXPECT_EQ(Shown(10, 10), 0x30A040u) << "the last background is on the screen";
    EXPECT_EQ(text->texts, (std::vector<std::string>{"一頁目。", "二頁目。", "三頁目。"}));
}

}  // namespace
}  // namespace director_test
