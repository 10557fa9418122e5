// The page's wait settings, the auto-play wait and the page comparison, read straight
// from page trees.
#include "director_fixture.h"

namespace director_test {
namespace {

class DirectorWait : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        ASSERT_EQ(director->Begin(player.Get()), S_OK);
        // One page tree serves every case in a test, so cases remove what they wrote.
        page = ref_ptr<IGCDBNode>(new GearCDBNode());
    }
    void TearDown() override {
        if (director) director->End();
        // The page is released before the base teardown.
        page.Release();
        DirectorTest::TearDown();
    }
    // Writes the flag only when one is given, then reads the whole page, so other settings such as
    // readflag carry over between calls.
    ScPageWait Read(const char* flag) {
        if (flag) page->CreateString("page_setting/page_skip/pageflag")->SetValue(flag);
        director->ReadPageWait(page.Get());
        return director->PageWait();
    }
    ref_ptr<IGCDBNode> page;
};

TEST_F(DirectorWait, PageFlagsSetTheWait) {
    page->CreateLong("page_setting/page_skip/readflag")->SetValue(1);  // read: no skip limit
    // As the table shows, flags ignore case ("PAGE", "Auto", "TRUE"), single letters stand for the
    // words, s/stop limit advancing to 1, wait defaults to 700 ms and holds its number between 0
    // and 600000, and an unknown or empty flag reads like page.
    const struct {
        const char* flag;
        bool skippable;
        int cap;
        bool autoAdvance;
        int wait;
        bool endsText;
        bool waitsForInput;
    } cases[] = {
        {nullptr, true, 6, false, 0, true, true},
        {"", true, 6, false, 0, true, true},
        {"page", true, 6, false, 0, true, true},
        {"PAGE,AUTO", true, 6, true, 0, true, true},
        {"page,2500", true, 6, false, 2500, true, true},
        {"s", true, 1, false, 0, true, true},
        {"stop,300", true, 1, false, 300, true, true},
        {"p", true, 6, false, 0, false, true},
        {"pause,false,auto", false, 1, true, 0, false, true},
        {"wait", false, 0, false, 700, true, false},
        {"w,1500", false, 0, false, 1500, true, false},
        {"w,99999999999", false, 0, false, 600000, true, false},  // held to the longest duration
        {"w,-5", false, 0, false, 0, true, false},
        {"wait,Auto", false, 0, true, 0, true, false},
        {"a", false, 0, true, 0, true, false},
        {"auto,TRUE", true, 6, true, 0, true, false},
        {"unknown,5", true, 6, false, 0, true, true},
        {",9", true, 6, false, 0, true, true},
    };
    for (const auto& c : cases) {
        // Removed first so that the null case has no flag at all.
        page->RemoveData("page_setting/page_skip/pageflag");
        const ScPageWait w = Read(c.flag);
        const std::string at = c.flag ? c.flag : "(none)";
        EXPECT_EQ(w.skippable, c.skippable) << at;
        EXPECT_EQ(w.advanceCap, c.cap) << at;
        EXPECT_EQ(w.autoAdvance, c.autoAdvance) << at;
        EXPECT_EQ(w.wait, c.wait) << at;
        EXPECT_EQ(w.endsText, c.endsText) << at;
        EXPECT_EQ(w.waitsForInput, c.waitsForInput) << at;
    }
}

TEST_F(DirectorWait, UnreadTextIsOnlyHurriedAndAutoPlayFollowsPagesThatWaitForThePlayer) {
    UserString("control/message_skip", "readonly");
    // With skipping limited to read text, an unread page gets a limit of 2; s lowers it to 1, a
    // read page has 6, and with "all" an unread page also has 6.
    EXPECT_EQ(Read(nullptr).advanceCap, 2) << "unread";
    EXPECT_EQ(Read("s").advanceCap, 1) << "the stricter limit wins";
    page->CreateLong("page_setting/page_skip/readflag")->SetValue(1);
    EXPECT_EQ(Read("page").advanceCap, 6);
    UserString("control/message_skip", "all");
    page->CreateLong("page_setting/page_skip/readflag")->SetValue(0);
    EXPECT_EQ(Read("page").advanceCap, 6);

    // Auto-play is on from here.
    SystemLong("avg/auto_play/state", 1);
    EXPECT_TRUE(Read("page").autoAdvance);
    EXPECT_FALSE(Read("page,1200").autoAdvance) << "a page with its own wait keeps it";
    EXPECT_EQ(Read("page,1200").wait, 1200);
    EXPECT_FALSE(Read("wait,900").autoAdvance) << "timed pages do not follow auto-play";
}

