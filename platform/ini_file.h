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
    // none writes back the file as it stood before another's value. start, when given, is
    // the file's text as the program read it at its start: a reading that lacks its last
    // entries (an entry taken out further up is an edit), or ends inside a line where it did
    // not, or one of a file that changed while read, is taken for the file caught while
    // another program rewrites it in place. It is
    // read again after a moment; when it stays so, the value is given up (false, with a line
    // on stderr) rather than the file written back with less than it holds.
    static bool Write(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value, const std::optional<std::string>& start = std::nullopt);
    // The same over the file's text: the value found in it, and the text written back.
    static std::optional<std::string> ReadFromText(const std::string& text, const std::string& section,
                                                   const std::string& key);
    static std::string WriteToText(const std::string& text, const std::string& section, const std::string& key,
                                   const std::string& value);

    // For tests: called by a write whose read could not open the file, before it looks
    // whether a file stands there after all (another program may make one in between).
    static void SetUnopenedHook(std::function<void(const std::string& path)> hook);
};

}  // namespace plat
