/*
 * Turns the scenario tables into a list of voice lines. ParseCsv splits CSV text into rows, and
 * DefinesOf and VoiceLinesOf find their columns by the header names in the first row.
 * ReplaceDefines expands "<!name>" templates from the define map before speaker names and text are
 * used. ParseSpeakers separately reads the per-speaker voice settings that the caller looks
 * speakers up in.
 */
#include "tools/art_tool/scenario_voices.h"

#include <sstream>

namespace {

constexpr char kJoin[] = "＠";

// Always returns at least one piece. "a＠b" gives a and b, "" gives one empty string, and a
// trailing separator gives an empty last piece.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// Each pass searches again from the start, so a replacement that itself holds "<!x>" is expanded
// too. An unknown name is removed, e.g. "<!hero> waves" with no hero gives " waves". An unclosed
// "<!" stops the expansion and stays in the text.
std::string ReplaceDefines(std::string text, const std::map<std::string, std::string>& defines) {
    for (size_t at; (at = text.find("<!")) != std::string::npos;) {
        const size_t end = text.find('>', at);
        if (end == std::string::npos) break;
        auto it = defines.find(text.substr(at + 2, end - at - 2));
        text.replace(at, end - at + 1, it == defines.end() ? std::string() : it->second);
    }
    return text;
}

// Returns the index of the header cell with exactly that name, or -1. Cell turns -1 or a short row
// into an empty string, so a missing column reads as empty in every row.
int Column(const std::vector<std::string>& header, const char* name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return int(i);
    return -1;
}

std::string Cell(const std::vector<std::string>& row, int column) {
    return column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : std::string();
}

}  // namespace

// Starts with one open row; a comma closes a cell, and a line break closes a cell and a row. A
// quote outside quoted mode starts quoting even in mid-cell, and inside quotes two quotes give
// one.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += '"', ++i;
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell), cell.clear();
        } else if (c == '\n' || c == '\r') {
            // A CR LF pair counts as one break, and a lone CR is also a break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.back().push_back(cell), cell.clear();
            rows.emplace_back();
        } else {
            cell += c;
        }
        any = true;
    }
    // The pending cell is kept unless nothing is pending, so "a,b" yields [a, b] and "a," yields
    // [a, ""].
    if (any && !(rows.back().empty() && cell.empty())) rows.back().push_back(cell);
    // Drops the empty row a final line break opens, so "a,b\n" gives one row and an empty text
    // gives no rows. Blank lines inside the text still give rows with one empty cell.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Fills *out by name without clearing it. A repeated name replaces the earlier speaker, and keys
// left out keep Speaker's defaults. Lines are counted from 1 for the messages, and the first bad
// word stops the parse.
bool ParseSpeakers(const std::string& text, std::map<std::string, Speaker>* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = WithoutComment(line);
        std::istringstream words(line);
        std::string name, word;
        if (!(words >> name)) continue;
        Speaker speaker;
        while (words >> word) {
            const size_t eq = word.find('=');
            char* end = nullptr;
            const double v = eq == std::string::npos ? 0 : std::strtod(word.c_str() + eq + 1, &end);
            const std::string key = word.substr(0, eq);
            // A word fails if it has no '=', has trailing characters, or has a value of zero or
            // below. "pitch=" fails too, since strtod reads nothing and leaves 0.
            if (eq == std::string::npos || !end || *end || v <= 0) {
                if (error) *error = "line " + std::to_string(number) + ": expected key=positive number, not " + word;
                return false;
            }
            if (key == "pitch") speaker.pitchHz = v;
            else if (key == "syllable") speaker.syllableMs = v;
            else if (key == "brightness") speaker.brightness = v;
            else if (key == "breath") speaker.breath = v;
            else {
                if (error) *error = "line " + std::to_string(number) + ": unknown setting " + key;
                return false;
            }
        }
        (*out)[name] = speaker;
    }
    return true;
}

std::map<std::string, std::string> DefinesOf(const std::string& defineCsv) {
    std::map<std::string, std::string> out;
    const auto rows = ParseCsv(defineCsv);
    if (rows.empty()) return out;
    // Rows whose name cell is empty are skipped, and a later row with the same name wins. Without
    // a "%replace%" column, every name maps to an empty string.
    const int name = Column(rows[0], "%name%"), value = Column(rows[0], "%replace%");
    for (size_t r = 1; r < rows.size(); ++r)
        if (!Cell(rows[r], name).empty()) out[Cell(rows[r], name)] = Cell(rows[r], value);
    return out;
}

std::vector<VoiceLine> VoiceLinesOf(const std::string& scenarioCsv, const std::map<std::string, std::string>& defines) {
    std::vector<VoiceLine> out;
    const auto rows = ParseCsv(scenarioCsv);
    if (rows.empty()) return out;
    const int voice = Column(rows[0], "%voice%"), name = Column(rows[0], "%name%"), text = Column(rows[0], "%text%");
    const int seq = Column(rows[0], "%seq%"), trueName = Column(rows[0], "%truename%");
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::string files = Cell(rows[r], voice);
        // A comment row (its "%seq%" starting with '#') may spill text into any column.
        if (files.empty() || Cell(rows[r], seq).rfind('#', 0) == 0) continue;
        // The true name is who speaks; the shown name may be a name template.
        const std::string who = Cell(rows[r], trueName).empty() ? Cell(rows[r], name) : Cell(rows[r], trueName);
        // Speakers and files pair up by position after splitting on the join mark. Files "v01＠v02"
        // with names "A＠B" give v01 by A and v02 by B. With the single name "A" both use A, since
        // a file past the last speaker takes the last one.
        const std::vector<std::string> speakers = Split(ReplaceDefines(who, defines), kJoin);
        const std::vector<std::string> names = Split(files, kJoin);
        for (size_t i = 0; i < names.size(); ++i) {
            // An empty piece, as from "v01＠", is skipped.
            if (names[i].empty()) continue;
            VoiceLine line;
            line.file = names[i];
            // The check is case-sensitive, so "v01.WAV" becomes "v01.WAV.wav".
            if (line.file.size() < 4 || line.file.compare(line.file.size() - 4, 4, ".wav") != 0) line.file += ".wav";
            line.speaker = i < speakers.size() ? speakers[i] : speakers.back();
            // Every file of a row is given the row's whole text.
            line.text = ReplaceDefines(Cell(rows[r], text), defines);
            out.push_back(line);
        }
    }
    return out;
}
