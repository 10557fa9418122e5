/*
 * Tests the Shift JIS text helpers: per-character byte lengths, where the last character starts,
 * backward search for a byte, upper-casing and case-blind comparison. The recurring case is a
 * double-byte character whose second byte matches an ASCII byte, so each helper must step by whole
 * characters rather than single bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sjis_text.h"
#include "platform/text_encoding.h"

namespace {

const std::string kHyo = "\x95\x5C";  // 表: second byte 0x5C

TEST(SjisText, CharacterLengthsAndLastCharacter) {
    const std::string text = "a" + kHyo + "\x81";  // ends in a cut-off lead byte
    EXPECT_EQ(plat::SjisCharLength(text, 0), 1u);
    EXPECT_EQ(plat::SjisCharLength(text, 1), 2u);
    // A lead byte with no second byte after it counts as one byte, and an offset at the string's
    // end gives 0.
    EXPECT_EQ(plat::SjisCharLength(text, 3), 1u);
    EXPECT_EQ(plat::SjisCharLength(text, 4), 0u);
    EXPECT_EQ(plat::SjisLastCharStart(text), 3u);
    EXPECT_EQ(plat::SjisLastCharStart("dir" + kHyo), 3u);
    EXPECT_EQ(plat::SjisLastCharStart(""), std::string::npos);
}

TEST(SjisText, ReverseSearchSkipsSecondBytes) {
    EXPECT_EQ(plat::SjisFindLast("a\\b\\c", '\\'), 3u);
    // A plain byte search would return 3, the second byte of kHyo; stepping by characters skips it
    // and finds 1.
    EXPECT_EQ(plat::SjisFindLast("a\\" + kHyo, '\\'), 1u);
    EXPECT_EQ(plat::SjisFindLast(kHyo, '\\'), std::string::npos);
    EXPECT_EQ(plat::SjisFindLast("", '\\'), std::string::npos);
}

TEST(SjisText, UpperCasingTable) {
    EXPECT_EQ(plat::SjisToUpper("abz{@`AZ09"), "ABZ{@`AZ09");
    EXPECT_EQ(plat::Cp932ToUtf8(plat::SjisToUpper(plat::Utf8ToCp932("ａｂｚＡ表かな"))), "ＡＢＺＡ表かな");
    // Second bytes in 'a'..'z' are not letters.
    const std::string trailLetters = "\x83\x61\x83\x7A";  // ャ, ズ (second bytes 'a', 'z')
    EXPECT_EQ(plat::SjisToUpper(trailLetters), trailLetters);
}

TEST(SjisText, CaseInsensitiveComparison) {
    EXPECT_EQ(plat::SjisCompareNoCase("No3D", "nO3d"), 0);
    EXPECT_LT(plat::SjisCompareNoCase("abc", "abd"), 0);
    EXPECT_GT(plat::SjisCompareNoCase("abcd", "ABC"), 0);
    EXPECT_LT(plat::SjisCompareNoCase("", "a"), 0);
    EXPECT_EQ(plat::SjisCompareNoCase(plat::Utf8ToCp932("ｘ表"), plat::Utf8ToCp932("Ｘ表")), 0);
    EXPECT_NE(plat::SjisCompareNoCase("\x83\x61", "\x83\x41"), 0);  // ャ is not ア
}

}  // namespace
