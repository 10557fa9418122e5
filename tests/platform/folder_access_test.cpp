#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_system.h"
#include "tests/support/files.h"

namespace {

TEST(FolderAccess, TellsWhatStandsAtAPathAndTriesAWrite) {
    gear_test::TempFolder dir;
    std::filesystem::create_directories(dir.path() / "folder");
    std::ofstream(dir.path() / "file") << "x";
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "folder" / "taken");
    const std::string folder = (dir.path() / "folder").string();
    EXPECT_EQ(plat::ExamineFolder(folder), plat::FolderAccess::Writable);
    EXPECT_EQ(plat::ExamineFolder((dir.path() / "file").string()), plat::FolderAccess::NotFolder);
    EXPECT_EQ(plat::ExamineFolder((dir.path() / "none").string()), plat::FolderAccess::Missing);
    EXPECT_TRUE(plat::TryWriteInFolder(folder, "fresh"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "folder" / "fresh")) << "removed again";
    // A link at the name is neither followed nor replaced.
    EXPECT_FALSE(plat::TryWriteInFolder(folder, "taken"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
    EXPECT_FALSE(plat::TryWriteInFolder(folder, "../escape"));
}

TEST(FolderAccess, OnlyAnExistingFolderIsShownInTheFileManager) {
    gear_test::TempFolder dir;
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_FALSE(plat::OpenFolderInFileManager((dir.path() / "file").string(), "true"));
    EXPECT_FALSE(plat::OpenFolderInFileManager((dir.path() / "missing").string(), "true"));
    EXPECT_FALSE(plat::OpenFolderInFileManager(dir.path().string(), "/no/such/opener"));
    EXPECT_TRUE(plat::OpenFolderInFileManager(dir.path().string(), "true"));
}

}  // namespace
