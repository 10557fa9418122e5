#include "platform/ini_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Calls visit(line) for each line as getline gives them (a last line without its break
// counts, nothing after a final break does), each without one CR at its end, until visit
// returns false. Lines are views into text: a file is read line by line many times over,
// and copies of its lines would cost more than the reading.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r') --length;
        if (!visit(text.substr(start, length))) return;
        start = end + 1;
    }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// A settings file holds a few dozen short lines; one far larger (a huge or sparse file)
// is read only this far, as reading all of it at every value would hold the game for
// minutes and take its memory.
constexpr size_t kMaxSettingsFile = size_t{1} << 20;

bool ReadSettingsText(const std::string& path, std::string& text) {
    return ReadFileStartAt(path, kMaxSettingsFile, text, nullptr);
}

// "[name]" → name; anything else → nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value" → key, value; comments and lines without "=" → nothing.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// How long a write waits for a file that another program may still be writing before it
// gives its value up.
constexpr std::chrono::milliseconds kChangingWait{2000};

using Steady = std::chrono::steady_clock;

std::function<void(IniFile::WriteStep, const std::string&)>& WriteHook() {
    static std::function<void(IniFile::WriteStep, const std::string&)> hook;
    return hook;
}

void Step(IniFile::WriteStep step, const std::string& path) {
    if (WriteHook()) WriteHook()(step, path);
}

// Waits a little longer at each call, up to 32 ms.
class Pauses {
public:
    void Pause(const std::string& path) {
        Step(IniFile::WriteStep::kPaused, path);
        std::this_thread::sleep_for(next_);
        next_ = std::min(next_ * 2, std::chrono::milliseconds(32));
    }

private:
    std::chrono::milliseconds next_{1};
};

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Which file stands at a path.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
};

FileState StateOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size};
}

bool& WriterProbeOn() {
    static bool on = true;
    return on;
}

enum class Writers { kNone, kSome, kUnknown };

// Whether a program holds the file open for writing (one caught in the middle of writing
// it, in whatever pieces), asked of the system through a read lease, which it grants only
// on a file that nobody has open for writing; released at once. A program that opens the
// file meanwhile waits for the release, which sends this process SIGURG, ignored unless a
// handler is set (the default signal would end it). Unknown where the system grants no
// lease (a file system without them, another user's file).
Writers WritersOf(int fd) {
    if (!WriterProbeOn() || fd < 0 || ::fcntl(fd, F_SETSIG, SIGURG) != 0) return Writers::kUnknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::kNone;
    }
    return errno == EAGAIN ? Writers::kSome : Writers::kUnknown;
}

// One reading of the file for a write.
struct Reading {
    Descriptor file;  // kept open: a program that has it open may write on into it once replaced
    std::string text;
    FileState state;  // when the reading ended
    bool steady = true;
};

enum class ReadAs { kFile, kMissing, kUnreadable };

// A missing file reads as empty. A file read only in part, or not at all (unreadable, a
// FIFO), is never written over: what could not be read would be lost. One that another
// writer made after the read found none is read again.
ReadAs ReadOnce(const std::string& path, Reading& reading) {
    for (int attempt = 0;; ++attempt) {
        reading = Reading{};
        Descriptor file(OpenRegularFileAt(path));
        if (file.get() >= 0) {
            bool whole = true;
            if (!ReadFileStart(file.get(), kMaxSettingsFile, reading.text, &whole, &reading.steady) || !whole)
                return ReadAs::kUnreadable;
            reading.state = StateOf(file.get());
            reading.file = std::move(file);
            return ReadAs::kFile;
        }
        Step(IniFile::WriteStep::kUnopened, path);
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
            return ReadAs::kMissing;
        if (attempt > 0) return ReadAs::kUnreadable;
    }
}

// The text this process last wrote to each settings file: with the start, what the game
// last knew the file to hold.
std::mutex& WrittenMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, std::string>& Written() {
    static std::map<std::string, std::string> written;
    return written;
}

std::optional<std::string> LastWritten(const std::string& path) {
    const std::lock_guard lock(WrittenMutex());
    const auto found = Written().find(path);
    if (found == Written().end()) return std::nullopt;
    return found->second;
}

