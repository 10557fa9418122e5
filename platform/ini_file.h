// Settings files in the classic INI form: "[section]" lines open sections, "key=value"
// lines hold values. Section and key names match ignoring ASCII case; blanks around names
// and values do not count, and a value wrapped in matching quotes reads without them.
// Writing keeps every other line as it was and creates the file, section or key when
// missing. Texts are bytes (Shift-JIS in this program); the path is a file-system path.
#pragma once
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
    static bool Write(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value);
    // The same over the file's text: the value found in it, and the text written back.
    static std::optional<std::string> ReadFromText(const std::string& text, const std::string& section,
                                                   const std::string& key);
    static std::string WriteToText(const std::string& text, const std::string& section, const std::string& key,
                                   const std::string& value);
};

}  // namespace plat
