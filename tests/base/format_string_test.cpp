#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/format_string.h"

namespace {

TEST(GearFormatStringTest, FormatsPastAnyFixedBuffer) {
    std::string big(70000, 'x');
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

// A locale whose decimal point is a comma, built into a private folder when the
// system's locale sources are there.
bool InstallCommaLocale() {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return false;
    std::string dir = std::string(GEAR_BUILD_DIR) + "/test-locales";
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (!std::filesystem::exists(dir + "/de_DE.UTF-8") && std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(GearFormatStringTest, NumbersUseTheCLocaleWhateverTheProcessLocale) {
    if (!InstallCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the process locale really is in force
    EXPECT_EQ(GearFormatString("%.2f", 2.25), "2.25");
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

}  // namespace
