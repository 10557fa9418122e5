// The player's lifecycle, the data tables and the project's files, read through the
// mounted data folders.
#include <sys/stat.h>

#include "engine/archive/stream_mng.h"
#include "engine/job/root_job.h"
#include "engine/registry/if_singleton.h"
#include "engine/table/csv_read.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

// The text tables to install; _music is left out because InstallAll provides it only in its packed
// form.
const char* const kTables[] = {"_cg", "_bg", "_stand", "_event", "_variable", "_define", "_project", "_chapter"};

class ScenarioTables : public ScenarioTest {
protected:
    // Each test starts from a fresh system tree that mounts data/scenario and names the app; the
    // player later reads app/name back through its global node.
    void SetUp() override {
        ScenarioTest::SetUp();
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        // The folder/ entries become stream mounts: the scenario key is what lets the stream
        // manager find "scenario/_project.csv" in the data-roots test.
        system_->CreateString("folder/scenario")->SetValue("data/scenario");
        system_->CreateString("app/name")->SetValue("game");
    }
    void InstallAll() {
        // Each text table is copied from its fixture under the mounted scenario folder.
        for (const char* t : kTables) Install(std::string(t) + ".csv", std::string("data/scenario/") + t + ".csv");
        // The music table only in its packed form.
        GearCsvRead music;
        // The UTF-8 fixture is turned into Shift-JIS, parsed, then saved through SaveBinary into
        // an empty memory stream. Its bytes become _music.bcs, so the music keys checked below can
        // only come from the packed file.
        ref_ptr<IGStream> text = MemStream(Sjis(ReadUtf8Fixture("_music.csv")));
        ASSERT_TRUE(music.Load(text.Get()));
        ref_ptr<IGStream> packed = MemStream("");
        ASSERT_TRUE(music.SaveBinary(packed.Get()));
        WriteFile(root_ / "data/scenario/_music.bcs", ReadAll(packed.Get()));
        Install("main.csv", "data/scenario/main.csv");
        Install("macro.csv", "data/scenario/macro.csv");
    }
    std::string Str(const char* path) {
        IGCDBDataString* v = player_->GetTableNode()->FindString(path);
        return v ? Utf8(v->GetValue()) : "<none>";
    }
    // -99999 marks a missing key, as no expected value uses it.
    long Long(const char* path) {
        IGCDBDataLong* v = player_->GetTableNode()->FindLong(path);
        return v ? v->GetValue() : -99999;
    }

    // Passed to Initialize; the player keeps this same pointer and writes its avg/ enable flags
    // into it.
    ref_ptr<IGCDBNode> system_;
};

