#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/folder_lock.h"
#include "platform/message_box.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

fs::path LockFileOf(const gear_test::TempFolder& folder) {
    return folder / plat::FolderLock::kFileName;
}

// Whether another process could take the folder's lock now, without waiting for it.
bool FreeForAnotherProcess(const fs::path& lockFile) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDONLY);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the lock is had once its holder has gone. The wait given up may still hold it a
// moment, as it lets go.
bool HadOnceFree(const std::string& file) {
    for (const Clock::time_point start = Clock::now(); MsSince(start) < 30000;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (plat::FolderLock(file).Held()) return true;
    return false;
}

// Another copy of the game stopped (kill -STOP, a suspended session) while it holds the lock.
class StoppedHolder {
public:
    explicit StoppedHolder(const std::string& file) : pid_(fork()) {
        if (pid_ == 0) {
            const plat::FolderLock lock(file);
            if (!lock.Held()) _exit(1);
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedHolder() { End(); }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;

    bool stopped() const { return stopped_; }
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
    bool stopped_ = false;
};

using gear_test::ModeOf;

TEST(FolderLock, HoldsAFileOnlyThePlayerCanOpenUntilItGoes) {
    gear_test::TempFolder folder;
    const std::string file = (folder / "gsave.dat").string();
    const gear_test::ScopedUmask open(0);
    auto lock = std::make_unique<plat::FolderLock>(file);  // the file itself need not stand
    EXPECT_TRUE(lock->Held());
    EXPECT_EQ(ModeOf(LockFileOf(folder)), 0600u);
    EXPECT_FALSE(FreeForAnotherProcess(LockFileOf(folder)));
    lock.reset();
    EXPECT_TRUE(FreeForAnotherProcess(LockFileOf(folder)));

    // One left open to others (by hand, by an older copy) is closed to them again.
    ASSERT_EQ(::chmod(LockFileOf(folder).c_str(), 0666), 0);
    EXPECT_TRUE(plat::FolderLock(file).Held());
    EXPECT_EQ(ModeOf(LockFileOf(folder)), 0600u);

    // A folder that is not there is not locked, and nothing is made or said.
    testing::internal::CaptureStderr();
    const plat::FolderLock gone((folder / "gone" / "gsave.dat").string());
    EXPECT_FALSE(gone.Held());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

// A stopped copy froze the other for good at its next save. Passed over after about 2 s,
// once said; not waited for again until the lock is had, then waited for again.
TEST(FolderLock, AHolderThatKeepsItIsPassedOverAndWaitedForOnlyOnce) {
    gear_test::TempFolder folder;
    const std::string file = (folder / "config.cfg").string();
    const std::string said = LockFileOf(folder).string() +
                             ": held by another process for 2 s: going on without the folder's lock\n";
    auto holder = std::make_unique<StoppedHolder>(file);
    ASSERT_TRUE(holder->stopped());

    testing::internal::CaptureStderr();
    auto start = Clock::now();
    EXPECT_FALSE(plat::FolderLock(file).Held());
    EXPECT_GE(MsSince(start), 1900);
    start = Clock::now();
    EXPECT_FALSE(plat::FolderLock(file).Held());
    EXPECT_LT(MsSince(start), 1000) << "waited again for a holder already passed over";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);

    holder.reset();
    EXPECT_TRUE(HadOnceFree(file));
    holder = std::make_unique<StoppedHolder>(file);
    ASSERT_TRUE(holder->stopped());
    testing::internal::CaptureStderr();
    start = Clock::now();
    EXPECT_FALSE(plat::FolderLock(file).Held());
    EXPECT_GE(MsSince(start), 1900);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    holder.reset();
    EXPECT_TRUE(HadOnceFree(file));
}

// The session's request to end (the game's handler notes it) ends the wait: the game ends
// within moments whatever another process holds. In a child: the note is never taken back.
TEST(FolderLock, TheSessionsEndStopsTheWait) {
    gear_test::TempFolder folder;
    const std::string file = (folder / "config.cfg").string();
    const StoppedHolder holder(file);
    ASSERT_TRUE(holder.stopped());
    const auto run = [&file] {
        struct sigaction ending {};
        ending.sa_handler = [](int) { plat::NoteSessionEnding(); };
        sigemptyset(&ending.sa_mask);
        sigaction(SIGTERM, &ending, nullptr);
        const Clock::time_point start = Clock::now();
        std::atomic<long long> signalledAt{-1};
        std::thread session([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            signalledAt = MsSince(start);
            kill(getpid(), SIGTERM);
        });
        const bool held = plat::FolderLock(file).Held();
        const long long returnedAt = MsSince(start);
        session.join();
        // A signal that came after the wait was over says nothing of it.
        const bool inTime = signalledAt >= 1900 || returnedAt - signalledAt < 1000;
        std::fprintf(stderr, "held=%d ended in time=%d\n", held, inTime);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "held by another process .*: going on without the folder's lock\nheld=0 ended in time=1\n");
}

// What another user could plant at the lock file's name, or what keeps one from being made:
// not followed, not used, not waited for, said once.
TEST(FolderLock, ALockFileThatCannotBeTheUsersOwnIsNotUsed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& lockFile, const fs::path& aside)> plant;
        const char* said;
    };
    const Case cases[] = {
        {"a link to a file of the player's",
         [](const fs::path& lockFile, const fs::path& aside) {
             std::ofstream(aside) << "saves";
             ::chmod(aside.c_str(), 0644);
             fs::create_symlink(aside, lockFile);
         },
         "a link, not followed"},
        {"a hard link to a file of the player's",
         [](const fs::path& lockFile, const fs::path& aside) {
             std::ofstream(aside) << "saves";
             ::chmod(aside.c_str(), 0644);
             fs::create_hard_link(aside, lockFile);
         },
         "a link, not followed"},
        {"a link to nothing",
         [](const fs::path& lockFile, const fs::path& aside) { fs::create_symlink(aside, lockFile); },
         "a link, not followed"},
        {"a pipe", [](const fs::path& lockFile, const fs::path&) { ::mkfifo(lockFile.c_str(), 0600); },
         "not a file of this user's, not used"},
        {"a folder", [](const fs::path& lockFile, const fs::path&) { fs::create_directory(lockFile); },
         "cannot be made (Is a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gear_test::TempFolder folder, elsewhere;
        const fs::path aside = elsewhere / "target";
        c.plant(LockFileOf(folder), aside);
        const unsigned asideMode = ModeOf(aside);
        testing::internal::CaptureStderr();
        const plat::FolderLock lock((folder / "gsave.dat").string());
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  LockFileOf(folder).string() + ": " + c.said + ": going on without the folder's lock\n");
        EXPECT_EQ(ModeOf(aside), asideMode);
        if (asideMode != 0) {
            EXPECT_EQ(gear_test::ReadFileText(aside), "saves");
            EXPECT_TRUE(FreeForAnotherProcess(aside)) << "the player's file was locked";
        }
        // Taken again once what stood there is gone.
        fs::remove(LockFileOf(folder));
        EXPECT_TRUE(plat::FolderLock((folder / "gsave.dat").string()).Held());
    }
}

TEST(FolderLock, AnotherUsersLockFileIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    gear_test::TempFolder folder;
    const fs::path lockFile = LockFileOf(folder);
    std::ofstream(lockFile).close();
    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    const plat::FolderLock lock((folder / "gsave.dat").string());
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        lockFile.string() + ": not a file of this user's, not used: going on without the folder's lock\n");
    EXPECT_EQ(ModeOf(lockFile), 0644u);
    fs::remove(lockFile);
    EXPECT_TRUE(plat::FolderLock((folder / "gsave.dat").string()).Held());
}

// A folder the player may read and not write: the shared file's write fails on its own.
TEST(FolderLock, AFolderWhereNoLockFileCanBeMadeGoesOnWithoutIt) {
    gear_test::TempFolder folder;
    {
        const gear_test::UnwritableFolder readOnly(folder.path());
        if (!readOnly.made()) GTEST_SKIP() << "no folder this user cannot write in";
        testing::internal::CaptureStderr();
        const plat::FolderLock lock((folder / "gsave.dat").string());
        EXPECT_FALSE(lock.Held());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(LockFileOf(folder).string() + ": cannot be made (", 0), 0u) << said;
        EXPECT_NE(said.find("): going on without the folder's lock\n"), std::string::npos) << said;
    }
    EXPECT_TRUE(plat::FolderLock((folder / "gsave.dat").string()).Held());
}

}  // namespace
