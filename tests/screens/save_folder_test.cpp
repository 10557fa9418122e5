// Where saves go: the folder rules, and the first-start dialogs run over the game window
// with the user's steps from the overlay's script.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "game/screens/save_folder_dialogs.h"
#include "tests/screens/screen_fixture.h"

namespace shelltest {
namespace {

using What = plat::ui::Dialog::Input::What;
using plat::HeadlessOverlay;
using Problem = AvgSaveFolderProblem;

class SaveFolder : public ScreenTest {
protected:
    std::string Path(const char* name) { return (dir_ / name).string(); }
};

TEST_F(SaveFolder, TheRulesOfAFolder) {
    std::filesystem::create_directories(dir_ / "ok");
    gear_test::WriteFile(dir_ / "file", "x");
    const std::vector<std::pair<std::string, Problem>> cases = {
        {"", Problem::NotAbsolute},
        {"saves", Problem::NotAbsolute},
        {"./saves", Problem::NotAbsolute},
        {"C:\\saves", Problem::NotAbsolute},
        {Path("missing"), Problem::Missing},
        {Path("file"), Problem::NotFolder},
        {Path("ok"), Problem::None},
    };
    for (const auto& [folder, problem] : cases) EXPECT_EQ(AvgExamineSaveFolder(folder, true), problem) << folder;
    EXPECT_TRUE(SaveFolderBrowseCheck(Path("ok")));
    EXPECT_FALSE(SaveFolderBrowseCheck(Path("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "ok")) << "the write test leaves nothing behind";
}

// Root writes in any folder of a writable file system: under root the check runs on a thread
// that has become an ordinary user. The kernel keeps a thread's user of its own (the C
// library's setuid changes every thread, the system calls only the caller's), and that user
// ends with the thread. Answers why the check could not run there (the process may not change
// its user, or that user cannot reach the folder), or nothing when it ran.
std::string AsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& check) {
    if (geteuid() != 0) {
        check();
        return {};
    }
    constexpr long kNobody = 65534;
    std::string notRun;
    std::thread([&] {
        if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 ||
            syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) {
            notRun = std::string("this process may not become an ordinary user: ") + std::strerror(errno);
            return;
        }
        if (access(folder.c_str(), X_OK) != 0) {
            notRun = "an ordinary user cannot reach " + folder.string() + ": " + std::strerror(errno);
            return;
        }
        ASSERT_NE(geteuid(), 0u);
        check();
    }).join();
    return notRun;
}

TEST_F(SaveFolder, AFolderThisUserCannotWriteInIsRefused) {
    std::filesystem::create_directories(dir_ / "locked");
    ASSERT_EQ(chmod((dir_ / "locked").c_str(), 0555), 0);
    // The ordinary user passes through the test's folder to reach it.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
    const std::string notRun = AsOrdinaryUser(dir_ / "locked", [&] {
        EXPECT_EQ(AvgExamineSaveFolder(Path("locked"), true), Problem::ReadOnly);
        EXPECT_FALSE(SaveFolderBrowseCheck(Path("locked")));
        EXPECT_FALSE(AvgAcceptSaveFolder(Path("locked")));
    });
    chmod((dir_ / "locked").c_str(), 0755);
    if (!notRun.empty()) {
        if (std::getenv("CI")) FAIL() << notRun;
        GTEST_SKIP() << notRun;
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "指定されたフォルダは保存先として使用できません：\n指定されたフォルダは読み込み専用です。");
    EXPECT_EQ(boxes_.sink().shown[0].icon, plat::MessageBoxIcon::Warning);
}

TEST_F(SaveFolder, AMissingFolderIsMadeOnlyWhenThePlayerAgrees) {
    const std::string folder = Path("new/deeper");
    boxes_.sink().answers = {plat::MessageBoxResult::No, plat::MessageBoxResult::Yes};
    EXPECT_FALSE(AvgAcceptSaveFolder(folder));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(AvgAcceptSaveFolder(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_EQ(boxes_.sink().shown.size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "指定されたフォルダは存在しません。作成しますか？\n " + folder);
    EXPECT_EQ(Utf8(boxes_.sink().shown[0].caption.c_str()), "フォルダ作成確認");
    EXPECT_EQ(boxes_.sink().shown[0].buttons, plat::MessageBoxButtons::YesNo);
    EXPECT_EQ(boxes_.sink().shown[0].icon, plat::MessageBoxIcon::Question);

    EXPECT_FALSE(AvgAcceptSaveFolder("relative"));
    EXPECT_EQ(BoxTexts().back(), "フォルダはフルパスで指定してください。");
}

// The first dialog leaves only by its two buttons, Enter pressing the default one; the second goes back to it when
// cancelled; the default radio gives the default place whatever was typed.
TEST_F(SaveFolder, TheFirstStartDialogsAnswerTheDefaultOrAFolder) {
    const std::string mine = Path("mine");
    std::filesystem::create_directories(mine);
    struct Case {
        const char* name;
        std::vector<HeadlessOverlay::ScriptedDialogStep> steps;
        std::string answer;
        int dialogs;
        size_t stepsLeft = 0;
    };
    auto step = [](What what, int id = 0, std::string text = {}) {
        return HeadlessOverlay::Step(what, id, 0, 20, std::move(text));
    };
    const std::vector<Case> cases = {
        {"default", {step(What::Click, 1018)}, "", 1},
        {"Escape and the close box do nothing", {step(What::Cancel), step(What::CloseBox), step(What::Click, 1018)}, "", 1},
        // The steps after Enter would choose a folder, were Enter not heard.
        {"Enter presses the default button",
         {step(What::Ok), step(What::Click, 1019), step(What::Click, 1016), step(What::Type, 1014, mine),
          step(What::Ok)},
         "",
         1,
         4},
        {"a folder",
         {step(What::Click, 1019), step(What::Type, 1014, "/typed/before/custom"), step(What::Click, 1016),
          step(What::Type, 1014, mine), step(What::Ok)},
         mine,
         2},
        {"cancel goes back",
         {step(What::Click, 1019), step(What::CloseBox), step(What::Click, 1018)},
         "",
         3},
        {"the default radio wins",
         {step(What::Click, 1019), step(What::Click, 1016), step(What::Type, 1014, mine), step(What::Click, 1012),
          step(What::Ok)},
         "",
         2},
    };
    for (const Case& c : cases) {
        window_->overlay.dialogCaptions.clear();
        window_->overlay.dialogScript.assign(c.steps.begin(), c.steps.end());
        EXPECT_EQ(AskSaveFolder(), c.answer) << c.name;
        EXPECT_EQ(window_->overlay.dialogScript.size(), c.stepsLeft) << c.name;
        EXPECT_EQ(window_->overlay.dialogCaptions.size(), static_cast<size_t>(c.dialogs)) << c.name;
    }
    EXPECT_EQ(window_->overlay.dialogCaptions[0], GearSjis("セーブデータ保存フォルダー選択"));
    EXPECT_TRUE(boxes_.sink().shown.empty());
}

TEST_F(SaveFolder, TheSecondDialogShowsTheDefaultFolderUntilTheCustomOneIsChosen) {
    std::string shown;
    bool readOnly = false, browseEnabled = true;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
        if (const plat::ui::Control* edit = d.Find(1014)) {
            shown = edit->text;
            readOnly = edit->readOnly;
            browseEnabled = d.Find(1015)->enabled;
        }
    };
    Script(What::Click, 1019);
    Script(What::CloseBox);
    Script(What::Click, 1018);  // the first dialog, back
    ASSERT_EQ(AskSaveFolder(), "");
    EXPECT_EQ(shown, ShowDefaultSaveFolder());
    const std::string tail = "/" + app_->AppInfo().manufacture + "/" + app_->AppInfo().product + "/";
    ASSERT_GT(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << "the maker and product name it";
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(browseEnabled);
}

TEST_F(SaveFolder, ClosingTheWindowDuringTheFirstStartDialogsQuits) {
    platform_.Script(*window_, plat::CurrentClock().NowMs() + 100, plat::Message{plat::Msg::Close});
    EXPECT_THROW(AskSaveFolder(), GearAppQuitException);
    EXPECT_TRUE(window_->overlay.dialogs.empty());
}

}  // namespace
}  // namespace shelltest
