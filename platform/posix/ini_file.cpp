#include "platform/ini_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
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

bool ReadSettingsText(const std::string& path, std::string& text, bool* whole = nullptr, bool* steady = nullptr) {
    return ReadFileStartAt(path, kMaxSettingsFile, text, whole, steady);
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

// How long a write waits for a file that reads short to be whole again: a program writing
// a few hundred bytes in place takes far less.
constexpr int kRewriteWaitMs = 1000;

std::function<void(const std::string&)>& UnopenedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

enum class Taken { kWhole, kChanging, kUnreadable };

// The file's text for a write: a missing file reads as empty. A file read only in part, or
// not at all (unreadable, a FIFO), is never written over: what could not be read would be
// lost. One that another writer made after the read found none is read again.
Taken ReadForWriting(const std::string& path, std::string& text) {
    for (int read = 0;; ++read) {
        bool whole = true, steady = true;
        if (ReadSettingsText(path, text, &whole, &steady)) {
            if (!whole) return Taken::kUnreadable;
            return steady ? Taken::kWhole : Taken::kChanging;
        }
        if (UnopenedHook()) UnopenedHook()(path);
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
            text.clear();
            return Taken::kWhole;
        }
        if (read > 0) return Taken::kUnreadable;
    }
}

// Whether text is whole against start: a program writing the file anew writes it from its
// start to its end, so a reading caught meanwhile lacks start's last entries, or ends inside
// a line where start did not. An entry taken out further up (a player editing the file) is
// no cut, and nor is the one about to be written (section, key), which the write restores.
bool KeepsEntriesOf(const std::string& text, const std::string& start, std::string_view section,
                    std::string_view key) {
    if (!start.empty() && start.back() == '\n' && (text.empty() || text.back() != '\n')) return false;
    std::optional<std::string_view> current;
    std::optional<std::pair<std::string_view, std::string_view>> last;
    ForEachLine(start, [&](std::string_view line) {
        if (auto name = SectionName(line)) {
            current = name;
            return true;
        }
        std::string_view k, v;
        if (current && SplitEntry(line, k, v) && !(SameName(*current, Trim(section)) && SameName(k, Trim(key))))
            last.emplace(*current, k);
        return true;
    });
    return !last || IniFile::ReadFromText(text, std::string(last->first), std::string(last->second)).has_value();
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

bool IniFile::Write(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value, const std::optional<std::string>& start) {
    // Writers of one file take turns through a lock on its folder: the file is replaced at
    // each write, so a lock on it would be on a file already gone for the next writer, and a
    // lock file of its own would stay beside the player's settings.
    const FolderLock turn(FolderLock::FileSystemPath{path});
    std::string old;
    // A program that rewrites the file in place (an editor, "cat >") empties it, then fills
    // it: caught between, the file reads short, and what was not yet there would be lost.
    for (int waitedMs = 0, pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 32)) {
        const Taken taken = ReadForWriting(path, old);
        if (taken == Taken::kUnreadable) return false;
        if (taken == Taken::kWhole && (!start || KeepsEntriesOf(old, *start, section, key))) break;
        if (waitedMs >= kRewriteWaitMs) {
            SayOnStderr(path + ": \"" + Cp932ToUtf8(section) + "/" + Cp932ToUtf8(key) +
                        "\" was not written: the file stayed short of what it held at start, or kept changing, "
                        "as if another program were still writing it\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        waitedMs += pauseMs;
    }
    const std::string text = WriteToText(old, section, key, value);
    // Written beside the file and renamed over it, so a failed write never leaves half a file.
    return SaveFileAtomicallyAt(path, text.data(), text.size());
}

void IniFile::SetUnopenedHook(std::function<void(const std::string& path)> hook) { UnopenedHook() = std::move(hook); }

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
