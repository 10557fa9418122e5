// The scenario checker's report, byte for byte, and what it leaves of the player.
#include "app_probe.h"
#include "recording_director.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

// A project of one file with an unknown command, a macro block, a page the director
// complains about, and tables with missing and unused entries.
class ScenarioChecker : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        auto table = [this](const char* name, const std::string& utf8) {
            WriteFile(root_ / "scenario" / name, Sjis(utf8));
        };
        table("_bg.csv", "%no%,%filename%,%info%\r\n1,bg01,朝\r\n2,bg02,夜\r\n");
        table("_cg.csv", "%no%,%filename%,%thumbnail%\r\n2,cg02,th02\r\n5,cg05,\r\n");
        table("_music.csv", "%no%,%filename%\r\n0,zero\r\n3,m03\r\n12,m12\r\n");
        table("_stand.csv", "%sys%,%char_id%,%stx%,%cloth_id%\r\n%def_begin%,alice,alice.stx,uniform\r\n%def_end%,,,\r\n");
        table("_project.csv", "%filename%\r\nmain\r\n");
        table("main.csv",
              "%line%,%seq%,%bg%,%cg%,%music%,%text%\r\n"
              "1,@start,,,,\r\n"
              "2,,1,,\"12," + std::string(150, 'v') + "\",はじめ\r\n"  // longer than any fixed buffer
              "3,$unknown_cmd,,,,\r\n"
              "4,#macro_begin \t,,,,\r\n"
              "5,$also_unknown,,,,\r\n"
              "6,,,2,,囲みの中\r\n"
              "7,#macro_end,,,,\r\n"
              "8,,,,\"3,more\",problem text");
        for (const char* present : {"pic/bg01", "pic/cg02", "music/m03", "music/zero"}) WriteFile(root_ / present, "x");
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        director_->commandAnswer = GEAR_SC_SEQ_ERROR;
        director_->pageProblem = "problem";
    }

    std::string Check(int32_t withFiles) {
        system_->CreateLong("check_avg/behavior/check_fileexist")->SetValue(withFiles);
        EXPECT_EQ(player_->CheckScript(director_.Get()), S_OK);
        std::ifstream in(root_ / "debug.txt", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    ref_ptr<IGCDBNode> system_;
    ref_ptr<RecordingDirector> director_;
};

const char kErrors[] =
    "§スクリプトエラーチェック\r\n"
    "■[エラー発生:       3行目(3)]\r\n"
    "file[main(3):3] 未定義のシーケンスコマンドかも知れません:$unknown_cmd\r\n"
    "■[エラー発生:       8行目(8)]\r\n"
    "file[main(8):8] page problem: problem\r\n";
const char kFiles[] =
    "\r\n\r\n§ファイル存在チェック\r\n"
    "[ファイルが存在しない]:BG 2:bg02:夜\n"
    "[ファイルが存在しない]:Thumbnail 2:th02:\n"
    "[ファイルが存在しない]:CG 5:cg05:\n"
    "[ファイルが存在しない]:Thumbnail 5::\n"
    "[ファイルが存在しない]:STAND alice:alice.stx:\n"
    "[ファイルが存在しない]:MUSIC 12:m12:\n";
const char kUnused[] =
    "\r\n\r\n§ファイル未使用チェック\r\n"
    "[ファイル未使用]:CG 5\n"
    "\n"
    "[ファイル未使用]:BG 2\n"
    "\n"
    "[ファイル未使用]:BGM 0\n"
    "\n";

TEST_F(ScenarioChecker, ReportWithAndWithoutTheFileSection) {
    EXPECT_EQ(Check(1), std::string(kErrors) + kFiles + kUnused) << "in UTF-8";
    // The macro block is neither executed nor checked as a page; every other row is.
    EXPECT_EQ(director_->events, (std::vector<std::string>{"checkpage:はじめ", "check:$unknown_cmd",
                                                           "checkpage:problem text"}));
    EXPECT_EQ(Check(0), std::string(kErrors) + kUnused);
    // Nothing went to the error box on the way.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(ScenarioChecker, LeavesThePlayersStateAndSavedDataAsTheyWere) {
    auto treeBytes = [](IGCDBNode* tree) {
        ref_ptr<IGStream> out = MemStream("");
        tree->Save(out.Get());
        return ReadAll(out.Get());
    };
    ASSERT_EQ(player_->Restart("start"), S_OK);
    const std::string global = treeBytes(player_->GetGlobalNode());
    const std::string local = treeBytes(player_->GetLocalNode());
    IGCDBNode* page = player_->GetCurrentPage();
    ASSERT_EQ(player_->callStack_.size(), 1u);
    const int32_t row = player_->callStack_.back().row;

    Check(1);
    // Passing "@start" would have marked it read: the global tree is what the save holds.
    EXPECT_EQ(treeBytes(player_->GetGlobalNode()), global);
    EXPECT_EQ(treeBytes(player_->GetLocalNode()), local);
    EXPECT_EQ(player_->GetCurrentPage(), page);
    ASSERT_EQ(player_->callStack_.size(), 1u);
    EXPECT_EQ(player_->callStack_.back().row, row);
    EXPECT_EQ(player_->GetDirector(), nullptr);
    // The trace goes to the error box again.
    player_->Trace("after");
    EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(ScenarioChecker, AnUnwritableReportIsSaidOnceAndFails) {
    fs::create_directories(root_ / "debug.txt" / "in_the_way");
    system_->CreateLong("check_avg/behavior/check_fileexist")->SetValue(0);
    EXPECT_EQ(player_->CheckScript(director_.Get()), E_FAIL);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "debug.txtを書き込めませんでした。\ndebug.txt");
    EXPECT_TRUE(fs::is_directory(root_ / "debug.txt"));
}

TEST_F(ScenarioChecker, WithNoFileLoadedEveryEntryIsUnused) {
    player_->ClearFiles();
    EXPECT_EQ(Check(0), std::string("§スクリプトエラーチェック\r\n"
                                     "\r\n\r\n§ファイル未使用チェック\r\n"
                                     "[ファイル未使用]:CG 2\n[ファイル未使用]:CG 5\n\n"
                                     "[ファイル未使用]:BG 1\n[ファイル未使用]:BG 2\n\n"
                                     "[ファイル未使用]:BGM 0\n[ファイル未使用]:BGM 12\n[ファイル未使用]:BGM 3\n\n"));
}

// Tables and scenario files with Linux line ends are read as CR LF ones are; a file
// that cannot be read at all is reported, with what its load said, not passed over.
TEST_F(ScenarioChecker, LineFeedFilesAreReadAndAnUnreadableFileIsAnError) {
    WriteFile(root_ / "scenario/_project.csv", "%filename%\nmain\nbroken\n");
    WriteFile(root_ / "scenario/main.csv", Sjis("%line%,%seq%,%bg%,%text%\n1,@start,,\n2,,1,\"はじめ\"\n3,$exit,,\n"));
    WriteFile(root_ / "scenario/broken.csv", "%line%,%seq%\n1,\"never closed\n");
    player_ = ref_ptr<TestScenario>(new TestScenario());
    ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"GearScenario::AppendFile　ストリームが異常です"});
    ASSERT_EQ(player_->Files().size(), 1u);
    EXPECT_EQ(player_->Files().begin()->second->table->GetRowCount(), 5);
    EXPECT_TRUE(player_->Labels().count("start"));
    EXPECT_EQ(player_->UnloadedFiles(), std::vector<std::string>{"broken"});
    const std::string report = Check(0);
    EXPECT_EQ(report.substr(0, report.find("\r\n\r\n§")),
              "§スクリプトエラーチェック\r\n"
              "■[エラー発生:       0行目()]\r\n"
              "file[broken(0):] GearScenario::AppendFile　ストリームが異常です\r\n"
              "■[エラー発生:       0行目(broken)]\r\n"
              "シナリオファイルが読めません [broken]\r\n");
}

