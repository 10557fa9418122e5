/*
 * Checks the platform's folder helpers. ExamineFolder is expected to tell a writable folder from a
 * file or a missing path. TryWriteInFolder is watched through inotify, so the test sees it make
 * and remove a file and then a folder of the given name, in that order. A name already taken by a
 * link, or one reaching outside the folder, fails without writing. OpenFolderInFileManager runs
 * the given opener and is expected to succeed only for an existing folder.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/files.h"

namespace {

TEST(FolderAccess, TellsWhatStandsAtAPathAndTriesAWrite) {
    gear_test::TempFolder dir;
    std::filesystem::create_directories(dir.path() / "folder");
    std::ofstream(dir.path() / "file") << "x";
    // The link points at a name that does not exist, so the later check that "elsewhere" is still
    // absent shows nothing was written through it.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "folder" / "taken");
    const std::string folder = (dir.path() / "folder").string();
    EXPECT_EQ(plat::ExamineFolder(folder), plat::FolderAccess::Writable);
    EXPECT_EQ(plat::ExamineFolder((dir.path() / "file").string()), plat::FolderAccess::NotFolder);
    EXPECT_EQ(plat::ExamineFolder((dir.path() / "none").string()), plat::FolderAccess::Missing);
    // A file and then a folder of the name are made and removed again.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE), 0);
    EXPECT_EQ(plat::TryWriteInFolder(folder, "fresh"), plat::FolderWriteTest::Written);
    std::vector<std::string> seen;
    alignas(inotify_event) char events[4096];
    // The watch is non-blocking and the write has already returned, so one read takes the queued
    // events; four short records fit well within 4096 bytes.
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        seen.push_back(std::string(event->mask & IN_CREATE ? "made " : "removed ") +
                       (event->mask & IN_ISDIR ? "folder " : "file ") + event->name);
        // Each record is the fixed header followed by len bytes of padded name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    close(watch);
    EXPECT_EQ(seen, (std::vector<std::string>{"made file fresh", "removed file fresh", "made folder fresh",
                                              "removed folder fresh"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "folder" / "fresh")) << "removed again";
    // A link at the name is neither followed nor replaced.
    EXPECT_EQ(plat::TryWriteInFolder(folder, "taken"), plat::FolderWriteTest::FileFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
    EXPECT_EQ(plat::TryWriteInFolder(folder, "../escape"), plat::FolderWriteTest::FileFailed);
}

TEST(FolderAccess, OnlyAnExistingFolderIsShownInTheFileManager) {
    gear_test::TempFolder dir;
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_FALSE(plat::OpenFolderInFileManager((dir.path() / "file").string(), "true"));
    EXPECT_FALSE(plat::OpenFolderInFileManager((dir.path() / "missing").string(), "true"));
    EXPECT_FALSE(plat::OpenFolderInFileManager(dir.path().string(), "/no/such/opener"));
    // "true" exits at once with success, while a path that names no program fails.
    EXPECT_TRUE(plat::OpenFolderInFileManager(dir.path().string(), "true"));
}

}  // namespace
