// The remembered Shift-JIS to Unicode conversion of the glyph sources against a fresh
// conversion of every code, asked twice so both the first and the remembered answer count.
#include <gtest/gtest.h>

#include "platform/glyph_source.h"

namespace {

TEST(GlyphCodes, RememberedConversionMatchesTheFreshOneForEveryCode) {
    int mapped = 0;
    for (int round = 0; round < 2; ++round) {
        for (int code = 0; code <= 0xFFFF; ++code) {
            char32_t want = 0, got = 0;
            const bool plain = plat::SjisCodeToUnicodePlain(static_cast<uint16_t>(code), &want);
            ASSERT_EQ(plat::SjisCodeToUnicode(static_cast<uint16_t>(code), &got), plain) << std::hex << code;
            if (plain) {
                ASSERT_EQ(got, want) << std::hex << code;
                mapped += round == 0;
            }
        }
    }
    // Kana, kanji and ASCII are among them; a lead byte alone and a control code are not.
    char32_t c = 0;
    EXPECT_TRUE(plat::SjisCodeToUnicode(0x82A0, &c));
    EXPECT_EQ(c, U'あ');
    EXPECT_TRUE(plat::SjisCodeToUnicode(0x8ABF, &c));
    EXPECT_EQ(c, U'漢');
    EXPECT_FALSE(plat::SjisCodeToUnicode(0x81, &c));
    EXPECT_FALSE(plat::SjisCodeToUnicode(0x0A, &c));
    EXPECT_GT(mapped, 7000);
}

}  // namespace
