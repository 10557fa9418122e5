#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

namespace plat {

namespace {

// Long enough for any copy's read, join and write; short enough that a player waits for a
// stopped copy no longer than for a slow disk.
constexpr uint32_t kLockWaitMs = 2000;
// How often a wait looks whether the session asked the program to end.
constexpr uint32_t kLockPauseMs = 50;

// The lock files this process last went on without: said once, and not waited for again
// (a settings write at quitting takes the lock once per entry) until one is had.
std::mutex g_withoutLockMutex;
std::set<std::string> g_withoutLock;

bool GoingOnWithoutLock(const std::string& lockPath) {
    const std::lock_guard hold(g_withoutLockMutex);
    return g_withoutLock.count(lockPath) != 0;
}

void LockHad(const std::string& lockPath) {
    const std::lock_guard hold(g_withoutLockMutex);
    g_withoutLock.erase(lockPath);
}

void GoOnWithoutLock(const std::string& lockPath, const std::string& why) {
    {
        const std::lock_guard hold(g_withoutLockMutex);
        if (!g_withoutLock.insert(lockPath).second) return;
    }
    SayOnStderr(lockPath + ": " + why + ": going on without the folder's lock\n");
}

int OpenLockFile(const std::string& lockPath) {
    int fd;
    // Non-blocking: a pipe planted at the name must not stall the open.
    do fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// 0 when the lock is had at once, else why not (EWOULDBLOCK: another holds it).
int TryLock(int fd) {
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

// The lock waited for in the kernel's queue, on a thread of its own, since flock has no time
// limit: one who polls loses, time after time, to a holder that takes it again at once. A
// wait given up leaves the thread to let go of the lock as soon as it is had. Answers as
// TryLock.
int WaitForLock(int fd) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool got = false, ended = false, givenUp = false;
        int error = 0;
    };
    const auto wait = std::make_shared<Wait>();
    // The same open file: a lock the thread gets is the caller's.
    const int waiterFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiterFd < 0) return errno;
    // Signals stay with the threads that take them: the game's frame wait wakes on its own.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    int error = 0;
    try {
        std::thread([wait, waiterFd] {
            int locked;
            do locked = ::flock(waiterFd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            const int error = errno;
            const std::lock_guard hold(wait->mutex);
            if (locked == 0 && wait->givenUp) ::flock(waiterFd, LOCK_UN);
            ::close(waiterFd);
            wait->got = locked == 0;
            wait->error = error;
            wait->ended = true;
            wait->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        ::close(waiterFd);
        error = EWOULDBLOCK;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) return error;
    // On the system's clock whatever clock a test installed: the holder is another process.
    const SystemClock clock;
    const uint32_t start = clock.NowMs();
    std::unique_lock hold(wait->mutex);
    // The session's end waits for nobody: the game is to end within moments.
    for (uint32_t waited = 0; !wait->ended && waited < kLockWaitMs && !SessionEnding();
         waited = clock.NowMs() - start)
        wait->done.wait_for(hold, std::chrono::milliseconds(std::min(kLockPauseMs, kLockWaitMs - waited)));
    if (wait->got) return 0;
    wait->givenUp = true;
    return wait->ended ? wait->error : EWOULDBLOCK;
}

}  // namespace

FolderLock::FolderLock(std::string_view sjisFilePath)
    : FolderLock(FileSystemPath{ToFileSystemPath(sjisFilePath)}) {}

FolderLock::FolderLock(FileSystemPath fileSystemPath) {
    const std::string_view path = fileSystemPath.path;
    const size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "." : path.substr(0, slash));
    const std::string lockPath = folder + "/" + kFileName;
    const int fd = OpenLockFile(lockPath);
    if (fd < 0) {
        if (errno == ENOENT) return;  // no folder
        GoOnWithoutLock(lockPath, errno == ELOOP
                                      ? "a link, not followed"
                                      : "cannot be made (" + std::string(std::strerror(errno)) + ")");
        return;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // A second name of another file (a hard link planted here) would have that file changed
    // and locked, as a followed symlink would.
    if (statted && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        ::close(fd);
        GoOnWithoutLock(lockPath, "a link, not followed");
        return;
    }
    if (!statted || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        GoOnWithoutLock(lockPath, "not a file of this user's, not used");
        return;
    }
    // Made wider by hand or by an older copy: another user who can open it can hold it.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);

    int error = TryLock(fd);
    if (error == EWOULDBLOCK && !GoingOnWithoutLock(lockPath)) error = WaitForLock(fd);
    if (error == 0) {
        fd_ = fd;
        LockHad(lockPath);
        return;
    }
    ::close(fd);
    GoOnWithoutLock(lockPath,
                    error != EWOULDBLOCK ? "cannot be locked (" + std::string(std::strerror(error)) + ")"
                    : SessionEnding()
                        ? "held by another process as this one ends"
                        : "held by another process for " + std::to_string(kLockWaitMs / 1000) + " s");
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
