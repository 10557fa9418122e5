// Programs the game starts get the environment the game was started with: what the game set
// for its own libraries (the window backend at its start) stays out, what the user set stays in.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_identity.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/pcm_output.h"
#include "platform/sdl/sdl_platform.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool Names(const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

// Starts a program as the desktop's file manager would be, which runs a shell command with
// "$out" to write to; the lines it wrote.
std::vector<std::string> LinesOfAStartedProgram(const std::string& command) {
    gear_test::TempFolder dir;
    const fs::path opener = dir / "opener";
    std::ofstream(opener) << "#!/bin/sh\nout=\"$1/out.part\"\n" << command << " && mv \"$out\" \"$1/out\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    EXPECT_TRUE(plat::OpenFolderInFileManager(dir.path().string(), opener.c_str()));
    // Nobody waits for a started program: its word is looked for until it comes.
    for (int tries = 0; tries < 3000 && !fs::exists(dir / "out"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir / "out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_FALSE(lines.empty()) << "the started program wrote nothing";
    return lines;
}

std::vector<std::string> EnvironmentOfAStartedProgram() { return LinesOfAStartedProgram("env > \"$out\""); }

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ChildProcess, WhatTheGameSetForItselfStaysOutWhatTheUserSetStaysIn) {
    ScopedVariable own("GEAR_TEST_OWN", nullptr);
    ScopedVariable users("GEAR_TEST_USERS", "player's");
    plat::SetOwnEnvironment("GEAR_TEST_OWN", "game's");
    plat::SetOwnEnvironment("GEAR_TEST_USERS", "game's");
    EXPECT_STREQ(std::getenv("GEAR_TEST_OWN"), "game's");
    EXPECT_STREQ(std::getenv("GEAR_TEST_USERS"), "player's");

    const std::vector<std::string> child = EnvironmentOfAStartedProgram();
    EXPECT_FALSE(Names(child, "GEAR_TEST_OWN"));
    EXPECT_NE(std::find(child.begin(), child.end(), "GEAR_TEST_USERS=player's"), child.end());
    EXPECT_TRUE(Names(child, "PATH")) << "the rest of the environment is handed on";

    // Changed later, beside other threads: the user's value is not the game's to change.
    EXPECT_TRUE(plat::ChangeOwnEnvironment("GEAR_TEST_OWN", "later"));
    EXPECT_FALSE(plat::ChangeOwnEnvironment("GEAR_TEST_USERS", "game's"));
    EXPECT_STREQ(std::getenv("GEAR_TEST_OWN"), "later");
    EXPECT_STREQ(std::getenv("GEAR_TEST_USERS"), "player's");
    EXPECT_FALSE(Names(EnvironmentOfAStartedProgram(), "GEAR_TEST_OWN"));
}

// The sound opens after the renderer's threads run, and the window backend's settings for
// the libraries below it would reach every program the game starts.
TEST(ChildProcess, TheWindowBackendSetsItsLibrariesUpAtItsStartAndTheSoundChangesNothing) {
    ScopedVariable video("SDL_VIDEODRIVER", "dummy");
    ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
    ScopedVariable latency("PULSE_LATENCY_MSEC", nullptr);
    ScopedVariable windowClass("SDL_VIDEO_X11_WMCLASS", nullptr);
    plat::SetApplicationId("quillbrae.test");
    {
        plat::SdlPlatform platform;
        ASSERT_TRUE(platform.Init());
        EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_WMCLASS"), "quillbrae.test");
        const std::vector<std::string> before = Environment();
        std::unique_ptr<plat::PcmOutput> sound = platform.OpenPcmOutput();
        ASSERT_NE(sound, nullptr);
        std::vector<std::string> changed;
        const std::vector<std::string> after = Environment();
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changed));
        EXPECT_EQ(changed, std::vector<std::string>{});

        const std::vector<std::string> child = EnvironmentOfAStartedProgram();
        EXPECT_FALSE(Names(child, "PULSE_LATENCY_MSEC"));
        EXPECT_FALSE(Names(child, "SDL_VIDEO_X11_WMCLASS"));
    }
    plat::SetApplicationId("");
}

// A write whose reader is gone (the X server's socket as the display goes) fails once the
// window backend has started, rather than ending the game before it can save; a program the
// game starts still gets broken pipes as programs do (a pipeline's writer ends with it).
TEST(ChildProcess, ABrokenPipeFailsTheGamesWriteAndStillEndsAStartedProgramsWriter) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            signal(SIGPIPE, SIG_DFL);
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) _exit(3);
            close(ends[1]);
            const bool failed = write(ends[0], "x", 1) < 0 && errno == EPIPE;
            // The shell's own status names the signals it came with ignored.
            const std::vector<std::string> lines = LinesOfAStartedProgram("grep SigIgn /proc/$$/status > \"$out\"");
            const unsigned long ignored = lines.empty() ? ~0ul : std::stoul(lines[0].substr(lines[0].find(':') + 1), nullptr, 16);
            std::fprintf(stderr, "write failed=%d child ignores=%d\n", failed, (ignored >> (SIGPIPE - 1)) & 1 ? 1 : 0);
            _exit(0);
        },
        testing::ExitedWithCode(0), "write failed=1 child ignores=0");
}

}  // namespace
