// The game's requests on their own: quick-save slots and files, the questions they ask,
// what they leave pending, and a failed quick save reported as one.
#include "game/shell/system_commands.h"

#include <algorithm>

#include "engine/stream/mem_stream.h"
#include "game_fixture.h"
#include "platform/file_system.h"

namespace shelltest {
namespace {

class SystemCommands : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        StartSampleGame();
        player_ = Player();
        WatchWindows();
    }
    void TearDown() override {
        app_->Shutdown();
        GameTest::TearDown();
    }
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (const auto& notice : app_->GetPopupMng()->Notices()) texts.push_back(Utf8(notice.Peek()->Text().c_str()));
        return texts;
    }
    std::vector<std::string> Questions() { return Boxes(); }
    void AnswerNo() { windows_->answers.push_back(false); }
    const char* Pending() { return player_->GetPendingRequest(); }
    // A save of the sample game's first page, written by the player.
    void WriteSave(const std::string& path) {
        director_->actions[1] = [this, path] {
            EXPECT_EQ(player_->SaveGame(path.c_str(), nullptr), S_OK);
            player_->Exit("bad");
        };
        app_->RunGame(nullptr);
        ASSERT_TRUE(plat::IsFile(path)) << path;
    }

    IGScPlayer* player_ = nullptr;
};

TEST_F(SystemCommands, QuickSaveSlotsAndTheirFiles) {
    const struct {
        const char* param;
        int slot;
        const char* file;
    } cases[] = {
        {"3", 3, "qsave03.sav"}, {"", 1, "qsave01.sav"},   {nullptr, 1, "qsave01.sav"},
        {"0", 1, "qsave01.sav"}, {"x2", 1, "qsave01.sav"}, {"12", 12, "qsave12.sav"},
        {"7th", 7, "qsave07.sav"},
    };
    for (const auto& c : cases) {
        const int slot = QuickSaveSlot(c.param);
        EXPECT_EQ(slot, c.slot) << (c.param ? c.param : "null");
        const std::string path = QuickSavePath(slot);
        EXPECT_EQ(path.substr(path.size() - 11), c.file);
        EXPECT_EQ(path.rfind((dir_ / "saves").string(), 0), 0u) << path;
    }
}

TEST_F(SystemCommands, AQuickSaveThatFailsSaysSoAndAnOverwriteAnsweredNoKeepsEverything) {
    // Before the first page there is nothing to save: the save fails.
    player_->Restart(nullptr);
    player_->PostRequest("config", nullptr);
    EXPECT_EQ(AvgOnRequestQSave("qsave", "3", player_), GEAR_SC_SEQ_DONE);
    EXPECT_TRUE(Questions().empty()) << "a new slot asks nothing";
    EXPECT_EQ(Notices(), (std::vector<std::string>{"クイックセーブデータ 3番へのセーブに失敗しました。"}));
    EXPECT_EQ(Pending(), nullptr);

    // An existing slot asks first; no keeps the file and what was posted meanwhile.
    const std::string path = QuickSavePath(12);
    gear_test::WriteFile(plat::ToFileSystemPath(path), "kept");
    player_->PostRequest("config", nullptr);
    AnswerNo();
    EXPECT_EQ(AvgOnRequestQSave("qsave", "12", player_), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(Questions(), (std::vector<std::string>{"クイックセーブデータ12番に上書きセーブします。よろしいですか？"}));
    EXPECT_EQ(gear_test::ReadFileText(plat::ToFileSystemPath(path)), "kept");
    ASSERT_NE(Pending(), nullptr);
    EXPECT_STREQ(Pending(), "config");
    EXPECT_EQ(Notices().size(), 1u);
}

// The bar shows a quick save marked read-only as unusable: the key's save keeps it too.
TEST_F(SystemCommands, AQuickSaveMarkedReadOnlyIsKeptAndTheSaveSaysItFailed) {
    WriteSave(QuickSavePath(4));
    EXPECT_EQ(AvgOnRequestQSave("qsave", "5", player_), GEAR_SC_SEQ_DONE);
    const std::string file = plat::ToFileSystemPath(QuickSavePath(4));
    const std::string kept = gear_test::ReadFileText(file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(AvgOnRequestQSave("qsave", "4", player_), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"クイックセーブデータ 5番にセーブしました。",
                                                   "クイックセーブデータ 4番へのセーブに失敗しました。"}));
    EXPECT_EQ(gear_test::ReadFileText(file), kept);
}

