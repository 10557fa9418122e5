/*
 * Parse fills switches_ once, at construction, and HasSwitch only reads it. GearParseTags runs a
 * GearTextScanner over the text and hands each tag to ReadTag, which reads the tag name with
 * ReadUntil and each value with ReadValue. Each helper returns false on failure, and a single
 * failure empties the whole result.
 */
#include "engine/parse/command_line.h"

#include "engine/parse/text_scanner.h"
#include "platform/process_args.h"
#include "platform/sjis_text.h"

// Index 0 is the program path, so parsing starts at 1.
GearCommandLine::GearCommandLine() { Parse(plat::ProcessArguments(), 1); }

GearCommandLine::GearCommandLine(const std::vector<std::string>& arguments) { Parse(arguments, 0); }

void GearCommandLine::Parse(const std::vector<std::string>& arguments, size_t first) {
    for (size_t i = first; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        // Only one leading byte is dropped, so "--x" is stored as "-x".
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
            arg.erase(0, 1);
            if (arg.empty()) continue;
        }
        // The split is at the first "=", so "a=b=c" gives name "a" and value "b=c", and "=x" gives
        // an empty name.
        size_t eq = arg.find('=');
        if (eq == std::string::npos)
            switches_[arg] = "";
        else
            switches_[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
}

// switches_ is keyed with case, so a case-blind lookup has to walk every entry.
bool GearCommandLine::HasSwitch(std::string name) const {
    for (const auto& entry : switches_)
        if (plat::SjisCompareNoCase(entry.first, name) == 0) return true;
    return false;
}

namespace {

// Appends characters until one of the stop bytes (or the end) is at the cursor.
// False at the end of the text.
bool ReadUntil(GearTextScanner& scan, const char* stops, std::string* out) {
    while (!scan.IsEnd()) {
        std::string c = scan.PeekCharString();
        // Only one-byte characters are tested against the stops, so a double-byte character whose
        // trail byte equals a stop byte stays in the text.
        if (c.size() == 1 && std::string_view(stops).find(c[0]) != std::string_view::npos) return true;
        *out += c;
        scan.Next();
    }
    return false;
}

// A value: quoted up to its closing quote (consumed), or bare up to a space or ">".
// A backslash takes the next whole character into the value unchanged.
bool ReadValue(GearTextScanner& scan, std::string* out) {
    std::string quote;
    if (scan.PeekCharString() == "\"" || scan.PeekCharString() == "'") {
        quote = scan.PeekCharString();
        scan.Next();
    }
    for (;;) {
        // Running out of text before the closing quote, space or ">" fails the value.
        if (scan.IsEnd()) return false;
        std::string c = scan.PeekCharString();
        if (quote.empty() ? (c == " " || c == ">") : c == quote) break;
        scan.Next();
        if (c == "\\") {
            if (scan.IsEnd()) return false;
            c = scan.PeekCharString();
            scan.Next();
        }
        *out += c;
    }
    // A quoted value consumes its closing quote; a bare value leaves its space or ">" for ReadTag.
    if (!quote.empty()) scan.Next();
    return true;
}

bool ReadTag(GearTextScanner& scan, GearTagInfo* tag) {
    if (!scan.Match("<", true)) return false;
    scan.SkipSpace();
    if (scan.PeekCharString() == ">") return false;
    if (!ReadUntil(scan, " >", &tag->name)) return false;
    for (;;) {
        // Reaching the end here means the tag was never closed.
        if (FAILED(scan.SkipSpace())) return false;
        if (scan.Match(">", true)) return true;
        std::string name;
        if (!ReadUntil(scan, "= >", &name)) return false;
        if (FAILED(scan.SkipSpace())) return false;
        std::string value;
        if (scan.Match("=", true)) {
            scan.SkipSpace();
            if (!ReadValue(scan, &value)) return false;
        } else {
            value = "true";
        }
        // A repeated attribute name keeps its last value.
        tag->attributes[name] = value;
    }
}

}  // namespace

// The pointer stays valid only while this tag's attribute map is unchanged.
const char* GearTagInfo::GetAttribute(const char* attribute) const {
    if (!attribute) return nullptr;
    auto it = attributes.find(attribute);
    return it != attributes.end() ? it->second.c_str() : nullptr;
}

std::vector<GearTagInfo> GearParseTags(const char* text) {
    std::vector<GearTagInfo> tags;
    GearTextScanner scan(text, false);
    for (;;) {
        // When only blanks are left, or the text is empty or null, the list ends successfully.
        if (FAILED(scan.SkipSpace())) return tags;
        GearTagInfo tag;
        // One bad tag discards every tag read before it.
        if (!ReadTag(scan, &tag)) return {};
        tags.push_back(std::move(tag));
    }
}

std::string GearTrimString(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
    size_t first = 0, last = s.size();
    while (first < last && blank(s[first])) ++first;
    while (last > first && blank(s[last - 1])) --last;
    return s.substr(first, last - first);
}
