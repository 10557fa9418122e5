#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace
