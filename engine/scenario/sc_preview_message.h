// The live preview's message: Shift-JIS text between two sentinels that the sender
// (a spreadsheet's macro, an editor, tools/preview_send) hands the running game, with
// one of two commands: "exec_this" runs the rows it carries as a file of their own,
// "exec_from" starts a loaded file at a spreadsheet row.
#pragma once
#include <optional>
#include <string>
#include <string_view>

inline constexpr char kScPreviewBegin[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
inline constexpr char kScPreviewEnd[] = "###AVG_DEBUG_EXCEL_DATA_END###";

// What the inbox keeps of the bytes received: the text up to its first zero byte when
// it starts with the begin sentinel and holds the end sentinel after it; nothing
// otherwise (such a message is ignored without a word).
std::optional<std::string> ScAcceptPreviewMessage(std::string_view bytes);

enum class ScPreviewKind {
    ExecThis,    // body: the rows, every line ended by one CR LF
    ExecFrom,    // file and the spreadsheet row (the header is row 1)
    BadData,     // the begin sentinel and CR LF do not open the text: the preview ends
    BadCommand,  // neither command follows
    NoBegin,     // "exec_this" without its "begin" line
    NoEnd,       // "exec_this" whose rows no "end" line closes
    NoRow,       // "exec_from" without a file and a row number
};

struct ScPreviewCommand {
    ScPreviewKind kind = ScPreviewKind::BadData;
    std::string body;
    std::string file;
    int row = 0;
};

ScPreviewCommand ScParsePreviewMessage(const std::string& text);

// The messages a sender writes: the rows of a scenario file (its first row naming the
// columns) to run as they are, or a loaded file's name and a spreadsheet row to start at.
std::string ScPreviewRowsMessage(std::string_view rows);
std::string ScPreviewFromMessage(std::string_view file, int row);

// The error box's text for a failure (Shift-JIS); empty for the two commands.
std::string ScPreviewErrorText(ScPreviewKind kind);
// The error of an "exec_from" whose file is not loaded or whose row lies outside it: it
// names both, as the writer sent them (file in Shift-JIS).
std::string ScPreviewNoPositionText(const std::string& file, int row);
