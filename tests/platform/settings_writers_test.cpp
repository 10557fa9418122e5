// Settings files written by several writers at once, and by a write that meets another
// program writing the file: nothing of what the file held, or the other program wrote, is
// lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// Writes the file in place, as an editor or "cat >" does: emptied, then filled in pieces.
bool RewriteInPlace(const std::string& path, const std::string& text, size_t piece = 40) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (size_t at = 0; at < text.size() && written; at += piece) {
        const size_t n = std::min(piece, text.size() - at);
        written = write(fd, text.data() + at, n) == static_cast<ssize_t>(n);
        usleep(50);
    }
    return close(fd) == 0 && written;
}

// Puts a new file in its place, as an editor that saves beside the file does.
bool ReplaceByRename(const std::string& path, const std::string& text) {
    const std::string aside = path + ".editor";
    return RewriteInPlace(aside, text, text.size() + 1) && rename(aside.c_str(), path.c_str()) == 0;
}

// Another program, in a process of its own, that changes the file each time it is asked
// and answers once it is done.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<bool()>& change) {
        if (pipe2(ask_, O_CLOEXEC) != 0 || pipe2(done_, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Nothing of the test's other pipes stays open here: their readers wait for their end.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ask_[0] && fd != done_[1]) close(fd);
            char c;
            while (read(ask_[0], &c, 1) == 1) {
                const char answer = change() ? 'y' : 'n';
                if (write(done_[1], &answer, 1) != 1) _exit(1);
            }
            _exit(0);
        }
        close(ask_[0]);
        close(done_[1]);
    }
    ~OtherProgram() {
        close(ask_[1]);
        close(done_[0]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Whether it made the change.
    bool Change() {
        char answer = 0;
        return pid_ > 0 && write(ask_[1], "c", 1) == 1 && read(done_[0], &answer, 1) == 1 && answer == 'y';
    }

private:
    int ask_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// The write hook for the life of the scope.
class ScopedWriteHook {
public:
    explicit ScopedWriteHook(std::function<void(plat::IniFile::WriteStep, const std::string&)> hook) {
        plat::IniFile::SetWriteHook(std::move(hook));
    }
    ~ScopedWriteHook() { plat::IniFile::SetWriteHook(nullptr); }
    ScopedWriteHook(const ScopedWriteHook&) = delete;
    ScopedWriteHook& operator=(const ScopedWriteHook&) = delete;
};

// An editor rewrites the file in place in pieces, adding an entry each time, while the game
// writes its entries one after another: once the game has finished a write begun after an
// edit, the file holds that edit (a reading caught during the rewrite, or taken before it,
// is never written over it).
TEST(SettingsWriters, AnEditorRewritingTheFileInPlaceLosesNoneOfItsEdits) {
    gear_test::TempFolder folder;
    const std::string path = (folder / "config.cfg").string();
    gear_test::WriteFile(path, kStart);
    constexpr int kEdits = 200;
    struct Probe {
        std::atomic<int> gameWrites{0};
        std::atomic<bool> done{false};
    };
    Probe* probe = Shared<Probe>();
    ASSERT_NE(probe, nullptr);
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        std::string text = kStart + "[mine]\r\n";
        int lost = 0;
        for (int n = 0; n < kEdits; ++n) {
            text += "e" + std::to_string(n) + "=" + std::to_string(n) + "\r\n";
            if (!RewriteInPlace(path, text)) _exit(101);
            // The game's write going on now may have read before the edit; the next begins after it.
            const int seen = probe->gameWrites;
            for (int waited = 0; probe->gameWrites < seen + 2; ++waited) {
                if (waited > 600000) _exit(102);  // the game stopped writing
                usleep(100);
            }
            const std::string now = gear_test::ReadFileText(path);
            for (int e = 0; e <= n; ++e)
                if (Value(now, "mine/e" + std::to_string(e)) != std::to_string(e)) {
                    ++lost;
                    break;
                }
        }
        probe->done = true;
        _exit(std::min(lost, 100));
    }
    int failed = 0, i = 0, status = 0;
    bool ended = false;
    for (; !probe->done && !ended; ++i) {
        failed += !plat::IniFile::Write(path, "game", "k" + std::to_string(i % 10), std::to_string(i), kStart);
        ++probe->gameWrites;
        ended = waitpid(editor, &status, WNOHANG) == editor;
    }
    if (!ended && waitpid(editor, &status, 0) != editor) status = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the editor's writes found lost, or the editor failed: " << status;
    EXPECT_EQ(failed, 0) << "of " << i << " writes of the game";
    const std::string text = gear_test::ReadFileText(path);
    EXPECT_TRUE(KeepsStart(text)) << text;
    EXPECT_EQ(Value(text, "mine/e" + std::to_string(kEdits - 1)), std::to_string(kEdits - 1));
    EXPECT_EQ(Value(text, "game/k" + std::to_string((i - 1) % 10)), std::to_string(i - 1));
    munmap(probe, sizeof *probe);
}

// Another program saves the file between the game's read of it and its replacement of it:
// its edit is read and kept, with the game's value.
TEST(SettingsWriters, AFileChangedBetweenTheReadAndTheReplacementKeepsTheChange) {
    using Step = plat::IniFile::WriteStep;
    const struct {
        const char* what;
        Step when;
        bool byRename;
    } cases[] = {
        {"rewritten in place after the read", Step::kRead, false},
        {"replaced by a new file after the read", Step::kRead, true},
        {"rewritten in place as the game replaces it", Step::kReplacing, false},
    };
    const std::string edited = kStart + "[mine]\r\nnote=kept\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gear_test::TempFolder folder;
        const std::string path = (folder / "config.cfg").string();
        gear_test::WriteFile(path, kStart);
        OtherProgram editor([&] { return c.byRename ? ReplaceByRename(path, edited) : RewriteInPlace(path, edited); });
        int changes = 0;
        const ScopedWriteHook hook([&](Step step, const std::string&) {
            if (step == c.when && changes++ == 0) {
                EXPECT_TRUE(editor.Change());
            }
        });
        EXPECT_TRUE(plat::IniFile::Write(path, "setting", "pos", "1,1", kStart));
        EXPECT_EQ(gear_test::ReadFileText(path), plat::IniFile::WriteToText(edited, "setting", "pos", "1,1"));
    }
}