TEST_F(ScenarioTables, EveryTableFillsItsKeys) {
    InstallAll();
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    // The chapter label holding a separator is refused, not made into nested nodes.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"キー名として異常です a/b"});
    EXPECT_TRUE(player_->IsInitialized());

    // An absent column gives no key (cg/1/info), while an empty cell gives an empty string
    // (cg/2/conceal). The cg zoom comes back as "1.500000" but the bg zoom as the text "1.0".
    const std::pair<const char*, const char*> strings[] = {
        {"cg/1/filename", "cg01"}, {"cg/1/thumbnail", "th01"}, {"cg/1/conceal", "cv01"},
        {"cg/1/defzoom", "1.500000"}, {"cg/2/conceal", ""}, {"cg/1/info", "<none>"},
        {"bg/3/filename", "bg03"}, {"bg/3/info", "夕方"}, {"bg/3/defzoom", "1.0"},
        {"stand/alice/stx", "alice.stx"}, {"stand/alice/default_cloth", "uniform"},
        {"stand/bob/stx", "bob.stx"}, {"stand/bob/default_cloth", "suit"},
        {"music/1/filename", "bgm01"}, {"music/1/title", "朝"}, {"music/1/info", "<none>"},
        {"event/1/label", "ev_a"}, {"event/1/type", "main"}, {"event/0/label", "ev_b"},
        {"define/hero", "太郎"}, {"define/place", "森"},
        {"chapter/start/title", "第一章"}, {"chapter/start/info", ""},
    };
    // The streamed path names the failing key, since one loop covers every row.
    for (const auto& [path, value] : strings) EXPECT_EQ(Str(path), value) << path;
    const std::pair<const char*, long> longs[] = {
        {"stand/alice/face_map/uniform/1", 10}, {"stand/alice/face_map/uniform/3", 3},
        {"stand/alice/face_map/casual/1", 11}, {"stand/bob/face_map/suit/3", 7},
        {"music/1/volume", -300}, {"music/1/start_pos", 1200}, {"music/1/loop", 0},
        {"music/2/volume", 0}, {"music/2/loop", 1}, {"music/3/loop", 1},
        {"event/1/cg", 5}, {"event/0/cg", 0},
        {"variable/local/lv", 3}, {"variable/local/lw", 4}, {"variable/global/$gv", 7}, {"variable/global/gx", 8},
    };
    for (const auto& [path, value] : longs) EXPECT_EQ(Long(path), value) << path;
    // Keys that must not appear: the row id x, an unset face slot, undeclared variables, and the
    // refused chapter label "a/b", which must not have produced a nested node a.
    IGCDBNode* tables = player_->GetTableNode();
    EXPECT_EQ(tables->FindNode("cg/x"), nullptr);
    EXPECT_EQ(tables->FindNode("stand/alice/face_map/casual")->FindData("3"), nullptr);
    EXPECT_EQ(tables->FindData("variable/local/zz"), nullptr);
    EXPECT_EQ(tables->FindData("variable/global/zz"), nullptr);
    EXPECT_EQ(tables->FindNode("chapter/a"), nullptr);

    // FindData returns the base type, so the cast relies on the project table storing these keys
    // as string arrays.
    auto* files = static_cast<IGCDBDataStringArray*>(tables->FindData("project/files"));
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->GetCount(), 3);
    EXPECT_STREQ(files->GetValue(1), "missing");
    auto* macros = static_cast<IGCDBDataStringArray*>(tables->FindData("project/macrofiles"));
    ASSERT_NE(macros, nullptr);
    ASSERT_EQ(macros->GetCount(), 2);
    EXPECT_STREQ(macros->GetValue(0), "missing");
    EXPECT_STREQ(macros->GetValue(1), "macro");

    // The project: a listed file found in neither form is passed over.
    EXPECT_EQ(player_->Files().size(), 2u);
    // Labels are keyed without their '@'; both the main and the macro file contributed labels.
    EXPECT_TRUE(player_->Labels().count("main_entry"));
    EXPECT_TRUE(player_->Labels().count("macro_entry"));
    // Reloading with true leaves only the file named macro, so the list is rebuilt, not appended
    // to.
    EXPECT_EQ(player_->LoadProjectFiles(true), S_OK);
    EXPECT_EQ(player_->Files().size(), 1u);
    EXPECT_EQ(player_->Files().begin()->second->name, "macro");

    // Variables from the table, the trees, and the flags the player always defines.
    EXPECT_EQ(player_->GetFlag("lv"), 3);
    // A global variable keeps its '$' in the flag name.
    EXPECT_EQ(player_->GetFlag("$gv"), 7);
    EXPECT_EQ(player_->GetFlag("gx"), 8);
    EXPECT_TRUE(player_->IsFlagDefined("%memory%"));
    EXPECT_TRUE(player_->IsFlagDefined("%cmp_flag%"));
    EXPECT_TRUE(player_->IsFlagDefined("%jump%"));
    EXPECT_STREQ(player_->GetGlobalNode()->FindString("app/name")->GetValue(), "game");
    EXPECT_EQ(player_->GetSystemConfig(), system_.Get());
    // Initialize writes these enable flags, as 1, into the caller's tree.
    EXPECT_EQ(system_->FindLong("avg/skip_to_menu/enable")->GetValue(), 1);
    EXPECT_EQ(system_->FindLong("avg/auto_play/enable")->GetValue(), 1);
    EXPECT_EQ(player_->GetHistoryCount(), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

// Only _define exists: every other table is absent, yet no box appears, no node is made, and an
// absent _project leaves no files.
TEST_F(ScenarioTables, MissingTablesAreSkipped) {
    Install("_define.csv", "data/scenario/_define.csv");
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(player_->GetTableNode()->FindNode("chapter"), nullptr);
    EXPECT_EQ(player_->GetTableNode()->FindNode("cg"), nullptr);
    EXPECT_NE(player_->GetTableNode()->FindString("define/hero"), nullptr);
    EXPECT_TRUE(player_->Files().empty());
}

// Each round writes one table whose header holds only an unknown keyword, and expects that table's
// own message.
TEST_F(ScenarioTables, ARequiredKeywordMissingStopsTheTables) {
    const std::pair<const char*, const char*> cases[] = {
        {"_cg", "列定義が異常です（cg table)"},       {"_bg", "列定義が異常です（bg table)"},
        {"_music", "列定義が異常です（mu table)"},    {"_event", "列定義が異常です（event table)"},
        {"_variable", "列定義が異常です（va table)"}, {"_define", "列定義が異常です（def table)"},
        {"_project", "列定義が異常です（pj table)"},  {"_chapter", "列定義が異常です (cp table)"},
    };
    for (const auto& [table, message] : cases) {
        SCOPED_TRACE(table);
        // Wiping data each round keeps the previous round's bad table from failing this one first.
        fs::remove_all(root_ / "data");
        Install("_define.csv", "data/scenario/_define.csv");
        WriteFile(root_ / "data/scenario" / (std::string(table) + ".csv"), "%nothing%\r\n1");
        // A fresh player per round, so tables read by an earlier round cannot show up here.
        ref_ptr<TestScenario> player(new TestScenario());
        EXPECT_EQ(player->Initialize(system_.Get(), false), E_FAIL);
        EXPECT_FALSE(player->IsInitialized());
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{message});
        // Tables read before the failure stay; none after it is read.
        const bool definesRead = std::string(table) == "_project" || std::string(table) == "_chapter";
        EXPECT_EQ(player->GetTableNode()->FindString("define/hero") != nullptr, definesRead);
    }
    // A character without its picture file.
    fs::remove_all(root_ / "data");
    // carol's stx cell is empty, which fails Initialize even though the header is valid.
    WriteFile(root_ / "data/scenario/_stand.csv",
              "%sys%,%char_id%,%stx%,%cloth_id%\r\n%def_begin%,carol,,x\r\n%def_end%,,,\r\n");
    ref_ptr<TestScenario> player(new TestScenario());
    EXPECT_EQ(player->Initialize(system_.Get(), false), E_FAIL);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"stx:キャラクター定義にファイル名がありません(carol)"});
}