// What the load of the files said goes into the report at its row: a label on a
// continuation row (the load goes on) and a label taken twice (the load stops there),
// where the report named only the file, as if it could not be read. The file was read;
// the project's files after it were not, and are named, where the report passed over
// them as if they were clean.
TEST_F(ScenarioChecker, TheLoadsMessagesAreReportedAtTheirRows) {
    WriteFile(root_ / "scenario/_project.csv", "%filename%\nmain\nlater\n");
    WriteFile(root_ / "scenario/later.csv", "%line%,%seq%\n1,@later\n2,$unknown_cmd\n");
    WriteFile(root_ / "scenario/main.csv",
              Sjis("%line%,%seq%,%text%\n1,@start,\n2,,はじめ\n↓,*inside,\n3,@start,\n4,,二度目\n"));
    player_ = ref_ptr<TestScenario>(new TestScenario());
    player_->Initialize(system_.Get(), true);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"行番号行以外でのラベルは不正です [3]", "同名のラベルが存在します[@start]"}));
    const std::string report = Check(0);
    EXPECT_EQ(report.substr(0, report.find("\r\n\r\n§")),
              "§スクリプトエラーチェック\r\n"
              "■[エラー発生:       3行目(↓)]\r\n"
              "file[main(3):↓] 行番号行以外でのラベルは不正です [3]\r\n"
              "■[エラー発生:       4行目(3)]\r\n"
              "file[main(4):3] 同名のラベルが存在します[@start]\r\n"
              "■[エラー発生:       0行目(later)]\r\n"
              "シナリオファイルが読み込まれていません [later]\r\n");
    EXPECT_EQ(player_->UnloadedFiles(), std::vector<std::string>{});
}

