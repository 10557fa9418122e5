#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "game/shell/shell.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"

namespace {

// A private home and runtime folder, and an empty current folder; restored afterwards.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

    gear_test::TempFolder dir_;
    gear_test::ScopedCurrentFolder here_{dir_ / "."};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(Shell, StartUpFailuresSayWhyOnStderrAndEndWithAFailureStatus) {
    // No settings anywhere; then settings, but no window.
    gear_test::WriteFile(dir_ / "game" / "config.org", "[setting]\r\nscreen=window\r\n");
    for (bool withSettings : {false, true}) {
        gear_test::ScopedCurrentFolder in(withSettings ? dir_ / "game" : dir_.path());
        plat::ScopedRecordingSink boxes;
        testing::internal::CaptureStderr();
        const int status = RunGame(false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(status, 0) << withSettings;
        ASSERT_EQ(boxes.sink().shown.size(), 1u) << withSettings;
        const std::string text = plat::Cp932ToUtf8(boxes.sink().shown[0].text);
        EXPECT_NE(err.find(text), std::string::npos) << err;
    }
}

TEST_F(Shell, ASecondCopyReturnsAtOnce) {
    plat::SingleInstance first;
    ASSERT_TRUE(first.Acquire(kInstanceLockName));
    plat::ScopedRecordingSink boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunGame(true), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
    EXPECT_TRUE(boxes.sink().shown.empty());  // it did not even look for its settings
}

}  // namespace