TEST_F(ScenarioTables, AFailingProjectFileStopsTheList) {
    // broken repeats first's label @one, and last would add @two.
    WriteFile(root_ / "data/scenario/_project.csv", "%filename%\r\nfirst\r\nbroken\r\nlast\r\n");
    WriteFile(root_ / "data/scenario/first.csv", "%line%,%seq%\r\n1,@one\r\n");
    WriteFile(root_ / "data/scenario/broken.csv", "%line%,%seq%\r\n1,@one\r\n");
    WriteFile(root_ / "data/scenario/last.csv", "%line%,%seq%\r\n1,@two\r\n");
    // The duplicate shows a box but Initialize still succeeds.
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);  // the project's result is not Initialize's
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"同名のラベルが存在します[@one]"});
    // Loading again fails, and the list stops at broken, so last's label two is never added.
    EXPECT_EQ(player_->LoadProjectFiles(false), E_FAIL);
    TakeBoxes();
    EXPECT_FALSE(player_->Labels().count("two"));
}

// folder.csv is a directory and fifo.csv a named pipe: both exist as names but cannot be read as
// files.
TEST_F(ScenarioTables, AProjectFileThatStandsButCannotBeReadIsNamedAndTheListGoesOn) {
    WriteFile(root_ / "data/scenario/_project.csv", "%filename%\r\nfirst\r\nfolder\r\nfifo\r\nmissing\r\nlast\r\n");
    WriteFile(root_ / "data/scenario/first.csv", "%line%,%seq%\r\n1,@one\r\n");
    fs::create_directories(root_ / "data/scenario/folder.csv");
    // mkfifo must succeed, or the case would only test a missing file.
    ASSERT_EQ(mkfifo((root_ / "data/scenario/fifo.csv").c_str(), 0600), 0);
    WriteFile(root_ / "data/scenario/last.csv", "%line%,%seq%\r\n1,@two\r\n");
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    // The absent file is passed over without a word, as before.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"シナリオファイルが読めません [folder]",
                                                     "シナリオファイルが読めません [fifo]"}));
    EXPECT_TRUE(player_->Labels().count("one"));
    EXPECT_TRUE(player_->Labels().count("two"));
}

