// Entry of every test program: the headless backend as the platform and glyph source,
// the engine's registration table for every registry a test makes, then the tests.
#include <gtest/gtest.h>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_glyphs.h"
#include "platform/headless/headless_platform.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    plat::HeadlessPlatform platform;
    plat::SetCurrentPlatform(&platform);
    plat::HeadlessGlyphSource glyphs;
    plat::SetCurrentGlyphSource(&glyphs);
    GearSetClassRegistrar(GearRegisterFactories);
    const int result = RUN_ALL_TESTS();
    plat::SetCurrentGlyphSource(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
