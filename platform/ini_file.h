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
    // program's writing lost: a reading is written back only when it keeps every entry of
    // the file as the game last knew it (start, when given, then this process's own last
    // write) or nobody holds the file open for writing; one a program may still be writing
    // is read again until the write's bound, then the value is given up (false, with a line
    // on stderr), as it is for a file that existed at start and stays gone. The write is
    // done once the file at the path holds its text; what a program wrote meanwhile into
    // the file it replaced is read back and written with the value.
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
        kPaused,     // it waits before it reads the file again
    };
    static void SetWriteHook(std::function<void(WriteStep step, const std::string& path)> hook);
    // For tests: off, a write judges as on a system that cannot tell who writes the file.
    static void SetWriterProbe(bool on);
};

}  // namespace plat
