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

// What the game marks as its own stays so for the rest of the process: the tests that mark
// something run in a child of their own, so that the tests after them find the process as it
// was (the sound output's tests read whether the game owns the sound server's hold).
TEST(ChildProcess, WhatTheGameSetForItselfStaysOutWhatTheUserSetStaysIn) {
    EXPECT_EXIT(
        {
            unsetenv("GEAR_TEST_OWN");
            setenv("GEAR_TEST_USERS", "player's", 1);
            plat::SetOwnEnvironment("GEAR_TEST_OWN", "game's");
            plat::SetOwnEnvironment("GEAR_TEST_USERS", "game's");
            std::fprintf(stderr, "own=%s users=%s\n", std::getenv("GEAR_TEST_OWN"), std::getenv("GEAR_TEST_USERS"));
            const std::vector<std::string> child = EnvironmentOfAStartedProgram();
            std::fprintf(stderr, "child: own=%d users=%d path=%d\n", Names(child, "GEAR_TEST_OWN"),
                         std::find(child.begin(), child.end(), "GEAR_TEST_USERS=player's") != child.end(),
                         Names(child, "PATH"));
            // Changed later, beside other threads: the user's value is not the game's to change.
            const bool ownChanged = plat::ChangeOwnEnvironment("GEAR_TEST_OWN", "later");
            const bool usersChanged = plat::ChangeOwnEnvironment("GEAR_TEST_USERS", "game's");
            std::fprintf(stderr, "changed: own=%d users=%d own=%s users=%s later child: own=%d\n", ownChanged,
                         usersChanged, std::getenv("GEAR_TEST_OWN"), std::getenv("GEAR_TEST_USERS"),
                         Names(EnvironmentOfAStartedProgram(), "GEAR_TEST_OWN"));
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "own=game's users=player's\n"
        "child: own=0 users=1 path=1\n"
        "changed: own=1 users=0 own=later users=player's later child: own=0");
}

// The sound opens after the renderer's threads run, and the window backend's settings for
// the libraries below it would reach every program the game starts.
TEST(ChildProcess, TheWindowBackendSetsItsLibrariesUpAtItsStartAndTheSoundChangesNothing) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("PULSE_LATENCY_MSEC");
            unsetenv("SDL_VIDEO_X11_WMCLASS");
            plat::SetApplicationId("quillbrae.test");
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            const char* windowClass = std::getenv("SDL_VIDEO_X11_WMCLASS");
            std::fprintf(stderr, "class=%s\n", windowClass ? windowClass : "(none)");
            const std::vector<std::string> before = Environment();
            std::unique_ptr<plat::PcmOutput> sound = platform.OpenPcmOutput();
            if (!sound) _exit(3);
            std::vector<std::string> differences;
            const std::vector<std::string> after = Environment();
            std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                          std::back_inserter(differences));
            std::string changed;
            for (const std::string& entry : differences) changed += (changed.empty() ? "" : " ") + entry;
            const std::vector<std::string> child = EnvironmentOfAStartedProgram();
            std::fprintf(stderr, "changed by the sound: [%s]\nchild: path=%d latency=%d class=%d\n", changed.c_str(),
                         Names(child, "PATH"), Names(child, "PULSE_LATENCY_MSEC"), Names(child, "SDL_VIDEO_X11_WMCLASS"));
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "class=quillbrae.test\nchanged by the sound: \\[\\]\nchild: path=1 latency=0 class=0");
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
