// Settings files written by several writers at once, and by a write that meets another
// program rewriting the file in place: nothing of what the file held is written back lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// What the game read at its start: its settings and the archives it opens.
const std::string kStart =
    "[setting]\r\npos=120,80\r\nscreen=window\r\n[archive]\r\ndata=data.arc\r\npic=parts.arc\r\n"
    "scenario=scenario.arc\r\n";
const std::vector<std::pair<std::string, std::string>> kStartEntries = {
    {"setting/pos", "120,80"}, {"setting/screen", "window"}, {"archive/data", "data.arc"},
    {"archive/pic", "parts.arc"}, {"archive/scenario", "scenario.arc"}};

std::optional<std::string> Value(const std::string& text, const std::string& name) {
    const size_t slash = name.find('/');
    return plat::IniFile::ReadFromText(text, name.substr(0, slash), name.substr(slash + 1));
}

bool KeepsStart(const std::string& text) {
    for (const auto& [name, value] : kStartEntries)
        if (Value(text, name) != value) return false;
    return true;
}

// A value the processes of a probe share: mapped before they part.
template <class T>
T* Shared() {
    void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) T();
}

int ExitCode(pid_t child) {
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SettingsWriters, TwoProcessesWritingTheirEntriesAtOnceLoseNone) {
    gear_test::TempFolder folder;
    const std::string path = (folder / "config.cfg").string();
    gear_test::WriteFile(path, kStart);
    constexpr int kEntries = 200;
    auto* ready = Shared<std::atomic<int>>();
    ASSERT_NE(ready, nullptr);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Both start together.
            ready->fetch_add(1);
            while (ready->load() < 2) sched_yield();
            int failed = 0;
            for (int i = 0; i < kEntries; ++i)
                failed += !plat::IniFile::Write(path, "writer" + std::to_string(w), "k" + std::to_string(i),
                                                std::to_string(i), kStart);
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t writer : writers) EXPECT_EQ(ExitCode(writer), 0) << "a write reported as failed";
    const std::string text = gear_test::ReadFileText(path);
    for (int w = 0; w < 2; ++w) {
        int lost = 0;
        for (int i = 0; i < kEntries; ++i)
            lost += Value(text, "writer" + std::to_string(w) + "/k" + std::to_string(i)) != std::to_string(i);
        EXPECT_EQ(lost, 0) << "of writer " << w << "'s entries";
    }
    EXPECT_TRUE(KeepsStart(text)) << text;
    munmap(ready, sizeof *ready);
}

// Another program (an editor, "cat >") empties the file and writes it again in pieces, over
// and over, while the game writes its entries: whenever that program looks, and at the end,
// the file holds all it wrote.
TEST(SettingsWriters, AWriteMeetingAFileRewrittenInPlaceNeverLeavesItShort) {
    gear_test::TempFolder folder;
    const std::string path = (folder / "config.cfg").string();
    gear_test::WriteFile(path, kStart);
    struct Probe {
        std::atomic<bool> done{false};
        std::atomic<int> rewrites{0};
    };
    Probe* probe = Shared<Probe>();
    ASSERT_NE(probe, nullptr);
    const pid_t rewriter = fork();
    ASSERT_GE(rewriter, 0);
    if (rewriter == 0) {
        int shortSeen = 0;
        for (;;) {
            // Only this program writes in place: what it reads here is whole.
            if (!KeepsStart(gear_test::ReadFileText(path))) ++shortSeen;
            if (probe->done) break;
            const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) _exit(101);
            for (size_t at = 0; at < kStart.size(); at += 40) {
                const size_t n = std::min<size_t>(40, kStart.size() - at);
                if (write(fd, kStart.data() + at, n) != static_cast<ssize_t>(n)) _exit(102);
                usleep(50);
            }
            close(fd);
            ++probe->rewrites;
            usleep(1000);
        }
        _exit(std::min(shortSeen, 100));
    }
    while (probe->rewrites == 0) sched_yield();
    int written = 0;
    for (int i = 0; i < 200; ++i)
        written += plat::IniFile::Write(path, "probe", "k" + std::to_string(i), std::to_string(i), kStart);
    probe->done = true;
    EXPECT_EQ(ExitCode(rewriter), 0) << "times the rewriting program found the file short";
    EXPECT_TRUE(KeepsStart(gear_test::ReadFileText(path)));
    // Most writes land between the rewrites; the count only shows the probe met them.
    EXPECT_GT(written, 0);
    EXPECT_GT(probe->rewrites.load(), 0);
    munmap(probe, sizeof *probe);
}

