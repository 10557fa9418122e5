/*
 * Checks that the desktop opener refuses addresses its program could take as options, and that a
 * recording opener takes every address for as long as it exists.
 */
#include <gtest/gtest.h>

#include "platform/address_opener.h"

namespace {

TEST(AddressOpener, RefusesWhatTheOpenerWouldReadAsAnOption) {
    plat::DesktopAddressOpener desktop;
    EXPECT_FALSE(desktop.Open(""));
    EXPECT_FALSE(desktop.Open("--manual"));
    EXPECT_FALSE(desktop.Open("-"));
}

TEST(AddressOpener, ATestTwinTakesTheAddressesWhileItIsInstalled) {
    plat::AddressOpener* before = &plat::CurrentAddressOpener();
    {
        plat::ScopedRecordingOpener recording;
        EXPECT_TRUE(plat::OpenAddress("https://example.invalid/a b"));
        EXPECT_EQ(recording.opener().opened, (std::vector<std::string>{"https://example.invalid/a b"}));
    }
    // Once the recording opener is gone, the earlier opener is current again.
    EXPECT_EQ(&plat::CurrentAddressOpener(), before);
}

}  // namespace
