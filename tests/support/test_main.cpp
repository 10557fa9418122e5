// Entry of every test program: the headless backend as the platform and glyph source,
// the engine's registration table for every registry a test makes, then the tests, each in a
// current folder of its own.
#include <gtest/gtest.h>

#include <optional>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_glyphs.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/files.h"

namespace {

// What a test writes by a bare name (the logs of an application given no log folder) lands in
// a temporary folder that goes with the test, not in the folder the tests are run from.
class FolderPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        folder_.emplace();
        current_.emplace(folder_->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        current_.reset();
        folder_.reset();
    }

    std::optional<gear_test::TempFolder> folder_;
    std::optional<gear_test::ScopedCurrentFolder> current_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest);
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
