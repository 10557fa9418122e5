/*
 * Reads and writes the live preview's messages. ScAcceptPreviewMessage filters the received bytes.
 * ScParsePreviewMessage turns an accepted text into a command by walking a GearTextScanner over
 * the begin line, the command line and, for "exec_this", the rows up to an "end" line. The
 * builders write the texts a sender hands over, and the last two functions give the error texts.
 */
#include "engine/scenario/sc_preview_message.h"

#include <cstring>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/parse/text_scanner.h"

std::optional<std::string> ScAcceptPreviewMessage(std::string_view bytes) {
    // The text is taken as a C text: a zero byte ends it.
    const std::string text(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
    // A text shorter than the begin sentinel fails this compare too; an accepted text is returned
    // whole, end sentinel and any trailing bytes included.
    if (text.compare(0, std::strlen(kScPreviewBegin), kScPreviewBegin) != 0) return std::nullopt;
    // Character by character: a sentinel never starts on the second byte of a character.
    GearTextScanner scan(text.c_str() + std::strlen(kScPreviewBegin), false);
    while (!scan.IsEnd()) {
        // The copy is matched so that a failed Match leaves scan where it was.
        GearTextScanner probe = scan;
        if (probe.Match(kScPreviewEnd, true)) return text;
        scan.Next();
    }
    return std::nullopt;
}

namespace {

bool AtLineBreak(const GearTextScanner& scan) {
    const int c = scan.PeekChar();
    return c == '\r' || c == '\n';
}

}  // namespace

ScPreviewCommand ScParsePreviewMessage(const std::string& text) {
    ScPreviewCommand out;
    GearTextScanner scan(text.c_str(), false);
    if (!scan.Match((std::string(kScPreviewBegin) + "\r\n").c_str(), true)) {
        out.kind = ScPreviewKind::BadData;
        return out;
    }
    if (scan.Match("exec_this\r\n", true)) {
        if (!scan.Match("begin\r\n", true)) {
            out.kind = ScPreviewKind::NoBegin;
            return out;
        }
        bool lineStart = true;
        while (!scan.IsEnd()) {
            if (lineStart) {
                GearTextScanner probe = scan;
                // "end" closes the rows only at a line's start, so a row containing "end" later on
                // stays in the body.
                if (probe.Match("end\r\n", false)) {
                    out.kind = ScPreviewKind::ExecThis;
                    return out;
                }
            }
            if (AtLineBreak(scan)) {
                while (!scan.IsEnd() && AtLineBreak(scan)) scan.Next();
                out.body += "\r\n";
                lineStart = true;
                continue;
            }
            out.body += scan.PeekCharString();
            scan.Next();
            lineStart = false;
        }
        // NoEnd carries no partial rows.
        out.body.clear();
        out.kind = ScPreviewKind::NoEnd;
        return out;
    }
    if (scan.Match("exec_from,", true)) {
        int row = 0;
        // Because || short-circuits, Next runs only after ReadTo succeeded, stepping one character
        // before the row number.
        if (FAILED(scan.ReadTo(",", &out.file, true)) || (scan.Next(), FAILED(scan.ReadInt(&row)))) {
            out.file.clear();
            out.kind = ScPreviewKind::NoRow;
            return out;
        }
        out.row = row;
        out.kind = ScPreviewKind::ExecFrom;
        return out;
    }
    out.kind = ScPreviewKind::BadCommand;
    return out;
}

std::string ScPreviewRowsMessage(std::string_view rows) {
    std::string text = std::string(kScPreviewBegin) + "\r\nexec_this\r\nbegin\r\n";
    text += rows;
    // The "end" line must start a line of its own.
    if (!rows.empty() && rows.back() != '\n' && rows.back() != '\r') text += "\r\n";
    return text + "end\r\n" + kScPreviewEnd;
}

std::string ScPreviewFromMessage(std::string_view file, int row) {
    return std::string(kScPreviewBegin) + "\r\nexec_from," + std::string(file) + "," + std::to_string(row) + "\r\n" +
           kScPreviewEnd;
}

std::string ScPreviewErrorText(ScPreviewKind kind) {
    switch (kind) {
    case ScPreviewKind::BadData: return GearSjis("異常データ");
    case ScPreviewKind::BadCommand: return GearSjis("異常コマンド");
    case ScPreviewKind::NoBegin:
    case ScPreviewKind::NoRow: return GearSjis("コマンドエラー(0)");
    case ScPreviewKind::NoEnd: return GearSjis("コマンドエラー(1)");
    default: return {};
    }
}

std::string ScPreviewNoPositionText(const std::string& file, int row) {
    static const std::string format = GearSjis("開始位置が見つかりません (%s, %d行目)");
    return GearFormatString(format.c_str(), file.c_str(), row);
}