// Whether a write asks the system who writes the file, for the life of the scope.
class ScopedWriterProbe {
public:
    explicit ScopedWriterProbe(bool on) { plat::IniFile::SetWriterProbe(on); }
    ~ScopedWriterProbe() { plat::IniFile::SetWriterProbe(true); }
    ScopedWriterProbe(const ScopedWriterProbe&) = delete;
    ScopedWriterProbe& operator=(const ScopedWriterProbe&) = delete;
};

// In a process of its own: empties the file and writes the text, and keeps the file open
// for writing until the process ends.
bool WriteAndHoldOpen(const std::string& path, const std::string& text) {
    static int held = -1;
    if (held < 0) held = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return held >= 0 && write(held, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Files a player's editor saved while the game runs: each is written as it stands, with the
// value, without waiting unless the editor still holds it open, and no write that follows
// the first waits. Where the system cannot tell who writes, one that lacks entries of the
// start may be a program's writing caught half-way: it is kept as it is, the values given
// up.
TEST(SettingsWriters, AFileAPlayerEditedIsWrittenWhateverItsForm) {
    std::string changedValue = kStart;
    changedValue.replace(changedValue.find("window"), 6, "full32");
    const std::string lastRemoved = kStart.substr(0, kStart.find("scenario="));
    const struct {
        const char* what;
        std::string text;
        const char* name;  // the value written first
        bool lacks;        // whether it lacks an entry of the start, that one aside, or ends inside one
        bool heldOpen = false;
    } cases[] = {
        {"no line end after its last line", kStart.substr(0, kStart.size() - 2), "setting/pos", true},
        {"its last entry removed", lastRemoved, "setting/pos", true},
        {"its last entry removed, the one written", lastRemoved, "archive/scenario", false},
        {"its last section removed", "[setting]\r\npos=120,80\r\nscreen=window\r\n", "setting/screen", true},
        {"emptied", "", "setting/pos", true},
        {"a value changed", changedValue, "setting/pos", false},
        {"a value changed, held open by the editor", changedValue, "setting/pos", false, true},
    };
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "the system tells who writes" : "the system cannot tell who writes");
        const ScopedWriterProbe probing(probe);
        gear_test::TempFolder folder;
        std::vector<std::string> paths;
        std::vector<std::unique_ptr<OtherProgram>> editors;
        for (size_t i = 0; i < std::size(cases); ++i) {
            fs::create_directory(folder / std::to_string(i));
            paths.push_back((folder / std::to_string(i) / "config.cfg").string());
            gear_test::WriteFile(paths[i], kStart);
            const auto& c = cases[i];
            const std::string& path = paths[i];
            editors.push_back(std::make_unique<OtherProgram>(
                [&] { return c.heldOpen ? WriteAndHoldOpen(path, c.text) : RewriteInPlace(path, c.text); }));
            ASSERT_TRUE(editors.back()->Change());
        }
        std::mutex mutex;
        std::map<std::string, int> pauses;
        const ScopedWriteHook hook([&](plat::IniFile::WriteStep step, const std::string& path) {
            const std::lock_guard lock(mutex);
            pauses[path] += step == plat::IniFile::WriteStep::kPaused;
        });
        const auto pausesOf = [&](const std::string& path) {
            const std::lock_guard lock(mutex);
            return pauses[path];
        };
        struct Result {
            bool first = false, second = false;
            int firstPauses = 0, secondPauses = 0;
        };
        std::vector<Result> results(std::size(cases));
        testing::internal::CaptureStderr();
        // Those that wait, wait at once.
        std::vector<std::thread> writers;
        for (size_t i = 0; i < std::size(cases); ++i)
            writers.emplace_back([&, i] {
                const std::string name = cases[i].name;
                const size_t slash = name.find('/');
                results[i].first =
                    plat::IniFile::Write(paths[i], name.substr(0, slash), name.substr(slash + 1), "1", kStart);
                results[i].firstPauses = pausesOf(paths[i]);
                results[i].second = plat::IniFile::Write(paths[i], "config", "savedest", "<mygame>", kStart);
                results[i].secondPauses = pausesOf(paths[i]) - results[i].firstPauses;
            });
        for (std::thread& writer : writers) writer.join();
        const std::string said = testing::internal::GetCapturedStderr();
        long givenUp = 0;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            const std::string name = cases[i].name;
            const size_t slash = name.find('/');
            if (!probe && cases[i].lacks) {
                EXPECT_FALSE(results[i].first);
                EXPECT_FALSE(results[i].second);
                EXPECT_EQ(gear_test::ReadFileText(paths[i]), cases[i].text);
                for (const std::string& value : {name, std::string("config/savedest")}) {
                    const std::string line = paths[i] + ": \"" + value + "\" was not written: the file kept changing";
                    EXPECT_NE(said.find(line), std::string::npos) << said;
                    ++givenUp;
                }
                continue;
            }
            const std::string expected = plat::IniFile::WriteToText(
                plat::IniFile::WriteToText(cases[i].text, name.substr(0, slash), name.substr(slash + 1), "1"),
                "config", "savedest", "<mygame>");
            EXPECT_TRUE(results[i].first);
            EXPECT_TRUE(results[i].second);
            EXPECT_EQ(gear_test::ReadFileText(paths[i]), expected);
            if (probe && cases[i].heldOpen) {
                EXPECT_GT(results[i].firstPauses, 0) << "the editor holding the file was not waited for";
            } else {
                EXPECT_EQ(results[i].firstPauses, 0);
            }
            EXPECT_EQ(results[i].secondPauses, 0);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), givenUp) << "nothing else is said: " << said;
    }
}

