#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/single_instance.h"
#include "tests/support/files.h"
#include "tests/support/scoped_environment.h"

namespace {

TEST(SingleInstance, OneHolderAtATimeInTheRuntimeFolder) {
    gear_test::TempFolder runtime;
    gear_test::ScopedEnvironment variables{{"XDG_RUNTIME_DIR", runtime.path().c_str()}};

    auto first = std::make_unique<plat::SingleInstance>();
    ASSERT_TRUE(first->Acquire("Gear_Test_Lock"));
    EXPECT_TRUE(std::filesystem::exists(runtime / "Gear_Test_Lock.lock"));
    plat::SingleInstance second;
    EXPECT_FALSE(second.Acquire("Gear_Test_Lock"));
    EXPECT_TRUE(second.HeldElsewhere());
    // Another process sees the lock too.
    const pid_t child = fork();
    if (child == 0) {
        plat::SingleInstance other;
        _exit(!other.Acquire("Gear_Test_Lock") && other.HeldElsewhere() ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Another name is another lock; once the holder is gone the lock is free.
    plat::SingleInstance unrelated;
    EXPECT_TRUE(unrelated.Acquire("Gear_Other_Lock"));
    first.reset();
    EXPECT_TRUE(second.Acquire("Gear_Test_Lock"));
    EXPECT_FALSE(second.HeldElsewhere());
}

// A cleanup, or the player's file manager, may take the lock file or its whole folder away
// while the game runs: a second start is still refused, in this process and in another.
TEST(SingleInstance, TheLockOutlivesItsFileAndItsFolder) {
    gear_test::ScopedEnvironment variables;
    const std::string name = "Gear_Gone_Lock_" + std::to_string(::getpid());
    const auto refusedInAnotherProcess = [&] {
        const pid_t child = fork();
        if (child == 0) {
            plat::SingleInstance other;
            _exit(!other.Acquire(name) && other.HeldElsewhere() ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "folder removed" : "file removed");
        auto runtime = std::make_unique<gear_test::TempFolder>();
        variables.Set("XDG_RUNTIME_DIR", runtime->path().string());
        auto first = std::make_unique<plat::SingleInstance>();
        ASSERT_TRUE(first->Acquire(name));
        if (wholeFolder) runtime.reset();
        else std::filesystem::remove(*runtime / (name + ".lock"));

        plat::SingleInstance second;
        EXPECT_FALSE(second.Acquire(name));
        EXPECT_TRUE(second.HeldElsewhere());
        EXPECT_TRUE(refusedInAnotherProcess());
        // Once the first copy ends, the next one starts.
        first.reset();
        EXPECT_TRUE(second.Acquire(name));
        EXPECT_FALSE(second.HeldElsewhere());
    }
}

}  // namespace
