#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/logs/special_folder.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// Points HOME and the XDG variables at a temporary folder; restores them afterwards.
class SpecialFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        variables_.Set("HOME", home_);
        variables_.Set("XDG_CONFIG_HOME", home_ + "/config");
        variables_.Set("XDG_DATA_HOME", home_ + "/data");
        folders_.SetNames("M", "P");
    }
    // A regular file where a folder would have to be made.
    void Block(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "in the way";
    }

    gear_test::TempFolder folder_;
    const std::string home_ = folder_.path().string();
    gear_test::ScopedEnvironment variables_;
    GearSpecialFolder folders_;
};

TEST(AddPathSeparatorTest, LooksAtWholeCharacters) {
    const std::string hyo = plat::Utf8ToCp932("表");  // 0x95 0x5C
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"a/b/", "a/b/"},
        {"C:\\dir", "C:\\dir\\"},
        {"x" + hyo, "x" + hyo + "\\"},  // the second byte of 表 is no separator
        {hyo + "\\", hyo + "\\"},
    };
    for (const auto& [in, out] : cases) {
        std::string path = in;
        AddPathSeparator(path);
        EXPECT_EQ(path, out) << plat::Cp932ToUtf8(in);
    }
}

TEST_F(SpecialFolderTest, ModeZeroKeepsBareNames) {
    EXPECT_EQ(folders_.GetMode(), 0);
    EXPECT_EQ(folders_.GetPath("save.dat"), "save.dat");
    EXPECT_EQ(folders_.GetScreenshotPath("cap.jpg"), "cap.jpg");
    folders_.SetMode(0, nullptr);  // mode 0 is reached only through SetNames
    EXPECT_EQ(folders_.GetMode(), 0);
}

TEST_F(SpecialFolderTest, DocumentsMode) {
    folders_.SetMode(1, nullptr);
    ASSERT_EQ(folders_.GetMode(), 1);
    const std::string path = folders_.GetPath("x.sav");
    EXPECT_EQ(path, home_ + "/Documents\\My Games\\M\\P\\x.sav");
    EXPECT_TRUE(fs::is_directory(home_ + "/Documents/My Games/M/P"));
    EXPECT_EQ(plat::ToFileSystemPath(path), home_ + "/Documents/My Games/M/P/x.sav");

    const std::string shot = folders_.GetScreenshotPath("cap.jpg");
    EXPECT_EQ(shot, home_ + "/Documents\\My Games\\M\\P\\screenshot\\cap.jpg");
    EXPECT_TRUE(fs::is_directory(home_ + "/Documents/My Games/M/P/screenshot"));
    EXPECT_EQ(folders_.GetPath(""), home_ + "/Documents\\My Games\\M\\P\\");  // the save folder
}

TEST_F(SpecialFolderTest, SavedGamesAndAppData) {
    folders_.SetMode(2, nullptr);
    ASSERT_EQ(folders_.GetMode(), 2);
    EXPECT_EQ(folders_.GetPath("g.sav"), home_ + "/data\\M\\P\\g.sav");
    EXPECT_TRUE(fs::is_directory(home_ + "/data/M/P"));
    EXPECT_EQ(folders_.GetAppDataPath("config.cfg"), home_ + "/config\\M\\P\\config.cfg");
    EXPECT_TRUE(fs::is_directory(home_ + "/config/M/P"));
    EXPECT_TRUE(folders_.IsWindows6OrLater());
}

TEST_F(SpecialFolderTest, JapaneseNamesReachTheFileSystemAsUtf8) {
    folders_.SetNames(plat::Utf8ToCp932("表メーカー").c_str(), plat::Utf8ToCp932("ソフト").c_str());
    const std::string path = folders_.GetAppDataPath("config.cfg");
    EXPECT_EQ(plat::ToFileSystemPath(path), home_ + "/config/表メーカー/ソフト/config.cfg");
    EXPECT_TRUE(fs::is_directory(home_ + "/config/表メーカー/ソフト"));
}