// The save folder stood when the game started and has gone (a drive taken out): the quick
// save is not written to a folder made again on the disk below, says it failed, and the
// player is told which folder; so is the global data the run's end could not keep.
TEST_F(SystemCommands, AQuickSaveIntoASaveFolderThatHasGoneFailsAndNamesIt) {
    const std::filesystem::path saves = dir_ / "saves";
    ASSERT_TRUE(std::filesystem::is_directory(saves));
    director_->actions[1] = [&] {
        std::filesystem::remove_all(saves);
        EXPECT_EQ(AvgOnRequestQSave("qsave", "1", player_), GEAR_SC_SEQ_DONE);
        player_->Exit("bad");
    };
    app_->RunGame(nullptr);
    EXPECT_FALSE(std::filesystem::exists(saves));
    EXPECT_EQ(Notices(), (std::vector<std::string>{"クイックセーブデータ 1番へのセーブに失敗しました。"}));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "セーブデータの保存先 " + saves.string() + "/ を使えません。");
    EXPECT_NE(boxes[1].find((saves / "gsave.dat").string()), std::string::npos) << boxes[1];
}

TEST_F(SystemCommands, QuickLoadsAskOnlyForAFileThatOpensAndHandItToThePlayer) {
    player_->PostRequest("config", nullptr);
    EXPECT_EQ(AvgOnRequestQLoad("qload", "2", player_), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(AvgOnRequestQLoadEx("qloadex", (dir_ / "none.sav").c_str(), player_), GEAR_SC_SEQ_DONE);
    EXPECT_TRUE(Questions().empty());
    EXPECT_FALSE(player_->HasLoadStream());
    EXPECT_EQ(Pending(), nullptr);

    WriteSave(QuickSavePath(2));
    AnswerNo();
    EXPECT_EQ(AvgOnRequestQLoad("qload", "2", player_), GEAR_SC_SEQ_DONE);
    EXPECT_FALSE(player_->HasLoadStream());
    EXPECT_EQ(AvgOnRequestQLoad("qload", "2", player_), GEAR_SC_SEQ_END);  // yes
    EXPECT_TRUE(player_->HasLoadStream());
    EXPECT_EQ(Questions(), (std::vector<std::string>{"クイックセーブデータ 2番をロードします。よろしいですか？",
                                                     "クイックセーブデータ 2番をロードします。よろしいですか？"}));
    player_->ClearLoadStream();
    EXPECT_EQ(AvgOnRequestQLoadEx("qloadex", QuickSavePath(2).c_str(), player_), GEAR_SC_SEQ_END);
    EXPECT_TRUE(player_->HasLoadStream());
    EXPECT_EQ(Questions().back(), "クイックロードします。よろしいですか？");
}

TEST_F(SystemCommands, AQuickLoadOfAPathOpensOnlyASaveInsideTheSaveFolder) {
    // A scenario row can post "qloadex" with any path: outside the save folder nothing is
    // opened and nothing asked, also through a climb or a link that leads out.
    gear_test::WriteFile((dir_ / "outside.sav").string(), "a save");
    const std::string folder = AvgSaveFolderPath("");
    std::filesystem::create_symlink(dir_ / "outside.sav", plat::ToFileSystemPath(folder + "link.sav"));
    for (const std::string& path : {(dir_ / "outside.sav").string(), folder + "..\\outside.sav", folder + "link.sav"}) {
        EXPECT_EQ(AvgOnRequestQLoadEx("qloadex", path.c_str(), player_), GEAR_SC_SEQ_DONE) << path;
        EXPECT_FALSE(player_->HasLoadStream()) << path;
    }
    EXPECT_TRUE(Questions().empty());
}

// A load ends the running game: a save that cannot be read says so and the game goes on.
TEST_F(SystemCommands, ASaveThatCannotBeReadIsRefusedBeforeTheGameIsLeft) {
    WriteSave(QuickSavePath(1));
    const std::string whole = gear_test::ReadFileText(plat::ToFileSystemPath(QuickSavePath(1)));
    const std::string failure = "ロードに失敗しました。\nファイルが壊れている可能性があります";
    for (const std::string& bytes : {whole.substr(0, whole.size() - 100), whole.substr(0, 700), std::string()}) {
        gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(1)), bytes);
        EXPECT_EQ(AvgOnRequestQLoad("qload", "1", player_), GEAR_SC_SEQ_DONE) << bytes.size();
        EXPECT_EQ(AvgOnRequestQLoadEx("qloadex", QuickSavePath(1).c_str(), player_), GEAR_SC_SEQ_DONE);
        loadChoice_ = QuickSavePath(1);
        EXPECT_EQ(AvgOnRequestLoad("load", "", player_), GEAR_SC_SEQ_DONE);
        EXPECT_FALSE(player_->HasLoadStream());
        const std::vector<std::string> shown = Questions();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), failure), 3) << bytes.size();
        windows_->shown.clear();
    }
}

