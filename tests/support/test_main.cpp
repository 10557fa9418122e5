// Entry of every test program: the headless backend as the platform, the engine's
// registration table for every registry a test makes, then the tests.
#include <gtest/gtest.h>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_platform.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    plat::HeadlessPlatform platform;
    plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    const int result = RUN_ALL_TESTS();
    plat::SetCurrentPlatform(nullptr);
    return result;
}