// A file that another program keeps writing, or one there at the start that is taken away
// and stays gone, keeps what it holds: the value is given up, said on stderr.
TEST(SettingsWriters, AFileThatKeepsChangingOrIsGoneIsNotWritten) {
    // Folders of their own: one write would wait for the other's turn.
    gear_test::TempFolder folder, other;
    const std::string changing = (folder / "config.cfg").string(), gone = (other / "config.cfg").string();
    gear_test::WriteFile(changing, kStart);
    std::string written;
    OtherProgram writer([&] {
        return WriteAndHoldOpen(changing, "; more\r\n");
    });
    const auto change = [&] {
        EXPECT_TRUE(writer.Change());
        written += "; more\r\n";
    };
    change();
    // It writes again whenever the game looks again, never done.
    const ScopedWriteHook hook([&](plat::IniFile::WriteStep step, const std::string& path) {
        if (step == plat::IniFile::WriteStep::kPaused && path == changing) change();
    });
    testing::internal::CaptureStderr();
    bool changingWritten = true, goneWritten = true;
    std::thread goneWriter([&] { goneWritten = plat::IniFile::Write(gone, "setting", "pos", "1,1", kStart); });
    changingWritten = plat::IniFile::Write(changing, "setting", "pos", "1,1", kStart);
    goneWriter.join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(changingWritten);
    EXPECT_EQ(gear_test::ReadFileText(changing), written);
    EXPECT_NE(said.find(changing + ": \"setting/pos\" was not written: the file kept changing"), std::string::npos)
        << said;
    EXPECT_FALSE(goneWritten);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_NE(said.find(gone + ": \"setting/pos\" was not written: the file was taken away"), std::string::npos)
        << said;
}