TEST_F(ScenarioTables, GameDataNamesStayInsideTheDataRoots) {
    // A project entry that climbs out, and mounts that would reach outside.
    WriteFile(root_ / "outside.csv", "%line%,%seq%\r\n1,@escaped\r\n");
    // The project entry climbs two levels up to reach outside.csv under the test root.
    WriteFile(root_ / "data/scenario/_project.csv", "%filename%\r\n../../outside\r\n");
    // Three bad mounts: one climbing with .., one absolute, one empty. folder/number holds a long
    // and raises no box.
    system_->CreateString("folder/up")->SetValue("../x");
    system_->CreateString("folder/abs")->SetValue("/etc");
    system_->CreateString("folder/none")->SetValue("");
    system_->CreateLong("folder/number")->SetValue(3);
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    EXPECT_FALSE(player_->Labels().count("escaped"));
    // The boxes come in abs, none, up order, not in the order the keys were created.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"フォルダの指定が不正です [abs:/etc/]",
                                                     "フォルダの指定が不正です [none:]",
                                                     "フォルダの指定が不正です [up:../x/]"}));
    IGStreamMng* streams = GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng);
    ASSERT_NE(streams, nullptr);
    // The refused absolute mount was never made, while the scenario mount still resolves.
    EXPECT_EQ(streams->Exists("abs/hostname"), GEAR_FIND_NOTHING);
    EXPECT_EQ(streams->Exists("scenario/_project.csv"), GEAR_FIND_FILE);
}

TEST_F(ScenarioTables, LifecycleAndTheFactory) {
    // Terminate on a player never initialized returns S_OK.
    EXPECT_EQ(player_->Terminate(), S_OK);  // before Initialize: nothing
    // Registration lets the interface manager build a scenario player from CLSID_GearScenario.
    RegisterScenarioFactory();
    ref_ptr<IGScPlayer> made;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearScenario, made.ReceiveUnknown()), S_OK);
    ASSERT_NE(made.Get(), nullptr);

    // The observer job goes under the published root job with key 0, and leaves it at Terminate.
    ref_ptr<GearRootJob> root(new GearRootJob());
    // Published before Initialize so the player finds the root job to hang its observer under.
    GearGetInterfaceMng()->SetInstance(IID_GearRootJob, root.Get());
    ASSERT_EQ(made->Initialize(system_.Get(), false), S_OK);
    // The child count is checked only after Flush.
    root->Flush();
    EXPECT_EQ(root->ChildCount(), 1u);
    // No tables are installed here, so there is no cg node.
    EXPECT_EQ(made->GetTableNode()->FindNode("cg"), nullptr);
    EXPECT_EQ(made->Terminate(), S_OK);
    root->Flush();
    EXPECT_EQ(root->ChildCount(), 0u);
    // Terminate drops the table and local trees, and a second Terminate still returns S_OK.
    EXPECT_EQ(made->GetTableNode(), nullptr);
    EXPECT_EQ(made->GetLocalNode(), nullptr);
    EXPECT_EQ(made->Terminate(), S_OK);
    // Unpublished before the test ends, when the local root job is released.
    GearGetInterfaceMng()->SetInstance(IID_GearRootJob, nullptr);
}

}  // namespace
}  // namespace sctest
