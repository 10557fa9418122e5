/*
 * Tests how engine paths (Shift-JIS, "\" between parts) become file-system paths and back, and how
 * folders, user folders and process arguments behave on that footing. The TempHome fixture points
 * HOME at a fresh temporary folder and clears both XDG variables, so each user folder resolves
 * from a known home. Tests that change variables go through variables_, which undoes them, and
 * TearDown removes the folder. Tests without the fixture need no home.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/process_args.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// A private home folder with the XDG variables cleared; all restored afterwards.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gear-fs-XXXXXX";
        // mkdtemp rewrites the X's in place, so pattern then names the folder it made.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        variables_.Clear("XDG_CONFIG_HOME");
        variables_.Clear("XDG_DATA_HOME");
        variables_.Set("HOME", home_);
    }
    void TearDown() override {
        fs::remove_all(home_);
    }

    std::string home_;
    gear_test::ScopedEnvironment variables_;
};

TEST(FileSystemPath, SeparatorsOutsideDoubleByteCharacters) {
    // 表 (0x95 0x5C) keeps its second byte; the real backslashes become "/".
    const std::string sjis = "data\\" + plat::Utf8ToCp932("表") + "\\x/y.txt";
    EXPECT_EQ(plat::ToFileSystemPath(sjis), "data/表/x/y.txt");
    // An empty path stays empty.
    EXPECT_EQ(plat::ToFileSystemPath(""), "");
    // The way back turns UTF-8 into Shift-JIS and keeps the slashes.
    EXPECT_EQ(plat::FromFileSystemPath("/h/表"), "/h/" + plat::Utf8ToCp932("表"));
}

TEST_F(TempHome, MakeFoldersAndChecks) {
    const std::string deep = home_ + "\\a\\" + plat::Utf8ToCp932("表") + "\\c";
    EXPECT_FALSE(plat::PathExists(deep));
    // Settings and saves go in the folders made: the player's alone, whatever the mask lets
    // through. One that stood keeps its mode.
    const gear_test::ScopedUmask mask(022);
    ASSERT_EQ(::chmod(home_.c_str(), 0755), 0);
    EXPECT_TRUE(plat::MakeFolders(deep));
    EXPECT_TRUE(fs::is_directory(home_ + "/a/表/c"));
    for (const char* made : {"/a", "/a/表", "/a/表/c"}) EXPECT_EQ(gear_test::ModeOf(home_ + made), 0700u) << made;
    EXPECT_EQ(gear_test::ModeOf(home_), 0755u);
    EXPECT_TRUE(plat::IsFolder(deep));
    EXPECT_TRUE(plat::MakeFolders(deep));  // already there
    // An empty path makes nothing and fails.
    EXPECT_FALSE(plat::MakeFolders(""));

    std::ofstream(home_ + "/file") << "x";
    EXPECT_TRUE(plat::IsFile(home_ + "/file"));
    EXPECT_FALSE(plat::IsFolder(home_ + "/file"));
    EXPECT_TRUE(plat::PathExists(home_ + "/file"));
    EXPECT_FALSE(plat::MakeFolders(home_ + "/file"));       // a file is in the way
    EXPECT_FALSE(plat::MakeFolders(home_ + "/file/below"));  // and cannot hold folders
}

TEST_F(TempHome, UserFoldersFollowXdg) {
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::AppData), home_ + "/.config");
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::SavedGames), home_ + "/.local/share");
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::Documents), home_ + "/Documents");

    // The trailing slash is dropped; a relative XDG_DATA_HOME is ignored and the default under
    // home is used.
    variables_.Set("XDG_CONFIG_HOME", home_ + "/cfg/");
    variables_.Set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::AppData), home_ + "/cfg");
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::SavedGames), home_ + "/.local/share");

    fs::create_directories(home_ + "/cfg");
    // The documents folder is read from user-dirs.dirs in the config folder, with $HOME expanded
    // and the result in Shift-JIS.
    std::ofstream(home_ + "/cfg/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/文書\"\n";
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::Documents), home_ + "/" + plat::Utf8ToCp932("文書"));
    std::ofstream(home_ + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";  // home itself: unset
    EXPECT_EQ(plat::GetUserFolder(plat::UserFolder::Documents), home_ + "/Documents");
}

TEST_F(TempHome, HomeFoldersShiftJisCannotNameStillWork) {
    for (const char* name : {"café", "a〜b"}) {
        const std::string home = home_ + "/" + name;
        fs::create_directory(home);
        variables_.Set("HOME", home);
        const std::string appData = plat::GetUserFolder(plat::UserFolder::AppData);
        // The engine-form folder converts back to the real UTF-8 path, though the name has no
        // Shift-JIS form.
        EXPECT_EQ(plat::ToFileSystemPath(appData), home + "/.config") << name;
        // The engine appends its own Shift-JIS names below the folder.
        const std::string folder = appData + "\\Maker\\" + plat::Utf8ToCp932("表");
        EXPECT_TRUE(plat::MakeFolders(folder)) << name;
        EXPECT_TRUE(fs::is_directory(home + "/.config/Maker/表")) << name;
        EXPECT_TRUE(plat::IsFolder(folder)) << name;
        EXPECT_EQ(plat::ListFolder(appData + "/Maker"), std::vector<std::string>{plat::Utf8ToCp932("表")});
        // Nothing is made under the lossy name itself.
        EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), 1) << name;
        fs::remove_all(home);
    }
}

TEST(ProcessArguments, ProgramPathComesFirst) {
    auto args = plat::ProcessArguments();
    ASSERT_FALSE(args.empty());
    // The first argument is the running test program's path.
    EXPECT_NE(args[0].find("test_platform"), std::string::npos) << args[0];
}

}  // namespace
