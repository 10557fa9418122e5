/*
 * Checks GearFormatString, a printf-style formatter that returns std::string. The tests cover
 * output longer than any fixed buffer, empty and plain results, and numbers that keep a decimal
 * point while the process numeric locale uses a comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "engine/base/format_string.h"
#include "tests/support/comma_locale.h"

namespace {

TEST(GearFormatStringTest, FormatsPastAnyFixedBuffer) {
    std::string big(70000, 'x');
    // The expected size is the 70000 x's plus 9 fixed characters: '<', two '|', '42', 'end' and
    // '>'.
    std::string text = GearFormatString("<%s|%d|%s>", big.c_str(), 42, "end");
    ASSERT_EQ(text.size(), big.size() + 9);
    EXPECT_EQ(text.substr(0, 4), "<xxx");
    EXPECT_EQ(text.substr(text.size() - 8), "|42|end>");
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(GearFormatStringTest, EmptyAndPlainResults) {
    EXPECT_EQ(GearFormatString("%s", ""), "");
    EXPECT_EQ(GearFormatString("cg/%d/conceal", 12), "cg/12/conceal");
    EXPECT_EQ(GearFormatString("%08X", 0xBEEFu), "0000BEEF");
}

TEST(GearFormatStringTest, NumbersUseTheCLocaleWhateverTheProcessLocale) {
    gear_test::ScopedCommaLocale comma(LC_NUMERIC);
    // The test skips rather than fails when no comma-decimal locale can be set, since the check
    // below means nothing without one in force.
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the process locale really is in force
    EXPECT_EQ(GearFormatString("%.2f", 2.25), "2.25");
}

}  // namespace
