// The run record names what the director ran while playing pages, and nothing it did not.
#include "director_fixture.h"
#include "engine/scenario/sc_run_record.h"

namespace director_test {
namespace {

class DirectorRunRecord : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        Picture("bg1.png", 800, 600, 0xFF2040A0);
        Picture("bg2.png", 800, 600, 0xFF30A040);
        TableString("bg/1/filename", "bg1.png");
        TableString("bg/2/filename", "bg2.png");
        // Clears the record, so each test starts from an empty set.
        GearScClearRan();
    }
};

TEST_F(DirectorRunRecord, NamesTheFeaturesThePagesRanAndNoOthers) {
    // The header names the columns; the start row is not counted as a page, and rows 2 to 5 become
    // the four pages checked below.
    Run("%line%,%seq%,%effect%,%bg%,%ov%,%pageflag%,%text%\n"
        "1,@start,,,,,\n"
        "2,,<text_effect type=fade time=100>,1,,\"wait,300\",一。\n"
        "3,,<hide><s_fade type=wipe time=200 param='dir=left' wa=true>,\"2,40,0,1.5\",,,\n"
        "4,,<se file=none.wav>,,#obi,\"wait,300\",二。\n"
        "5,,<text_speed time=20>,,,\"auto,true\",三。\n");
    ASSERT_EQ(director->pages.size(), 4u);
    const std::set<std::string> ran = GearScRan();
    // Among these, <hide> shows as window.hide, the bg cell "2,40,0,1.5" as both bg.zoom and
    // bg.position, #obi as overlap.band and "auto,true" as flag.auto.
    for (const char* feature : {"text.effect", "flag.wait", "window.hide", "transition.wipe", "bg.zoom", "bg.position",
                                "se.play", "overlap.band", "text.speed", "flag.auto"})
        EXPECT_EQ(ran.count(feature), 1u) << feature;
    // Nothing the pages did not use is named: no stand, voice, menu or cg, and only the wipe
    // transition.
    for (const char* feature : {"flag.page", "flag.pause", "transition.crossfade", "transition.rule", "transition.rotate",
                                "overlap.sepia", "overlap.mono", "voice", "menu", "stand.enter", "se.loop", "cg"})
        EXPECT_EQ(ran.count(feature), 0u) << feature;
}

TEST_F(DirectorRunRecord, ClearingForgetsWhatRan) {
    Run("%line%,%seq%,%effect%,%bg%,%pageflag%,%text%\n"
        "1,@start,,,,\n"
        "2,,<s_fade type=cross time=100>,1,\"wait,100\",一。\n");
    // A cross fade and a wait page name exactly these two features.
    EXPECT_EQ(GearScRan(), (std::set<std::string>{"flag.wait", "transition.crossfade"}));
    GearScClearRan();
    EXPECT_TRUE(GearScRan().empty());
}

}  // namespace
}  // namespace director_test
