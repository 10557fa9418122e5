#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/app/app.h"
#include "game/shell/game_identity.h"
#include "game/shell/shell.h"
#include "platform/app_identity.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/scoped_home.h"

namespace {

// A private home and runtime folder, and an empty current folder; restored afterwards.
class Shell : public ::testing::Test {
protected:
    gear_test::TempFolder dir_;
    gear_test::ScopedCurrentFolder here_{dir_ / "."};
    ScopedHome home_{dir_.path()};
};

TEST_F(Shell, StartUpFailuresSayWhyOnStderrAndEndWithAFailureStatus) {
    // No settings anywhere; then settings, but no window.
    gear_test::WriteFile(dir_ / "game" / "config.org", "[setting]\r\nscreen=window\r\n");
    for (bool withSettings : {false, true}) {
        gear_test::ScopedCurrentFolder in(withSettings ? dir_ / "game" : dir_.path());
        plat::ScopedRecordingSink boxes;
        testing::internal::CaptureStderr();
        const int status = RunGame(false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(status, 0) << withSettings;
        ASSERT_EQ(boxes.sink().shown.size(), 1u) << withSettings;
        const std::string text = plat::Cp932ToUtf8(boxes.sink().shown[0].text);
        EXPECT_NE(err.find(text), std::string::npos) << err;
    }
}

// The game's start fails on a scenario table whose columns are wrong: the box says so and
// the process does not end as if it had played.
TEST_F(Shell, AGameWhoseStartFailsEndsWithAFailureStatus) {
    gear_test::WriteFile(dir_ / "config.cfg",
                         "[config]\r\nsavedest=<mygame>\r\n[setting]\r\nscreen=window\r\n[archive]\r\nscenario=scen\r\n");
    gear_test::WriteFile(dir_ / "scen" / "_project.csv", "%nothing%\r\n1");
    plat::ScopedRecordingSink boxes;
    testing::internal::CaptureStderr();
    const int status = RunGame(true);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    std::vector<std::string> shown;
    for (const auto& box : boxes.sink().shown) shown.push_back(plat::Cp932ToUtf8(box.text));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "列定義が異常です（pj table)"), shown.end())
        << testing::PrintToString(shown);
}

// A second copy returns at once; one started for a developer mode (a script checking the
// scenario while the game runs) must not end as if its check had passed.
TEST_F(Shell, ASecondCopyReturnsAtOnce) {
    plat::SingleInstance first;
    ASSERT_TRUE(first.Acquire(kInstanceLockName));
    struct Case {
        std::vector<std::string> arguments;
        bool fails;
        const char* says;
    };
    const Case cases[] = {
        {{}, false, "already running\n"},
        {{"no3d"}, false, "already running\n"},
        {{"--check-scenario"}, true, "--check-scenario did not run"},
        {{"--check-scenario-nofile"}, true, "--check-scenario-nofile did not run"},
        {{"--preview"}, true, "--preview did not run"},
    };
    for (const Case& c : cases) {
        plat::ScopedRecordingSink boxes;
        testing::internal::CaptureStderr();
        const int status = RunGame(true, c.arguments);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string label = testing::PrintToString(c.arguments);
        EXPECT_EQ(status != 0, c.fails) << label;
        EXPECT_NE(err.find(c.says), std::string::npos) << label << err;
        EXPECT_TRUE(boxes.sink().shown.empty()) << label;  // it did not even look for its settings
    }
}

TEST_F(Shell, TheSettingsFileIsFoundHereOrInTheUserFolderAndCopiedThereOnce) {
    GearApp app;
    GearAppInfo info;
    FillGameAppInfo(&info);
    app.SetAppInfo(&info, nullptr);
    const std::filesystem::path user = dir_ / "home/.config/Pelmar Soft/Quillbrae体験版/config.cfg";

    // First start: the pristine copy, read-only as shipped, gives a writable file there.
    gear_test::WriteFile(dir_ / "config.org", "[setting]\r\nscreen=window\r\n");
    std::filesystem::permissions(dir_ / "config.org", std::filesystem::perms::owner_read);
    std::string logFolder;
    EXPECT_EQ(plat::ToFileSystemPath(FindConfig(app, logFolder)), user.string());
    EXPECT_EQ(plat::ToFileSystemPath(logFolder), user.parent_path().string() + "/");
    EXPECT_EQ(gear_test::ReadFileText(user), "[setting]\r\nscreen=window\r\n");
    EXPECT_NE(std::filesystem::status(user).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);

    // Later starts keep the player's file.
    gear_test::WriteFile(user, "[setting]\r\nscreen=full32\r\n");
    logFolder.clear();
    EXPECT_EQ(plat::ToFileSystemPath(FindConfig(app, logFolder)), user.string());
    EXPECT_EQ(gear_test::ReadFileText(user), "[setting]\r\nscreen=full32\r\n");

    // One in the current folder wins, and then no log folder is set.
    gear_test::WriteFile(dir_ / "config.cfg", "[setting]\r\n");
    logFolder.clear();
    EXPECT_EQ(FindConfig(app, logFolder), "config.cfg");
    EXPECT_EQ(logFolder, "");
}

// When the per-user folder cannot be made, the copy goes to the current folder, and the
// player is told where the settings went.
TEST_F(Shell, WithoutAUserFolderTheSettingsAreCopiedIntoTheCurrentFolder) {
    GearApp app;
    GearAppInfo info;
    FillGameAppInfo(&info);
    app.SetAppInfo(&info, nullptr);
    gear_test::WriteFile(dir_ / "blocker", "a file where the settings folder would go");
    setenv("XDG_CONFIG_HOME", (dir_ / "blocker" / "config").c_str(), 1);
    gear_test::WriteFile(dir_ / "config.org", "[setting]\r\nscreen=window\r\n");
    std::string logFolder;
    plat::ScopedRecordingSink boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindConfig(app, logFolder), "config.cfg");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gear_test::ReadFileText(dir_ / "config.cfg"), "[setting]\r\nscreen=window\r\n");
    EXPECT_EQ(logFolder, "");
    EXPECT_NE(err.find("config.cfg of the current folder"), std::string::npos) << err;
}

TEST_F(Shell, TheProgramTagsItsWindowsForTheDesktopBeforeMakingOne) {
    const std::string before = plat::ApplicationId();
    plat::SetApplicationId("");
    plat::ScopedRecordingSink boxes;
    testing::internal::CaptureStderr();
    RunGame(false);  // no settings: it ends before any window
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat::ApplicationId(), kAppUserModelId);
    plat::SetApplicationId(before);
}

}  // namespace
