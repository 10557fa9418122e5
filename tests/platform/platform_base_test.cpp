#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

TEST(Clock, VirtualClockIsInstalledForTheScopeOnly) {
    plat::Clock* system = &plat::CurrentClock();
    {
        plat::ScopedVirtualClock virt(0xFFFFFFF0u);
        EXPECT_EQ(plat::CurrentClock().NowMs(), 0xFFFFFFF0u);
        virt.clock().Advance(0x20);
        EXPECT_EQ(plat::CurrentClock().NowMs(), 0x10u);  // wraps like a tick count
    }
    EXPECT_EQ(&plat::CurrentClock(), system);
}

TEST(DebugOutput, TheEnvironmentTurnsTheTraceOnWithAValueButZero) {
    EXPECT_FALSE(plat::DebugTraceAsked(nullptr));
    EXPECT_FALSE(plat::DebugTraceAsked(""));
    EXPECT_FALSE(plat::DebugTraceAsked("0"));
    EXPECT_TRUE(plat::DebugTraceAsked("1"));
    EXPECT_TRUE(plat::DebugTraceAsked("yes"));
}

TEST(TextEncoding, RoundTripsJapaneseAndKeepsAscii) {
    // "表示" in Shift-JIS: 表 has the trail byte 0x5C.
    const std::string sjis = "\x95\x5C\x8E\xA6 abc";
    EXPECT_EQ(plat::Cp932ToUtf8(sjis), "表示 abc");
    EXPECT_EQ(plat::Utf8ToCp932("表示 abc"), sjis);
    EXPECT_EQ(plat::Utf8ToCp932("エラー"), "\x83\x47\x83\x89\x81\x5B");
}

TEST(TextEncoding, BrokenInputBecomesQuestionMarks) {
    EXPECT_EQ(plat::Cp932ToUtf8("a\x81"), "a?");          // cut-off lead byte
    EXPECT_EQ(plat::Utf8ToCp932("a\xC3"), "a?");          // cut-off UTF-8
    EXPECT_EQ(plat::Utf8ToCp932("x\xF0\x9F\x98\x80y"), "x?y");  // no such character in CP932
    // A broken sequence costs only its own bytes, never the characters after it
    // (a Latin-1 file name, a lead byte whose continuation is missing).
    EXPECT_EQ(plat::Utf8ToCp932("caf\xE9.txt"), "caf?.txt");
    EXPECT_EQ(plat::Utf8ToCp932("\xE3\x81" "ab"), "?ab");
    EXPECT_EQ(plat::Utf8ToCp932("\xF0\x9F" "\xE8\xA1\xA8"), "?\x95\x5C");
    EXPECT_EQ(plat::Utf8ToCp932("\x80z"), "?z");
}

TEST(TextEncoding, EachConversionStartsAfreshAlsoFromManyThreads) {
    // What a cut-off text leaves unread never reaches the next text.
    EXPECT_EQ(plat::Utf8ToCp932("a\xE3\x81"), "a?");
    EXPECT_EQ(plat::Utf8ToCp932("\xA8"), "?");  // not the end of "と"
    EXPECT_EQ(plat::Cp932ToUtf8("b\x95"), "b?");
    EXPECT_EQ(plat::Cp932ToUtf8("\x95\x5C"), "表");
    const std::string sjis = "\x95\x5C\x8E\xA6 abc";
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (plat::Cp932ToUtf8(sjis) != "表示 abc" || plat::Utf8ToCp932("表示 abc") != sjis) ++wrong;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(MessageSink, RecordsAndAnswersAsTold) {
    plat::ScopedRecordingSink boxes;
    boxes.sink().answers.push_back(plat::MessageBoxResult::Cancel);
    EXPECT_EQ(plat::ShowMessageBox("c", "t", plat::MessageBoxButtons::OkCancel), plat::MessageBoxResult::Cancel);
    EXPECT_EQ(plat::ShowMessageBox("c2", "t2", plat::MessageBoxButtons::YesNo), plat::MessageBoxResult::Yes);
    ASSERT_EQ(boxes.sink().shown.size(), 2u);
    EXPECT_EQ(boxes.sink().shown[1].caption, "c2");
    EXPECT_EQ(boxes.sink().shown[1].text, "t2");
}

}  // namespace
