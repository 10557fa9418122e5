#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_text.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(AsciiText, CompareFoldsOnlyAsciiLettersAsTheCRuntimeDoes) {
    const struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"window", "WINDOW", 0},
        {"FaLsE", "false", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"_", "A", -1},         // letters fold down: 'a' (0x61) is above '_' (0x5F)
        {"\x81", "a", 1},       // bytes count unsigned
        {"\xC0", "\xE0", -1},   // no folding beyond ASCII
        {"\x82\x81", "\x82\x60", 1},  // full-width a and A stay apart, unlike SjisCompareNoCase
        {"\x83\x61", "\x83\x41", 0},  // a second byte is folded like any other byte
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(plat::AsciiCompareNoCase(c.a, c.b)), c.sign) << c.a << " / " << c.b;
}

}  // namespace
