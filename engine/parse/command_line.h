// Small text tools over Shift-JIS: the process's command-line switches, option tags
// such as <jpeg quality=90 method=slow>, and blank trimming.
#pragma once
#include <map>
#include <string>
#include <vector>

// Switches from the program's arguments (the program path is skipped). A leading "/"
// or "-" is dropped (an argument that is only that byte is ignored); "name=value" is
// split at the first "="; a bare name has an empty value; a later switch replaces an
// earlier one of the same name. Names keep their case.
class GearCommandLine {
public:
    // Reads the arguments of this process.
    GearCommandLine();
    // Reads the given arguments as if they followed the program path.
    explicit GearCommandLine(const std::vector<std::string>& arguments);

    // True when a switch of that name was given, case ignored.
    bool HasSwitch(std::string name) const;
    const std::map<std::string, std::string>& Switches() const { return switches_; }

private:
    void Parse(const std::vector<std::string>& arguments, size_t first);
    std::map<std::string, std::string> switches_;
};

struct GearTagInfo {
    std::string name;
    std::map<std::string, std::string> attributes;

    // The value of the attribute of exactly that name (case counts), null when none.
    const char* GetAttribute(const char* attribute) const;

    friend bool operator==(const GearTagInfo&, const GearTagInfo&) = default;
};

// The tags of the text in order; empty when the text strays from the tag grammar
// anywhere, also after complete tags. An attribute without "=" reads "true".
std::vector<GearTagInfo> GearParseTags(const char* text);

// A copy without leading and trailing space, tab, CR, LF and form feed.
std::string GearTrimString(const std::string& s);
