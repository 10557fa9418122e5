// The sample game, converted to Shift-JIS by the build, played headless from its entry
// label along each of its menus' items to both endings.
#include <algorithm>

#include "recording_director.h"
#include "scenario_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/files.h"
#include "tests/support/sample_story.h"

namespace sctest {
namespace {

class SampleGame : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The player reads its scenario from a copy of its own.
        gear_test::CopySampleData(game_.path(), {"scenario"});
        data_ = std::make_unique<gear_test::ScopedCurrentFolder>(game_.path());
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

    gear_test::TempFolder game_;
    std::unique_ptr<gear_test::ScopedCurrentFolder> data_;
    ref_ptr<IGCDBNode> system_;
    ref_ptr<RecordingDirector> director_;
};

using namespace sample_story;

TEST_F(SampleGame, EachEndingWithItsExitCodeAlongItsMenus) {
    // The main path: item 1 at every menu, ending in the gallery's exit code.
    EXPECT_EQ(Play({1, 1, 1}), Join({MainPath(), kEnding1}));
    EXPECT_EQ(ExitCode(), kEnding1Code);
    auto& pages = director_->pages;
    // Names come from the defines (the hero's through a name template), voices by true name.
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/name"), "＜凛＠名＞");
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/true_name"), "主人公");
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/voice"), "v_rin_01.wav");
    EXPECT_EQ(RecordingDirector::Text(pages[3].Get(), "text/name"), "ケッサ");
    EXPECT_EQ(RecordingDirector::Text(pages[3].Get(), "plane/stand/0/name"), "Kessa");
    EXPECT_EQ(RecordingDirector::Text(pages[3].Get(), "plane/stand/0/cloth"), "coat");
    EXPECT_EQ(RecordingDirector::Long(pages[4].Get(), "plane/stand/1/manpu"), 1);
    EXPECT_EQ(RecordingDirector::Long(pages[0].Get(), "music/no"), 3);
    EXPECT_EQ(RecordingDirector::Text(pages[2].Get(), "effect/line/0/command"), "se");
    // The hill seen from below: a moved and zoomed background.
    IGCDBNode* below = pages[kPrologue.size() + 2].Get();
    EXPECT_EQ(RecordingDirector::Text(below, "effect/line/0/param/type"), "zoom");
    auto pair = [below](const char* path) {
        IGCDBData* d = below->FindData(path);
        if (!d || d->GetType() != GEAR_CDB_TYPE_LONGARRAY) return std::vector<int32_t>{};
        auto* a = static_cast<IGCDBDataLongArray*>(d);
        return std::vector<int32_t>{a->GetValue(0), a->GetValue(1)};
    };
    EXPECT_EQ(pair("plane/bg/plane_info/zoom"), (std::vector<int32_t>{6553, 6553}));
    EXPECT_EQ(pair("plane/bg/plane_info/pos"), (std::vector<int32_t>{0, 180}));
    // The lamp is lit in a macro, with its arguments in the text.
    const size_t lamp = MainPath().size() - kLampToDawn.size();
    EXPECT_EQ(RecordingDirector::Text(pages[lamp + 1].Get(), "exec_ptr/label"), "light_lamp");
    EXPECT_EQ(RecordingDirector::Long(pages[lamp + 2].Get(), "plane/cg/no"), 1);
    const size_t last = MainPath().size();
    EXPECT_EQ(RecordingDirector::Long(pages[last].Get(), "plane/cg/no"), 2);
    EXPECT_EQ(RecordingDirector::Text(pages[last].Get(), "plane/overlap/name"), "#obi");
    EXPECT_EQ(RecordingDirector::Text(pages[last + 1].Get(), "text/voice"), "v_km_02a.wav＠v_km_02b.wav");
    // The sky pales over the hill at dawn, not over the night picture of the hill.
    const size_t dawn = MainPath().size() - 3;
    ASSERT_EQ(kLampToDawn[kLampToDawn.size() - 3], "丘に戻るころ、東の空が白みはじめていた。");
    const std::string bg = "bg/" + std::to_string(RecordingDirector::Long(pages[dawn].Get(), "plane/bg/no")) + "/info";
    IGCDBDataString* info = player_->GetTableNode()->FindString(bg.c_str());
    ASSERT_NE(info, nullptr) << bg;
    EXPECT_NE(Utf8(info->GetValue()).find("夜明け"), std::string::npos) << Utf8(info->GetValue());
    // The hero's name is asked early; chapters are big labels.
    auto& events = director_->events;
    EXPECT_NE(std::find(events.begin(), events.end(), "cmd:$name_entry"), events.end());
    for (const char* chapter : {"label:t02_hill", "label:t03_rocks", "label:t04_dawn"})
        EXPECT_NE(std::find(events.begin(), events.end(), chapter), events.end()) << chapter;
    // Before any ending the third way is hidden, and no target was read yet.
    ASSERT_EQ(director_->menus.size(), 3u);
    EXPECT_EQ(RecordingDirector::Long(director_->menus[1].Get(), "menu_item/3/show"), 0);
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/1/jumpflag"), 0);

    // The other items: the keeper's house, Moiri, and home, which ends with the closing pages.
    Pages hill = kHill;
    hill.insert(hill.end() - 1, kHelped);
    EXPECT_EQ(Play({2, 2, 2}), Join({kPrologue, kKeeperHouse, hill, kMoiriLamp, kLampToDawn, kEnding2}));
    EXPECT_EQ(ExitCode(), kEnding2Code);
    // Ending 2 asks for its staff roll, which the game leaves out.
    const auto& ending2 = director_->events;
    EXPECT_NE(std::find(ending2.begin(), ending2.end(), "cmd:$staffroll"), ending2.end());
    // The ending seen is global: it opens the third way; read targets carry their flag.
    EXPECT_EQ(RecordingDirector::Long(director_->menus[1].Get(), "menu_item/3/show"), 1);
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/1/jumpflag"), 1);
    EXPECT_EQ(RecordingDirector::Long(director_->menus[0].Get(), "menu_item/2/jumpflag"), 0);
    EXPECT_EQ(player_->GetFlag("helped"), 1);

    EXPECT_EQ(Play({1, 3, 1}), Join({kPrologue, kHill, kThirdBell, kLampToDawn, kEnding1}));
    EXPECT_EQ(ExitCode(), kEnding1Code);
    EXPECT_EQ(player_->GetFlag("helped"), 0) << "a new game starts from the defaults";
    EXPECT_EQ(player_->GetFlag("$cleared"), 1);
    EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace sctest
