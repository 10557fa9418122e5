// Voices for the scenario's voiced lines: every row of a scenario file (UTF-8 CSV) with a
// "%voice%" cell gets its file, a babble of the row's "%text%" in the voice of the speaker
// the "%name%" cell names ("<!name>" replaced from the define table first). Several files
// joined by "＠" are spoken by the speakers joined the same way.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tools/art_tool/synth_voice.h"

// Rows of a CSV text: quoted cells may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

// "NAME key=value ..." lines: pitch (Hz), syllable (ms), brightness, breath.
bool ParseSpeakers(const std::string& text, std::map<std::string, Speaker>* out, std::string* error);

struct VoiceLine {
    std::string file;     // as the row names it, ".wav" added when missing
    std::string speaker;  // after the define table
    std::string text;
};

// The voiced lines of a scenario; defines are the "%name%","%replace%" rows.
std::vector<VoiceLine> VoiceLinesOf(const std::string& scenarioCsv, const std::map<std::string, std::string>& defines);
std::map<std::string, std::string> DefinesOf(const std::string& defineCsv);