// In a running application: the report goes to the settings folder, the progress text
// stays up, and the checker returns only after a key.
class CheckerInApp : public ScenarioChecker {
protected:
    void SetUp() override {
        previous_ = plat::SetCurrentPlatform(&platform_);
        ScenarioChecker::SetUp();
    }
    void TearDown() override {
        ScenarioChecker::TearDown();
        plat::SetCurrentPlatform(previous_);
    }

    plat::ScopedVirtualClock clock_{5000};
    plat::HeadlessPlatform platform_;
    plat::Platform* previous_ = nullptr;
};

TEST_F(CheckerInApp, WritesIntoTheSettingsFolderAndWaitsForAKey) {
    ref_ptr<TestApp> app(new TestApp());
    app->SetAppInfo(nullptr, nullptr);
    ref_ptr<Probe> probe(new Probe(platform_));
    uint32_t pressed = 0, returned = 0;
    bool progressShown = false;
    app->body = [&] {
        ASSERT_EQ(player_->Initialize(system_.Get(), true), S_OK);
        fs::create_directories(root_ / "settings");
        app->GetSpecialFolder()->SetLogFolder((root_ / "settings/").string().c_str());
        pressed = clock_.clock().NowMs() + 2000;
        probe->presses = {{13, pressed}};
        app->GetRootJob()->AddChild(probe.Get(), 5);
        system_->CreateLong("check_avg/behavior/check_fileexist")->SetValue(0);
        EXPECT_EQ(player_->CheckScript(director_.Get()), S_OK);
        returned = clock_.clock().NowMs();
        progressShown = probe->sawProgressText;
        app->RequestQuit(0);
    };
    EXPECT_EQ(app->Run(), 0);
    EXPECT_GE(returned, pressed);
    EXPECT_LT(returned, pressed + 500);
    EXPECT_TRUE(progressShown);
    std::ifstream in(root_ / "settings" / "debug.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), std::string(kErrors) + kUnused);
    EXPECT_FALSE(fs::exists(root_ / "debug.txt"));
}

}  // namespace
}  // namespace sctest
