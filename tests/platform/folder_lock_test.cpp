#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/folder_lock.h"
#include "tests/support/files.h"

namespace {

// Whether another process could take the folder's lock now, without waiting for it.
bool FreeForAnotherProcess(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLock, HoldsTheFolderOfTheFileUntilItGoes) {
    gear_test::TempFolder folder;
    const std::string file = (folder / "gsave.dat").string();
    ASSERT_TRUE(FreeForAnotherProcess(folder.path().string()));
    auto lock = std::make_unique<plat::FolderLock>(file);  // the file itself need not stand
    EXPECT_TRUE(lock->Held());
    EXPECT_FALSE(FreeForAnotherProcess(folder.path().string()));
    lock.reset();
    EXPECT_TRUE(FreeForAnotherProcess(folder.path().string()));

    // A folder that is not there is not locked, and nothing is made.
    const plat::FolderLock gone((folder / "gone" / "gsave.dat").string());
    EXPECT_FALSE(gone.Held());
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

}  // namespace
