/*
 * Checks the test-support helpers by what each one leaves behind when its scope closes. Temporary
 * folders must be new and removed with their contents, and the registry must exist only inside its
 * scope. The comma-locale scope must restore the C locale, and the environment scope must restore
 * each variable. It also checks that SamePixels reports the first differing pixel and writes a PNG
 * of the result.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/comma_locale.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/registry_scope.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(TempFolder, IsNewAndGoesWithItsContents) {
    fs::path first, second;
    {
        // Two folders alive at once must get different paths.
        gear_test::TempFolder a, b;
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        for (const fs::path& p : {first, second}) {
            EXPECT_TRUE(fs::is_directory(p)) << p;
            EXPECT_TRUE(fs::is_empty(p)) << p;
            // Each folder is made directly inside the system temporary directory.
            EXPECT_TRUE(fs::equivalent(p.parent_path(), fs::temp_directory_path())) << p;
        }
        // The parent folders deep/er do not exist yet, so WriteFile must create them.
        gear_test::WriteFile(a / "deep" / "er" / "file.bin", std::string("data"));
        EXPECT_EQ(gear_test::ReadFileText(a / "deep/er/file.bin"), "data");
    }
    // Leaving the scope removes each folder even though one still holds a file.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

TEST(RegistryScope, HoldsTheRegistryForItsScopeOnly) {
    // Without a registry before the scope, the checks after it can show that the scope removed it.
    ASSERT_EQ(GearGetInterfaceMng(), nullptr);
    {
        gear_test::RegistryScope registry;
        EXPECT_NE(GearGetInterfaceMng(), nullptr);
    }
    EXPECT_EQ(GearGetInterfaceMng(), nullptr);
}

TEST(ScopedCommaLocale, IsThereWhereTheDependenciesWereSetUpAndPutsTheCLocaleBack) {
    {
        gear_test::ScopedCommaLocale comma;
        // Active is false when no decimal-comma locale can be set. That is a failure under CI and
        // a skip anywhere else.
        if (!comma.Active()) {
            // CI runs scripts/setup-deps first, which makes the locale.
            if (std::getenv("CI")) FAIL() << "de_DE.UTF-8 is missing: scripts/setup-deps makes it";
            GTEST_SKIP() << "no locale with a decimal comma here: run scripts/setup-deps";
        }
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    // After the scope the process must be back in the C locale, with "." as its decimal point.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

// A variable set twice, or changed by the code under test meanwhile, ends as it was before the
// scope: set, or absent.
TEST(ScopedEnvironment, PutsEachVariableBackAsItWasBeforeTheFirstChange) {
    setenv("GEAR_TEST_WAS_SET", "before", 1);
    unsetenv("GEAR_TEST_WAS_UNSET");
    {
        // A null value removes the variable for the scope.
        gear_test::ScopedEnvironment variables{{"GEAR_TEST_WAS_SET", nullptr}, {"GEAR_TEST_WAS_UNSET", "first"}};
        EXPECT_EQ(std::getenv("GEAR_TEST_WAS_SET"), nullptr);
        EXPECT_STREQ(std::getenv("GEAR_TEST_WAS_UNSET"), "first");
        // Later Set calls, and a direct setenv by the code under test, do not change what is
        // restored. The value restored is the one from before the first change.
        variables.Set("GEAR_TEST_WAS_SET", "second");
        variables.Set("GEAR_TEST_WAS_UNSET", std::string("second"));
        setenv("GEAR_TEST_WAS_SET", "by the code", 1);
        EXPECT_STREQ(std::getenv("GEAR_TEST_WAS_UNSET"), "second");
    }
    EXPECT_STREQ(std::getenv("GEAR_TEST_WAS_SET"), "before");
    EXPECT_EQ(std::getenv("GEAR_TEST_WAS_UNSET"), nullptr);
    // Removes the variable that this test itself set before the scope.
    unsetenv("GEAR_TEST_WAS_SET");
}

TEST(SamePixels, NamesTheFirstDifferenceAndWritesAPicture) {
    const std::vector<uint32_t> want = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(gear_test::SamePixels(want, want, 3, 2));
    std::vector<uint32_t> got = want;
    // Two pixels differ. In row-major order the first is index 4, which at width 3 is x = 4 % 3 =
    // 1, y = 4 / 3 = 1.
    got[4] = 0xFF00FF00u;
    got[5] = 0;
    const ::testing::AssertionResult result = gear_test::SamePixels(got, want, 3, 2);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 of 6 pixels differ; the first at (1, 1): got 0xFF00FF00, want 0x00000005"),
              std::string::npos)
        << message;
    const std::string name = "SamePixels.NamesTheFirstDifferenceAndWritesAPicture.png";
    // The picture is named after the suite and test and written under the build folder's
    // test-pictures.
    const fs::path picture = fs::path(gear_test::BuildDir()) / "test-pictures" / name;
    EXPECT_NE(message.find(picture.string()), std::string::npos) << message;
    const std::vector<uint8_t> png = gear_test::ReadFileBytes(picture);
    ASSERT_GE(png.size(), 8u);
    // Bytes 1 to 3 of every PNG signature are the letters PNG.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    fs::remove(picture);  // made on purpose: no failure to look at

    // Here 2 x 2 = 4 does not match the 6 pixels given, so the comparison fails. The next line
    // fails because got is shorter than width times height.
    EXPECT_FALSE(gear_test::SamePixels(want, want, 2, 2));  // sizes that do not fit the picture
    EXPECT_FALSE(gear_test::SamePixels(want, {1, 2}, 3, 2));
}

}  // namespace
