// The records of a loaded scenario: a file with the columns its header names, the
// labels it defines, a frame of the call stack, and the parsed forms of command and
// effect cells.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/csv_read.h"

// The columns a scenario file's header can name.
enum ScColumn : int {
    SC_COL_LINE,
    SC_COL_SEQ,
    SC_COL_EFFECT,
    SC_COL_MUSIC,
    SC_COL_VOICE,
    SC_COL_CG,
    SC_COL_BG,
    SC_COL_OV,
    SC_COL_TIME,
    SC_COL_LAYER,
    SC_COL_TRUENAME,
    SC_COL_NAME,
    SC_COL_PAGEFLAG,
    SC_COL_TEXT,
    SC_COL_COMMENT,
    SC_COL_ST_NAME,                     // standing-picture slot 0's name; slot n at + n
    SC_COL_ST_FACE = SC_COL_ST_NAME + 10,
    SC_COL_ST_POS = SC_COL_ST_FACE + 10,
    SC_COL_COUNT = SC_COL_ST_POS + 10,
};

// One loaded scenario file. Call-stack frames share it, so it outlives its removal
// from the player while a frame still points at it.
struct ScScenarioFile {
    std::string name;
    std::shared_ptr<GearCsvRead> table;
    int32_t number = 0;
    // Column of each keyword, -1 when the header does not name it. Any column can
    // carry a keyword.
    std::array<int32_t, SC_COL_COUNT> columns;

    ScScenarioFile() { columns.fill(-1); }
    int32_t Column(int kind) const { return columns[static_cast<size_t>(kind)]; }
};

// Kinds of label.
enum ScLabelKind : int32_t {
    SC_LABEL_BIG = 1,      // '@', and the file's implicit label
    SC_LABEL_SUB = 2,      // '*' under a '@' label
    SC_LABEL_GOSUB = 3,    // '&': entered only by a gosub
    SC_LABEL_GOSUB_SUB = 4,  // '*' under a '&' label
};

struct ScLabel {
    std::string bigName;
    std::string subName;  // empty for a big label
    std::string fullName;  // the key: big, or big + "." + sub
    int32_t row = 0;
    int32_t lineNo = 0;
    int32_t fileNumber = 0;
    int32_t kind = SC_LABEL_BIG;
};

// A frame of the call stack: where the run stands, and a copy of the label it entered
// last (its big name resolves bare names, its kind sets where its section ends). A frame
// without a file has no rows.
struct ScCallFrame {
    std::shared_ptr<ScScenarioFile> file;
    ScLabel label;
    int32_t row = 0;
    int32_t lineNo = 0;
    // The condition blocks open as the frame's current line began (bottom first): a save
    // resumes the line from its first row, which opens again the blocks its rows open.
    std::vector<int32_t> lineScopes;
};

// A parsed "$" row: the command word ('$' included) and its parameters.
struct ScCommandLine {
    std::string command;
    std::vector<std::string> params;
};

// One effect tag: its name and attributes (each key once).
struct ScEffectTag {
    std::string name;
    std::map<std::string, std::string> attributes;
};

// The parsers' format error.
inline constexpr HRESULT SC_E_FORMAT = static_cast<HRESULT>(0x80020001u);

// Splits at every ',' (no quoting, no trimming); an empty text gives one empty piece.
// A double-byte character is never split.
void SplitCommaList(std::vector<std::string>* out, const char* text);
