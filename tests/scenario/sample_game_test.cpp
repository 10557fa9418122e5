// The sample game, converted to Shift-JIS by the build, played headless from its entry
// label to each ending with scripted choices.
#include "recording_director.h"
#include "scenario_fixture.h"
#include "tests/support/files.h"
#include "tests/support/sample_story.h"

namespace sctest {
namespace {

class SampleGame : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        data_ = std::make_unique<gear_test::ScopedCurrentFolder>(GEAR_SAMPLE_DATA);
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
        ASSERT_FALSE(player_->Files().empty());
    }
    void TearDown() override {
        data_.reset();
        ScenarioTest::TearDown();
    }
    // A new game from the entry label with these choices; the pages' texts in order.
    std::vector<std::string> Play(std::deque<int32_t> choices) {
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        director_->choices = std::move(choices);
        EXPECT_EQ(player_->Restart("t01_tg_entry_"), S_OK);
        EXPECT_EQ(player_->Run(director_.Get()), S_OK);
        EXPECT_TRUE(player_->IsStopped());
        EXPECT_TRUE(director_->choices.empty());
        return director_->PageTexts();
    }
    std::string ExitCode() { return system_->FindString("exit/code")->GetValue(); }

    std::unique_ptr<gear_test::ScopedCurrentFolder> data_;
    ref_ptr<IGCDBNode> system_;
    ref_ptr<RecordingDirector> director_;
};

using namespace sample_story;

std::vector<std::string> Then(std::vector<std::string> pages, const std::string& last) {
    pages.push_back(last);
    return pages;
}

TEST_F(SampleGame, EachEndingWithItsExitCode) {
    EXPECT_EQ(Play({1}), Then(kOpening, kEndingA));
    EXPECT_EQ(ExitCode(), "ending_a");
    // Names come from the defines, pictures, music and voices by number and name.
    auto& pages = director_->pages;
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/name"), "凛");
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/voice"), "v_rin_01.wav");
    EXPECT_EQ(RecordingDirector::Text(pages[4].Get(), "text/name"), "灯台守");
    EXPECT_EQ(RecordingDirector::Long(pages[4].Get(), "plane/bg/no"), 2);
    EXPECT_EQ(RecordingDirector::Long(pages[4].Get(), "music/no"), 3);
    EXPECT_EQ(RecordingDirector::Long(pages[5].Get(), "music/no"), 5);
    EXPECT_EQ(RecordingDirector::Text(pages[2].Get(), "exec_ptr/label"), "lantern");
    // Before any ending the third way is hidden.
    ASSERT_EQ(director_->menus.size(), 1u);
    EXPECT_EQ(RecordingDirector::Text(director_->menus[0].Get(), "menu_info/title"), "行き先");
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/3/show"), 0);

    EXPECT_EQ(Play({2}), Then(kOpening, kEndingB));
    EXPECT_EQ(ExitCode(), "ending_b");
    // The ending seen is global: it opens the third way in the next game, while the
    // local courage starts again from its default.
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/3/show"), 1);
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/1/jumpflag"), 1);
    EXPECT_EQ(Play({3}), Then(kOpening, kEndingDawn));
    EXPECT_EQ(ExitCode(), "ending_b");
    EXPECT_EQ(player_->GetFlag("courage"), 2);
    EXPECT_EQ(player_->GetFlag("$cleared"), 1);
    EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace sctest
