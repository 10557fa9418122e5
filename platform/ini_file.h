// Settings files in the classic INI form: "[section]" lines open sections, "key=value"
// lines hold values. Section and key names match ignoring ASCII case; blanks around names
// and values do not count, and a value wrapped in matching quotes reads without them.
// Writing keeps every other line as it was and creates the file, section or key when
// missing. Texts are bytes (Shift-JIS in this program); the path is a file-system path.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace plat {

class IniFile {
public:
    // The value, or nothing when the file, the section or the key is missing.
    static std::optional<std::string> Read(const std::string& path, const std::string& section,
                                           const std::string& key);
    // The file's text as Read takes it, or nothing when it cannot be read: values read
    // together come from one reading through ReadFromText.
    static std::optional<std::string> ReadText(const std::string& path);
    // Writes the value; false when the file cannot be written (the old file stays intact).
    // Writers of one file take turns, each for its whole read, change and replacement, so
    // none writes back the file as it stood before another's value. Nor is another
    // program's writing lost: a file some program holds open for writing (caught while it
    // writes) is waited for, one found changed right before it is replaced is read again,
    // and what a program that had it open wrote into it as it was replaced is read back and
    // written with the value. A file nobody writes is written whatever its form (a player's
    // edit). Where the system cannot tell who writes, start, when given, is the file's text
    // as the program read it at its start: a reading that lacks its last entry, or ends
    // inside a line where it did not, is taken only once the file has stood still for a
    // moment. A file that keeps changing, or one that existed at start and stays gone, is
    // given up (false, with a line on stderr).
    static bool Write(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value, const std::optional<std::string>& start = std::nullopt);
    // The same over the file's text: the value found in it, and the text written back.
    static std::optional<std::string> ReadFromText(const std::string& text, const std::string& section,
                                                   const std::string& key);
    static std::string WriteToText(const std::string& text, const std::string& section, const std::string& key,
                                   const std::string& value);

    // For tests: called at these points of a write.
    enum class WriteStep {
        kUnopened,   // its read could not open the file; it looks next whether one stands there
        kRead,       // it took a reading of the file, from which it makes its text
        kReplacing,  // it found the file still as read; the replacement follows
        kPaused,     // it waits for a file that changes to stand still
    };
    static void SetWriteHook(std::function<void(WriteStep step, const std::string& path)> hook);
    // For tests: off, a write judges as on a system that cannot tell who writes the file.
    static void SetWriterProbe(bool on);
};

}  // namespace plat