TEST_F(SpecialFolderTest, CustomModeAndRollBack) {
    const std::string custom = home_ + "/saves/here";
    folders_.SetMode(3, custom.c_str());
    ASSERT_EQ(folders_.GetMode(), 3);
    EXPECT_EQ(folders_.GetPath("a.sav"), custom + "\\a.sav");
    EXPECT_TRUE(fs::is_directory(custom));

    Block(home_ + "/blocked");
    folders_.SetMode(3, (home_ + "/blocked/sub").c_str());  // cannot be made
    EXPECT_EQ(folders_.GetMode(), 3);
    EXPECT_EQ(folders_.GetCustomFolder(), custom);

    folders_.SetMode(1, nullptr);
    ASSERT_EQ(folders_.GetMode(), 1);
    folders_.SetMode(3, "relative/folder");  // never made relative to wherever we run
    EXPECT_EQ(folders_.GetMode(), 1);
    EXPECT_FALSE(fs::exists("relative"));
    folders_.SetMode(7, nullptr);
    EXPECT_EQ(folders_.GetMode(), 1);
}

TEST_F(SpecialFolderTest, FoldersThatCannotBeMadeFallBackToBareNames) {
    folders_.SetMode(1, nullptr);
    ASSERT_EQ(folders_.GetMode(), 1);
    Block(home_ + "/Documents/My Games/M/P/screenshot");
    EXPECT_EQ(folders_.GetScreenshotPath("cap.jpg"), "cap.jpg");
    Block(home_ + "/config");
    EXPECT_EQ(folders_.GetAppDataPath("config.cfg"), "config.cfg");

}

// A save folder that stood and has gone (a drive taken out) is not made again with its
// parents on the disk below: its paths still name it, so writes there fail. One that was
// missing at the first look is made (a first start), and a screenshot folder removed from a
// save folder that stands is made again.
TEST_F(SpecialFolderTest, AUserDataFolderThatHasGoneIsNotMadeAgain) {
    const std::string drive = home_ + "/media/stick";
    const std::string custom = drive + "/saves";
    folders_.SetMode(3, custom.c_str());
    ASSERT_EQ(folders_.GetMode(), 3);
    EXPECT_TRUE(fs::is_directory(custom));
    EXPECT_EQ(folders_.GetScreenshotPath("a.jpg"), custom + "\\screenshot\\a.jpg");
    fs::remove_all(custom + "/screenshot");
    EXPECT_EQ(folders_.GetScreenshotPath("b.jpg"), custom + "\\screenshot\\b.jpg");
    EXPECT_TRUE(fs::is_directory(custom + "/screenshot"));

    fs::remove_all(drive);
    EXPECT_EQ(folders_.GetPath("q.sav"), custom + "\\q.sav");
    EXPECT_EQ(folders_.GetPath(""), custom + "\\");
    EXPECT_EQ(folders_.GetScreenshotPath("c.jpg"), custom + "\\screenshot\\c.jpg");
    folders_.SetMode(3, custom.c_str());
    EXPECT_EQ(folders_.GetMode(), 3);
    EXPECT_FALSE(fs::exists(drive));

    fs::create_directories(custom);  // the drive is back
    EXPECT_EQ(folders_.GetScreenshotPath("d.jpg"), custom + "\\screenshot\\d.jpg");
    EXPECT_TRUE(fs::is_directory(custom + "/screenshot"));
}

TEST_F(SpecialFolderTest, LogFolder) {
    EXPECT_EQ(folders_.GetLogPath("device.log"), "device.log");
    folders_.SetLogFolder((home_ + "/missing").c_str());
    EXPECT_EQ(folders_.GetLogFolder(), "");
    EXPECT_EQ(folders_.GetLogPath("device.log"), "device.log");

    folders_.SetLogFolder(home_.c_str());
    EXPECT_EQ(folders_.GetLogFolder(), home_ + "\\");
    EXPECT_EQ(folders_.GetLogPath("device.log"), home_ + "\\device.log");

    fs::create_directories(home_ + "/logs");
    folders_.SetLogFolder((home_ + "/logs/").c_str());
    EXPECT_EQ(folders_.GetLogPath("system.log"), home_ + "/logs/system.log");
    fs::remove_all(home_ + "/logs");  // removed after it was set: made again
    EXPECT_EQ(folders_.GetLogPath("system.log"), home_ + "/logs/system.log");
    EXPECT_TRUE(fs::is_directory(home_ + "/logs"));
    fs::remove_all(home_ + "/logs");
    Block(home_ + "/logs");  // and when it cannot be made, the current folder
    EXPECT_EQ(folders_.GetLogPath("system.log"), "system.log");

    folders_.SetLogFolder(nullptr);
    EXPECT_EQ(folders_.GetLogFolder(), "");
}

}  // namespace