// A file that reads short of what the game read at its start, and stays so, keeps what it
// holds: the one value is given up, said on stderr.
TEST(SettingsWriters, AFileThatStaysShortOfItsStartIsNotWrittenOver) {
    const struct {
        const char* what;
        std::optional<std::string> text;  // nothing: no file
    } cases[] = {
        {"emptied", ""},
        {"its last section not yet there", "[setting]\r\npos=120,80\r\nscreen=window\r\n"},
        {"cut inside its last value", kStart.substr(0, kStart.size() - 6)},
        {"cut before its last line", kStart.substr(0, kStart.find("scenario="))},
        {"gone", std::nullopt},
    };
    gear_test::TempFolder folder;
    std::vector<std::thread> writers;
    std::vector<char> results(std::size(cases));
    testing::internal::CaptureStderr();
    // Each waits for the file to come whole before it gives up: all wait at once.
    for (size_t i = 0; i < std::size(cases); ++i) {
        fs::create_directory(folder / std::to_string(i));
        const fs::path path = folder / std::to_string(i) / "config.cfg";
        if (cases[i].text) gear_test::WriteFile(path, *cases[i].text);
        writers.emplace_back([&results, i, path] {
            results[i] = plat::IniFile::Write(path.string(), "setting", "key" + std::to_string(i), "1", kStart);
        });
    }
    for (std::thread& writer : writers) writer.join();
    const std::string said = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const fs::path path = folder / std::to_string(i) / "config.cfg";
        EXPECT_FALSE(results[i]);
        if (cases[i].text) EXPECT_EQ(gear_test::ReadFileText(path), *cases[i].text);
        else EXPECT_FALSE(fs::exists(path));
        EXPECT_NE(said.find(path.string() + ": \"setting/key" + std::to_string(i) + "\" was not written"),
                  std::string::npos)
            << said;
    }
}

// What the file may hold beside its start and still be written: values changed, entries and
// sections added or moved by the game or another writer.
TEST(SettingsWriters, AFileKeepingItsStartEntriesIsWritten) {
    gear_test::TempFolder folder;
    const std::string path = (folder / "config.cfg").string();
    const std::string changed =
        "; moved\r\n[archive]\r\nscenario=scenario.arc\r\npic=other.arc\r\ndata=data.arc\r\nadd=more.arc\r\n"
        "[config]\r\nsavedest=<mygame>\r\n[setting]\r\nscreen=full32\r\npos=0,0\r\n";
    gear_test::WriteFile(path, changed);
    ASSERT_TRUE(plat::IniFile::Write(path, "setting", "pos", "7,7", kStart));
    ASSERT_TRUE(plat::IniFile::Write(path, "config", "enable_d3d", "false", kStart));
    const std::string text = gear_test::ReadFileText(path);
    EXPECT_EQ(Value(text, "setting/pos"), "7,7");
    EXPECT_EQ(Value(text, "config/enable_d3d"), "false");
    for (const char* name : {"archive/pic", "archive/add", "config/savedest", "setting/screen"})
        EXPECT_EQ(Value(text, name), Value(changed, name)) << name;

    // An entry taken out above the last (a player's edit) is no cut: both of the game's
    // writes at its end go in, the one that restores it too.
    std::string edited = kStart;
    edited.erase(edited.find("screen="), std::string("screen=window\r\n").size());
    gear_test::WriteFile(path, edited);
    ASSERT_TRUE(plat::IniFile::Write(path, "setting", "pos", "5,5", kStart));
    ASSERT_TRUE(plat::IniFile::Write(path, "setting", "screen", "full32", kStart));
    const std::string after = gear_test::ReadFileText(path);
    EXPECT_EQ(Value(after, "setting/pos"), "5,5");
    EXPECT_EQ(Value(after, "setting/screen"), "full32");
    EXPECT_EQ(Value(after, "archive/scenario"), "scenario.arc");
}

// The file made by another program between a write's read, which found none, and its look
// whether one stands there: it is read again and kept.
TEST(SettingsWriters, AFileMadeAfterTheReadFoundNoneIsReadAgain) {
    gear_test::TempFolder folder;
    const fs::path path = folder / "config.cfg";
    int calls = 0;
    plat::IniFile::SetUnopenedHook([&](const std::string& at) {
        if (calls++ == 0) gear_test::WriteFile(at, "[archive]\r\ndata=data.arc\r\n");
    });
    const bool written = plat::IniFile::Write(path.string(), "setting", "pos", "1,2");
    plat::IniFile::SetUnopenedHook(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(written);
    EXPECT_EQ(gear_test::ReadFileText(path), "[archive]\r\ndata=data.arc\r\n[setting]\r\npos=1,2\r\n");
}

}  // namespace