void RememberWritten(const std::string& path, const std::string& text) {
    const std::lock_guard lock(WrittenMutex());
    Written()[path] = text;
}

std::string UpperName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper;
}

// Calls visit(section, key) for each entry of the text that lies in a section.
template <class Visit>
void ForEachEntry(std::string_view text, Visit visit) {
    std::optional<std::string_view> current;
    ForEachLine(text, [&](std::string_view line) {
        if (auto name = SectionName(line)) {
            current = name;
            return true;
        }
        std::string_view k, v;
        if (current && SplitEntry(line, k, v)) visit(*current, k);
        return true;
    });
}

// Whether text holds every entry of last, whatever their values and order, but for the one
// about to be written (the write puts it back). A program writing the file anew writes it
// from its start, so a reading caught meanwhile lacks entries; its last line, ended where
// last's was, is not whole until its break is there.
bool KeepsEntriesOf(std::string_view text, std::string_view last, std::string_view section, std::string_view key) {
    if (!last.empty() && last.back() == '\n' && !text.empty() && text.back() != '\n')
        text = text.substr(0, text.rfind('\n') + 1);
    std::set<std::pair<std::string, std::string>> held;
    ForEachEntry(text, [&](std::string_view s, std::string_view k) { held.emplace(UpperName(s), UpperName(k)); });
    const std::string written = UpperName(Trim(section)) + "/" + UpperName(Trim(key));
    bool keeps = true;
    ForEachEntry(last, [&](std::string_view s, std::string_view k) {
        std::pair<std::string, std::string> name(UpperName(s), UpperName(k));
        if (name.first + "/" + name.second != written && held.count(name) == 0) keeps = false;
    });
    return keeps;
}

// Whether the file at the path is still the one read and holds what was read: another
// program may have put a new file in its place, or written into it, since.
bool StillAsRead(const std::string& path, const Reading& reading) {
    const Descriptor file(OpenRegularFileAt(path));
    if (file.get() < 0) {
        std::error_code ec;
        return reading.file.get() < 0 &&
               std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
    }
    const FileState state = StateOf(file.get());
    if (reading.file.get() < 0 || !state.exists || state.device != reading.state.device ||
        state.inode != reading.state.inode || state.size != static_cast<off_t>(reading.text.size()))
        return false;
    std::string text;
    bool whole = true;
    return ReadFileStart(file.get(), kMaxSettingsFile, text, &whole) && whole && text == reading.text;
}

}  // namespace

std::optional<std::string> IniFile::Read(const std::string& path, const std::string& section, const std::string& key) {
    const std::optional<std::string> text = ReadText(path);
    if (!text) return std::nullopt;
    return ReadFromText(*text, section, key);
}

std::optional<std::string> IniFile::ReadText(const std::string& path) {
    std::string text;
    if (!ReadSettingsText(path, text)) return std::nullopt;
    return text;
}

std::optional<std::string> IniFile::ReadFromText(const std::string& text, const std::string& section,
                                                 const std::string& key) {
    bool inSection = false;
    const std::string_view wantSection = Trim(section), wantKey = Trim(key);
    std::optional<std::string> found;
    ForEachLine(text, [&](std::string_view line) {
        if (auto name = SectionName(line)) {
            inSection = SameName(*name, wantSection);
            return true;
        }
        std::string_view k, v;
        if (!inSection || !SplitEntry(line, k, v) || !SameName(k, wantKey)) return true;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        found = std::string(v);
        return false;
    });
    return found;
}