// The cases fit a base of 1700 ms and 70 per kana at speed 0, with each speed step adding 300 to
// the base and 10 per kana: speed 5 gives 3200 and 120, speed −5 gives 200 and 20, and 9 acts as
// 5.
TEST_F(DirectorWait, AutoWaitGrowsWithTheTextByKindOfCharacter) {
    const std::string kana = Sjis("あ"), kanji = Sjis("漢"), rare = Sjis("話");
    const struct {
        int speed;
        std::string text;
        int ms;
    } cases[] = {
        {0, "", 1700},
        {0, "ab", 1700 + 2 * (40 + 50)},
        {0, Sjis("、"), 1700 + 50},         // up to 0x824E
        {0, Sjis("Ａ"), 1700 + 40},         // up to 0x829D
        {0, kana + kanji, 1700 + 70 + 70},  // up to 0x939D
        {0, rare, 1700 + 140},
        {5, kana, 3200 + 120},
        {-5, kana, 200 + 20},
        {9, kana, 3200 + 120},  // clamped to 5
    };
    for (const auto& c : cases) {
        // The speed is written into the user node before each read.
        User()->CreateLong("control/autoplay_speed")->SetValue(c.speed);
        EXPECT_EQ(director->GetAutoWait(c.text.c_str()), c.ms) << c.speed << " " << plat::Cp932ToUtf8(c.text);
    }
}

TEST_F(DirectorWait, ComparePageTellsWhichPlanesChanged) {
    // Builds a page tree and lets the given function fill it.
    auto make = [](std::function<void(IGCDBNode*)> fill) {
        ref_ptr<IGCDBNode> n(new GearCDBNode());
        fill(n.Get());
        return n;
    };
    auto setLong = [](IGCDBNode* n, const char* path, int v) { n->CreateLong(path)->SetValue(v); };
    auto bg1 = make([&](IGCDBNode* n) { setLong(n, "plane/bg/no", 1); });
    auto bg1moved = make([&](IGCDBNode* n) {
        setLong(n, "plane/bg/no", 1);
        IGCDBDataLongArray* pos = n->CreateLongArray("plane/bg/plane_info/pos");
        pos->SetValue(10, 0);
        pos->SetValue(0, 1);
    });
    auto cg3 = make([&](IGCDBNode* n) { setLong(n, "plane/cg/no", 3); });
    auto cg3sepia = make([&](IGCDBNode* n) {
        setLong(n, "plane/cg/no", 3);
        n->CreateString("plane/overlap/name")->SetValue("#sep");
    });
    auto cg3b = make([&](IGCDBNode* n) {
        setLong(n, "plane/cg/no", 3);
        n->CreateString("plane/cg/view_postfix")->SetValue("b");
    });
    auto zoomed = make([&](IGCDBNode* n) {
        setLong(n, "plane/bg/no", 1);
        setLong(n, "plane/zoom/mode", 1);
    });
    auto hidden = make([&](IGCDBNode* n) {
        setLong(n, "plane/bg/no", 1);
        setLong(n, "page_setting/window/hide", 1);
    });
    const struct {
        const char* what;
        IGCDBNode* page;
        IGCDBNode* previous;
        int bits;
    } cases[] = {
        {"no previous page", bg1.Get(), nullptr, 1 | 2 | 4},
        {"no previous page, event picture", cg3.Get(), nullptr, 1},
        {"same page", bg1.Get(), bg1.Get(), 0},
        {"background moved", bg1moved.Get(), bg1.Get(), 2},
        {"event picture comes", cg3.Get(), bg1.Get(), 1},
        {"event picture goes", bg1.Get(), cg3.Get(), 1 | 2},
        {"event picture variant", cg3b.Get(), cg3.Get(), 1},
        {"overlap only", cg3sepia.Get(), cg3.Get(), 16},
        {"zoom mode", zoomed.Get(), bg1.Get(), 2 | 4},
        {"window hidden", hidden.Get(), bg1.Get(), 8},
    };
    for (const auto& c : cases) EXPECT_EQ(director->ComparePage(c.page, c.previous), c.bits) << c.what;
    // While the game's backlog is open the window does not count.
    player->GetLocalNode()->CreateLong("/system/history/active")->SetValue(1);
    EXPECT_EQ(director->ComparePage(hidden.Get(), bg1.Get()), 0);
}

}  // namespace
}  // namespace director_test