// An editor rewriting the file in place that pauses between its halves (a person typing
// "cat > config.cfg", a save over a slow link): a reading of its first half is never
// written back, lease or not, so its second half is not lost into a replaced file.
TEST(SettingsWriters, AnEditorPausingBetweenItsHalvesKeepsTheWholeFile) {
    const std::string edited = kStart + "[mine]\r\nnote=kept\r\n";
    const size_t half = edited.find("[archive]");
    for (const bool probe : {true, false}) {
        SCOPED_TRACE(probe ? "the system tells who writes" : "the system cannot tell who writes");
        const ScopedWriterProbe probing(probe);
        gear_test::TempFolder folder;
        const std::string path = (folder / "config.cfg").string();
        gear_test::WriteFile(path, kStart);
        int halves = 0;
        OtherProgram editor(
            [&] { return WriteAndHoldOpen(path, halves++ == 0 ? edited.substr(0, half) : edited.substr(half)); });
        ASSERT_TRUE(editor.Change());
        testing::internal::CaptureStderr();
        const bool written = plat::IniFile::Write(path, "setting", "pos", "1,1", kStart);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(editor.Change());
        const std::string text = gear_test::ReadFileText(path);
        EXPECT_TRUE(KeepsStart(text)) << text;
        EXPECT_EQ(Value(text, "mine/note"), "kept") << text;
        EXPECT_EQ(written, Value(text, "setting/pos") == "1,1") << text;
        if (!written) {
            EXPECT_NE(said.find(path + ": \"setting/pos\" was not written: the file kept changing"), std::string::npos)
                << said;
        }
    }
}

// An editor opens the file as the game replaces it and holds it open; while the game waits
// for it, another program rewrites the file at the path in three opens (">", ">>", ">>"):
// the write is reported done only when the file holds the value, and that program's text
// is kept.
TEST(SettingsWriters, AFileRewrittenAfterTheReplacementIsWrittenAgain) {
    gear_test::TempFolder folder;
    const std::string path = (folder / "config.cfg").string();
    gear_test::WriteFile(path, kStart);
    OtherProgram holder([&] { return WriteAndHoldOpen(path, kStart); });
    const std::string edited = kStart + "[mine]\r\nnote=kept\r\n";
    OtherProgram rewriter([&] {
        const size_t third = edited.size() / 3;
        const int flags[] = {O_TRUNC, O_APPEND, O_APPEND};
        for (size_t i = 0; i < 3; ++i) {
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags[i]);
            const std::string part = edited.substr(i * third, i == 2 ? std::string::npos : third);
            const bool ok = fd >= 0 && write(fd, part.data(), part.size()) == static_cast<ssize_t>(part.size());
            if (fd < 0 || close(fd) != 0 || !ok) return false;
        }
        return true;
    });
    bool held = false, rewritten = false;
    const ScopedWriteHook hook([&](plat::IniFile::WriteStep step, const std::string&) {
        if (step == plat::IniFile::WriteStep::kReplacing && !held) {
            held = true;
            EXPECT_TRUE(holder.Change());
        } else if (step == plat::IniFile::WriteStep::kPaused && held && !rewritten) {
            rewritten = true;
            EXPECT_TRUE(rewriter.Change());
        }
    });
    const bool written = plat::IniFile::Write(path, "setting", "pos", "1,1", kStart);
    ASSERT_TRUE(rewritten) << "the write did not wait for the editor holding the file it replaced";
    const std::string text = gear_test::ReadFileText(path);
    EXPECT_EQ(written, Value(text, "setting/pos") == "1,1") << text;
    EXPECT_EQ(text, plat::IniFile::WriteToText(edited, "setting", "pos", "1,1"));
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
    const ScopedWriteHook hook([&](plat::IniFile::WriteStep step, const std::string& at) {
        if (step == plat::IniFile::WriteStep::kUnopened && calls++ == 0)
            gear_test::WriteFile(at, "[archive]\r\ndata=data.arc\r\n");
    });
    const bool written = plat::IniFile::Write(path.string(), "setting", "pos", "1,2");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(written);
    EXPECT_EQ(gear_test::ReadFileText(path), "[archive]\r\ndata=data.arc\r\n[setting]\r\npos=1,2\r\n");
}

}  // namespace