// A reading of the file is written back with the value when it keeps every entry of the
// file as the game last knew it (its start, then its own last write), or when nobody holds
// the file open for writing. Otherwise a program may still be writing it, and its later
// bytes would go into the replaced file: the write reads again until its bound, then gives
// the value up. It is done only once the file at the path holds what it wrote and the file
// it replaced holds what was read; what a program wrote into that one is written again.
bool IniFile::Write(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value, const std::optional<std::string>& start) {
    // Writers of one file take turns through a lock on its folder: the file is replaced at
    // each write, so a lock on it would be on a file already gone for the next writer, and a
    // lock file of its own would stay beside the player's settings.
    const FolderLock turn(FolderLock::FileSystemPath{path});
    const Steady::time_point deadline = Steady::now() + kChangingWait;
    const auto giveUp = [&](const char* why) {
        SayOnStderr(path + ": \"" + Cp932ToUtf8(section) + "/" + Cp932ToUtf8(key) + "\" was not written: " + why +
                    "\n");
        return false;
    };
    static const char* const kChanging = "the file kept changing, as if another program were still writing it";
    const std::optional<std::string> last = start ? LastWritten(path).value_or(*start) : LastWritten(path);
    std::string written;
    std::optional<Reading> replaced;  // the file this write replaced, as it was read
    Pauses pauses;
    for (bool wait = false;;) {
        if (wait) pauses.Pause(path);
        wait = true;
        const bool timeUp = Steady::now() >= deadline;
        Reading reading;
        const ReadAs read = ReadOnce(path, reading);
        if (read == ReadAs::kUnreadable) return false;
        // A file there at the start that stays gone was taken away: made anew with one
        // value, it would lack the rest the game needs at its next start.
        if (read == ReadAs::kMissing && start) {
            if (timeUp) return giveUp("the file was taken away since the game read it at its start");
            continue;
        }
        std::string text = reading.text;
        bool steady = reading.steady;
        Writers writers = read == ReadAs::kMissing ? Writers::kNone : WritersOf(reading.file.get());
        if (replaced && read == ReadAs::kFile && reading.text == written) {
            // This write's text stands: look what went into the file it replaced.
            std::string into;
            bool whole = true;
            if (replaced->file.get() < 0 ||
                !ReadFileStart(replaced->file.get(), kMaxSettingsFile, into, &whole, &steady) || !whole)
                return true;
            writers = WritersOf(replaced->file.get());
            if ((!steady || writers == Writers::kSome) && !timeUp) continue;
            if (into == replaced->text) return true;
            text = std::move(into);
        }
        if (!steady || (writers != Writers::kNone && last && !KeepsEntriesOf(text, *last, section, key))) {
            if (timeUp) return giveUp(kChanging);
            continue;
        }
        // A file that keeps being changed under each replacement is not written without end.
        if (replaced && timeUp) return giveUp(kChanging);
        Step(WriteStep::kRead, path);
        const std::string next = WriteToText(text, section, key, value);
        bool asRead = true;
        // Written beside the file and renamed over it, so a failed write never leaves half a file.
        const bool saved = SaveFileAtomicallyAt(path, next.data(), next.size(), [&] {
            asRead = StillAsRead(path, reading);
            if (asRead) Step(WriteStep::kReplacing, path);
            return asRead;
        });
        if (!saved && asRead) return false;
        if (!saved) {
            if (Steady::now() >= deadline) return giveUp(kChanging);
            continue;
        }
        RememberWritten(path, next);
        written = next;
        replaced = std::move(reading);
        wait = false;
    }
}

void IniFile::SetWriterProbe(bool on) { WriterProbeOn() = on; }

void IniFile::SetWriteHook(std::function<void(WriteStep step, const std::string& path)> hook) {
    WriteHook() = std::move(hook);
}

std::string IniFile::WriteToText(const std::string& old, const std::string& section, const std::string& key,
                                 const std::string& value) {
    std::vector<std::string_view> lines = SplitLines(old);
    const std::string_view wantSection = Trim(section), wantKey = Trim(key);
    const std::string entry = std::string(wantKey) + "=" + value;
    const std::string header = "[" + std::string(wantSection) + "]";
    size_t sectionStart = lines.size(), insertAt = lines.size();
    bool found = false, done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = SectionName(lines[i])) {
            if (found) break;  // past the end of our section
            if (SameName(*name, wantSection)) {
                found = true;
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!found) continue;
        std::string_view k, v;
        if (SplitEntry(lines[i], k, v)) {
            if (SameName(k, wantKey)) {
                lines[i] = entry;
                done = true;
            }
        }
        if (!Trim(lines[i]).empty()) insertAt = i + 1;  // new keys go after the section's last line
    }
    if (!done) {
        if (found) {
            lines.insert(lines.begin() + static_cast<ptrdiff_t>(insertAt), entry);
        } else {
            lines.push_back(header);
            lines.push_back(entry);
        }
    }
    (void)sectionStart;
    size_t length = 0;
    for (const std::string_view line : lines) length += line.size() + 2;
    std::string text;
    text.reserve(length);
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace plat
