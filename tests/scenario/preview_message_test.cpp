// The live preview's message: which bytes the inbox keeps, and how a kept text reads.
#include <gtest/gtest.h>

#include "engine/scenario/sc_preview_message.h"
#include "platform/text_encoding.h"

namespace {

const std::string kBare = kScPreviewBegin;
const std::string kBegin = kBare + "\r\n";
const std::string kEnd = kScPreviewEnd;

TEST(PreviewMessage, TheInboxKeepsOnlyTextBetweenBothSentinels) {
    struct Case {
        std::string bytes;
        bool kept;
    } cases[] = {
        {kBegin + "exec_this\r\n" + kEnd, true},
        {kBare + kEnd, true},               // no CR LF needed here
        {kBegin + "x" + kEnd + "trailing", true},                  // anywhere after the begin
        {" " + kBegin + kEnd, false},                              // not at the first byte
        {kBegin + "no end", false},
        {kEnd + kBegin, false},                                    // the end only before it
        {"###AVG_DEBUG_EXCEL_DATA_BEGIN##" + kEnd, false},
        {kBegin + std::string("\0", 1) + kEnd, false},             // a zero byte ends the text
        {kBegin + "\x81" + kEnd, false},                           // its '#' is no character of its own
        {std::string(), false},
    };
    for (const Case& c : cases) {
        const auto kept = ScAcceptPreviewMessage(c.bytes);
        EXPECT_EQ(kept.has_value(), c.kept) << c.bytes;
        if (kept) {
            EXPECT_EQ(*kept, c.bytes);
        }
    }
    // The text is kept as far as its first zero byte.
    const std::string withZero = kBegin + kEnd + std::string("\0tail", 5);
    EXPECT_EQ(ScAcceptPreviewMessage(withZero), kBegin + kEnd);
}

TEST(PreviewMessage, ExecThisCollectsTheRowsUpToTheEndLine) {
    struct Case {
        std::string text;
        ScPreviewKind kind;
        std::string body;
    } cases[] = {
        {kBegin + "exec_this\r\nbegin\r\n%line%,%seq%\r\n1,@a\r\nend\r\n" + kEnd, ScPreviewKind::ExecThis,
         "%line%,%seq%\r\n1,@a\r\n"},
        // Runs of CR and LF become one CR LF: blank lines vanish.
        {kBegin + "exec_this\r\nbegin\r\na\r\n\r\n\n\rb\nc\r\nEND\r\n" + kEnd, ScPreviewKind::ExecThis, "a\r\nb\r\nc\r\n"},
        // "end" inside a line, or without its CR LF, is a row like any other.
        {kBegin + "exec_this\r\nbegin\r\nx,end\r\nend,1\r\nEnd\r\n" + kEnd, ScPreviewKind::ExecThis, "x,end\r\nend,1\r\n"},
        {kBegin + "exec_this\r\nbegin\r\nrow\r\nend\n" + kEnd, ScPreviewKind::NoEnd, ""},
        {kBegin + "exec_this\r\nbegin\r\nrow\r\n" + kEnd, ScPreviewKind::NoEnd, ""},
        {kBegin + "exec_this\r\nBEGIN\r\nend\r\n" + kEnd, ScPreviewKind::NoBegin, ""},
        {kBegin + "exec_this\nbegin\r\nend\r\n" + kEnd, ScPreviewKind::BadCommand, ""},
        {kBegin + "EXEC_THIS\r\nbegin\r\nend\r\n" + kEnd, ScPreviewKind::BadCommand, ""},
        {kBare + "exec_this\r\n" + kEnd, ScPreviewKind::BadData, ""},
        {kBare + "\n" + kEnd, ScPreviewKind::BadData, ""},
    };
    for (const Case& c : cases) {
        const ScPreviewCommand command = ScParsePreviewMessage(c.text);
        EXPECT_EQ(command.kind, c.kind) << c.text;
        EXPECT_EQ(command.body, c.body) << c.text;
    }
    // Double-byte rows pass whole, "end" letters in any case close them.
    const std::string rows = plat::Utf8ToCp932("1,,こんにちは\r\n");
    const ScPreviewCommand sjis = ScParsePreviewMessage(kBegin + "exec_this\r\nbegin\r\n" + rows + "eNd\r\n" + kEnd);
    EXPECT_EQ(sjis.kind, ScPreviewKind::ExecThis);
    EXPECT_EQ(sjis.body, rows);
}

TEST(PreviewMessage, ExecFromNamesAFileAndASpreadsheetRow) {
    struct Case {
        std::string text;
        ScPreviewKind kind;
        std::string file;
        int row;
    } cases[] = {
        {kBegin + "exec_from,main,10\r\n" + kEnd, ScPreviewKind::ExecFrom, "main", 10},
        {kBegin + "exec_from,Main, +7 and more" + kEnd, ScPreviewKind::ExecFrom, "Main", 7},
        {kBegin + "exec_from,main,-3" + kEnd, ScPreviewKind::ExecFrom, "main", -3},
        // No row number: an error, never the header row.
        {kBegin + "exec_from,main," + kEnd, ScPreviewKind::NoRow, "", 0},
        {kBegin + "exec_from,main" + kEnd, ScPreviewKind::NoRow, "", 0},
        {kBegin + "exec_from,main,x1" + kEnd, ScPreviewKind::NoRow, "", 0},
        {kBegin + "exec_from main,1" + kEnd, ScPreviewKind::BadCommand, "", 0},
    };
    for (const Case& c : cases) {
        const ScPreviewCommand command = ScParsePreviewMessage(c.text);
        EXPECT_EQ(command.kind, c.kind) << c.text;
        EXPECT_EQ(command.file, c.file) << c.text;
        EXPECT_EQ(command.row, c.row) << c.text;
    }
}

TEST(PreviewMessage, WhatASenderWritesReadsBack) {
    for (const std::string& rows : {std::string("%line%,%seq%\r\n1,@a\r\n"), std::string("%line%,%seq%\n1,@a"), std::string()}) {
        const std::string message = ScPreviewRowsMessage(rows);
        ASSERT_TRUE(ScAcceptPreviewMessage(message)) << rows;
        const ScPreviewCommand command = ScParsePreviewMessage(message);
        EXPECT_EQ(command.kind, ScPreviewKind::ExecThis) << rows;
        EXPECT_EQ(command.body, rows.empty() ? "" : "%line%,%seq%\r\n1,@a\r\n");
    }
    const ScPreviewCommand from = ScParsePreviewMessage(*ScAcceptPreviewMessage(ScPreviewFromMessage("main", 12)));
    EXPECT_EQ(from.kind, ScPreviewKind::ExecFrom);
    EXPECT_EQ(from.file, "main");
    EXPECT_EQ(from.row, 12);
}

TEST(PreviewMessage, EachFailureHasItsBoxText) {
    auto text = [](ScPreviewKind kind) { return plat::Cp932ToUtf8(ScPreviewErrorText(kind)); };
    EXPECT_EQ(text(ScPreviewKind::BadData), "異常データ");
    EXPECT_EQ(text(ScPreviewKind::BadCommand), "異常コマンド");
    EXPECT_EQ(text(ScPreviewKind::NoBegin), "コマンドエラー(0)");
    EXPECT_EQ(text(ScPreviewKind::NoRow), "コマンドエラー(0)");
    EXPECT_EQ(text(ScPreviewKind::NoEnd), "コマンドエラー(1)");
    EXPECT_EQ(plat::Cp932ToUtf8(ScPreviewNoPositionText(plat::Utf8ToCp932("第一話"), 40)), "開始位置が見つかりません (第一話, 40行目)");
    EXPECT_EQ(text(ScPreviewKind::ExecThis), "");
    EXPECT_EQ(text(ScPreviewKind::ExecFrom), "");
}

}  // namespace