// A save that reads fine but resumes where the scenario, edited since, has no label or
// line any more is refused the same way; one whose label and line are still there loads.
TEST_F(SystemCommands, ASaveWhoseLabelOrLineIsGoneIsRefusedBeforeTheGameIsLeft) {
    WriteSave(QuickSavePath(1));
    const std::string failure = "ロードに失敗しました。\nファイルが壊れている可能性があります";
    const struct {
        const char* what;
        const char* rows;  // the scenario file the save was made in, as edited
        bool loads;
    } cases[] = {
        {"label renamed", "1,@t01_renamed,\r\n2,,page\r\n", false},
        {"line renumbered", "1,@t01_tg_entry_,\r\n3,,page\r\n", false},
        {"rows around it changed", "1,@t01_tg_entry_,\r\n2,,other page\r\n3,,new page\r\n", true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(player_->RemoveFile("main"), S_OK) << c.what;
        const std::string rows = Sjis(std::string("%line%,%seq%,%text%\r\n") + c.rows);
        ref_ptr<GearMemStream> file(new GearMemStream());
        file->Write(rows.data(), static_cast<uint32_t>(rows.size()));
        file->Seek(0);
        ASSERT_EQ(player_->AppendFile(file.Get(), "main"), S_OK) << c.what;

        const GEAR_SC_SEQ_RESULT result = c.loads ? GEAR_SC_SEQ_END : GEAR_SC_SEQ_DONE;
        EXPECT_EQ(AvgOnRequestQLoad("qload", "1", player_), result) << c.what;
        EXPECT_EQ(AvgOnRequestQLoadEx("qloadex", QuickSavePath(1).c_str(), player_), result) << c.what;
        loadChoice_ = QuickSavePath(1);
        EXPECT_EQ(AvgOnRequestLoad("load", "", player_), result) << c.what;
        EXPECT_EQ(player_->HasLoadStream(), c.loads) << c.what;
        const std::vector<std::string> shown = Questions();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), failure), c.loads ? 0 : 3) << c.what;
        player_->ClearLoadStream();
        windows_->shown.clear();
    }
}

TEST_F(SystemCommands, ALoadClosedWithoutAChoiceGoesOnAndKeepsAGameLeftToLoad) {
    WriteSave(QuickSavePath(1));
    AvgOnRequestQLoadEx("qloadex", QuickSavePath(1).c_str(), player_);
    ASSERT_TRUE(player_->HasLoadStream());
    EXPECT_EQ(AvgOnRequestLoad("load", "", player_), GEAR_SC_SEQ_DONE);
    EXPECT_TRUE(player_->HasLoadStream());
    // A chosen file that cannot be opened ends the run with nothing to load.
    loadChoice_ = (dir_ / "gone.sav").string();
    EXPECT_EQ(AvgOnRequestLoad("load", "", player_), GEAR_SC_SEQ_END);
    EXPECT_FALSE(player_->HasLoadStream());
    EXPECT_EQ(AvgOnRequestReturn("return", "", player_), GEAR_SC_SEQ_END);
}

}  // namespace
}  // namespace shelltest
