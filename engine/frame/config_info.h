// The application's settings file ("config.cfg", INI form). Values are named
// "section/key": the part before the first "/" is the section (at most 255 bytes), the
// part after it up to the first blank is the key (at most 254 bytes). A missing value
// reads as the empty text; at most 1023 bytes of a value are seen.
#pragma once
#include <optional>
#include <string>

class ConfigInfo {
public:
    ConfigInfo() = default;
    // The path the start-up code found; it is used as it is, never searched for.
    explicit ConfigInfo(std::string path) : path_(std::move(path)) {}
    virtual ~ConfigInfo() = default;

    // Empty without a path, a file, or the value.
    std::string Get(const std::string& name) const;
    // Creates the file and section when missing; nothing without a path. False when the
    // value was not written (no path, or a file that cannot be written: the old one stays;
    // or one another program keeps writing, or one taken away since the start).
    bool Set(const std::string& name, const std::string& value) const;

    const std::string& GetPath() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    // One reading of the file, for values read together: the file is opened once, not
    // once a value.
    class Reading {
    public:
        explicit Reading(const ConfigInfo& config);
        // As Get of the file as it was read.
        std::string Get(const std::string& name) const;

    private:
        friend class ConfigInfo;
        std::optional<std::string> text_;
    };
    // The file as the program read it at its start: a file gone since is not made anew, and
    // one that reads short of these entries while another program may still be writing it
    // (rewriting it in place) is not written over.
    void KeepStart(const Reading& reading) { start_ = reading.text_; }

    // Splits "section/key" as the file functions see it; false for a name without "/".
    static bool SplitName(const std::string& name, std::string& section, std::string& key);

private:
    std::string path_;
    std::optional<std::string> start_;
};
