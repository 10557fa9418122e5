#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sdl/server_wait.h"

namespace {

// Xlib's wait for one event, as a window's unmap waits: it reads until its answer comes,
// and a dead connection reads nothing, so after the loss it would read for ever. This one
// gives up after many reads, which counts as the spin.
struct ServerWait {
    int lostAtRead = 0;  // 0: the answer comes at the third read
    int reads = 0;
    bool spun = false;

    void Run() {
        for (;;) {
            ++reads;
            if (lostAtRead == 0 && reads == 3) return;
            if (reads == lostAtRead) plat::ServerConnectionLost();
            if (reads > 100000) {
                spun = true;
                return;
            }
        }
    }
};

// The loss is for the whole process: each case runs in a child of its own and prints
// what it saw.
void Report(const char* what, bool alive, const ServerWait& wait, int laterCalls, bool laterAlive) {
    std::fprintf(stderr, "%s: alive=%d reads=%d spun=%d later=%d laterAlive=%d lost=%d\n", what, alive, wait.reads,
                 wait.spun, laterCalls, laterAlive, plat::IsServerConnectionLost());
    std::exit(0);
}

TEST(ServerWait, AnAnsweredWaitRunsToItsEnd) {
    ServerWait wait;
    EXPECT_TRUE(plat::CallWaitingOnServer([&] { wait.Run(); }));
    EXPECT_EQ(wait.reads, 3);
    EXPECT_FALSE(wait.spun);
}

TEST(ServerWaitDeathTest, ALossInsideAWaitEndsItThereAndNoLaterCallIsMade) {
    EXPECT_EXIT(
        {
            ServerWait wait{5};
            const bool alive = plat::CallWaitingOnServer([&] { wait.Run(); });
            int later = 0;
            const bool laterAlive = plat::CallWaitingOnServer([&] { ++later; });
            Report("inside", alive, wait, later, laterAlive);
        },
        testing::ExitedWithCode(0), "inside: alive=0 reads=5 spun=0 later=0 laterAlive=0 lost=1");
}

TEST(ServerWaitDeathTest, ALossOutsideAnyWaitReturnsToItsCallerAndNoLaterCallIsMade) {
    // A plain call (a flush, a reply) sees the loss, returns on its own and the program goes on.
    EXPECT_EXIT(
        {
            plat::ServerConnectionLost();
            ServerWait wait;
            const bool alive = plat::CallWaitingOnServer([&] { wait.Run(); });
            Report("outside", alive, wait, 0, alive);
        },
        testing::ExitedWithCode(0), "outside: alive=0 reads=0 spun=0 later=0 laterAlive=0 lost=1");
}

TEST(ServerWaitDeathTest, ALossSeenOnAnotherThreadNeverJumpsOntoThisOne) {
    // Another thread's Xlib call sees the loss while this one waits: that thread goes on,
    // and this wait ends when its own read sees the loss.
    EXPECT_EXIT(
        {
            std::atomic<bool> otherReturned{false};
            int reads = 0;
            const bool alive = plat::CallWaitingOnServer([&] {
                std::thread other([&] {
                    plat::ServerConnectionLost();
                    otherReturned = true;
                });
                other.join();
                for (;;) {
                    ++reads;
                    if (plat::IsServerConnectionLost()) plat::ServerConnectionLost();
                }
            });
            std::fprintf(stderr, "alive=%d otherReturned=%d reads=%d\n", alive, otherReturned.load(), reads);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "alive=0 otherReturned=1 reads=1");
}

void WatchAConnection(bool peerClosed) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(3);
    plat::WatchServerConnection(pair[0]);
    if (peerClosed) close(pair[1]);
}

// A fault inside a waiting call: the loss when the window system's socket is closed (GL's
// library going on with an answer that never came), a crash as ever while it is open.
void FaultInsideAWait(bool peerClosed) {
    WatchAConnection(peerClosed);
    const bool alive = plat::CallWaitingOnServer([] {
        volatile std::uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    });
    std::fprintf(stderr, "fault: alive=%d lost=%d\n", alive, plat::IsServerConnectionLost());
    std::_Exit(0);
}

TEST(ServerWaitDeathTest, AFaultInsideAWaitOnAClosedConnectionIsTheLoss) {
    EXPECT_EXIT(FaultInsideAWait(true), testing::ExitedWithCode(0), "was lost(.|\n)*fault: alive=0 lost=1");
}

TEST(ServerWaitDeathTest, AFaultInsideAWaitOnALiveConnectionStaysACrash) {
    EXPECT_DEATH(FaultInsideAWait(false), "");
}

// SIGSEGV sent by another process (or by the program itself) while it waits: no fault of
// the window system's, so it ends the program as it would anywhere else, and never counts
// as the loss, whether the connection is closed or not.
TEST(ServerWaitDeathTest, ASegvSentDuringAWaitEndsTheProgramAsSegv) {
    for (const bool peerClosed : {true, false})
        for (const bool queued : {true, false}) {
            SCOPED_TRACE(testing::Message() << "closed=" << peerClosed << " queued=" << queued);
            EXPECT_EXIT(
                {
                    // The default action, not a sanitizer's report of it.
                    signal(SIGSEGV, SIG_DFL);
                    alarm(10);
                    WatchAConnection(peerClosed);
                    const bool alive = plat::CallWaitingOnServer([queued] {
                        if (queued) sigqueue(getpid(), SIGSEGV, sigval{});
                        else raise(SIGSEGV);
                    });
                    std::fprintf(stderr, "went on: alive=%d lost=%d\n", alive, plat::IsServerConnectionLost());
                    std::_Exit(0);
                },
                testing::KilledBySignal(SIGSEGV), "");
        }
}

// Waits on two threads at once: neither takes the other's handler for the one there was
// before, so a crash after them is still a crash (not the same fault again for ever).
void CrashAfterWaitsOnTwoThreads() {
    signal(SIGSEGV, SIG_DFL);
    alarm(10);
    WatchAConnection(false);
    std::atomic<bool> firstInside{false};
    std::atomic<bool> secondDone{false};
    std::thread first([&] {
        plat::CallWaitingOnServer([&] {
            firstInside = true;
            while (!secondDone) std::this_thread::yield();
        });
    });
    while (!firstInside) std::this_thread::yield();
    plat::CallWaitingOnServer([] {});
    secondDone = true;
    first.join();
    plat::CallWaitingOnServer([] {
        volatile std::uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    });
    std::_Exit(0);
}

TEST(ServerWaitDeathTest, WaitsOnTwoThreadsLeaveACrashACrash) {
    EXPECT_EXIT(CrashAfterWaitsOnTwoThreads(), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
