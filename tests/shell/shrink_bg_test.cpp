#include "game/shell/shrink_bg.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/image/i_bg.h"
#include "engine/registry/new_instance.h"
#include "tests/support/registry_scope.h"

namespace {

class ShrinkBgTest : public gear_test::RegistryTest {
protected:
    static ref_ptr<IGBg> Picture(int width, int height, uint32_t fill) {
        ref_ptr<IGBg> bg = GearNewInstance<IGBg>(CLSID_GearBg);
        EXPECT_TRUE(bg.Get());
        EXPECT_EQ(bg->Create(width, height, true, false), S_OK);
        bg->Fill(fill, nullptr);
        return bg;
    }
    static uint32_t& At(IGBg* bg, int x, int y) { return bg->GetBits()[y * (bg->GetPitch() / 4) + x]; }
};

// 10 x 10 into 2 x 2 (factor 5): every pixel a distinct grey in blue, its row number in
// green and its column number in red.
TEST_F(ShrinkBgTest, WholeFactorAveragesBlocksAndLeavesOutTheLastRowAndColumn) {
    ref_ptr<IGBg> src = Picture(10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) At(src.Get(), x, y) = 0xFF000000u | (x * 20) << 16 | (y * 20) << 8 | (x + 10 * y);
    ref_ptr<IGBg> dst = Picture(2, 2, 0xFFFFFFFFu);
    ShrinkBg(src.Get(), dst.Get());
    // Top-left: plain mean of columns 0-4 and rows 0-4: red 40, green 40, blue 22.
    EXPECT_EQ(At(dst.Get(), 0, 0), 0x00282816u);
    // Top-right: columns 5-8 (9 left out), rows 0-4: red mean of 100..160 = 130, blue
    // mean of (5..8) + 10 * (0..4) = 6.5 + 20 = 26.5 -> 26.
    EXPECT_EQ(At(dst.Get(), 1, 0), 0x0082281Au);
    // Bottom-left: rows 5-8: green 130, blue 2 + 65 = 67.
    EXPECT_EQ(At(dst.Get(), 0, 1), 0x00288243u);
    // Bottom-right: 4 x 4 of columns and rows 5-8: blue 6.5 + 65 = 71.5 -> 71.
    EXPECT_EQ(At(dst.Get(), 1, 1), 0x00828247u);
}

// 8 x 3 into 3 x 1 (factor 8/3 = 2.667): boxes cover pixels in part. Every row has the
// blues 0, 30, 61, 90, 120, 150, 181, 210. Rows 0 .. 2.667 reach the bottom edge, so row
// 2 drops out and the area is h * h - 0.667 * h = 2h = 5.333 for the first two boxes.
TEST_F(ShrinkBgTest, FractionalFactorWeighsPartlyCoveredPixels) {
    const uint32_t blues[8] = {0, 30, 61, 90, 120, 150, 181, 210};
    ref_ptr<IGBg> src = Picture(8, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) At(src.Get(), x, y) = blues[x];
    ref_ptr<IGBg> dst = Picture(3, 1, 0xFFFFFFFFu);
    ShrinkBg(src.Get(), dst.Get());
    // Columns 0 .. 2.667: 2 rows x (0 + 30 + 61 x 0.667) / 5.333 = 26.5.
    EXPECT_EQ(At(dst.Get(), 0, 0), 26u);
    // Columns 2.667 .. 5.333: 2 x (61 x 0.333 + 90 + 120 + 150 x 0.333) / 5.333 = 105.1.
    EXPECT_EQ(At(dst.Get(), 1, 0), 105u);
    // Columns 5.333 .. 8: column 7 reaches the right edge and drops out; the area is
    // 2 rows x 1.667 columns = 3.333: 2 x (150 x 0.667 + 181) / 3.333 = 168.6.
    EXPECT_EQ(At(dst.Get(), 2, 0), 168u);
}

TEST_F(ShrinkBgTest, OutputAlphaIsZeroWhateverTheSource) {
    for (uint32_t alpha : {0x00000000u, 0x80000000u, 0xFF000000u}) {
        ref_ptr<IGBg> src = Picture(20, 20, alpha | 0x00336699u);
        ref_ptr<IGBg> dst = Picture(4, 4, 0xFFFFFFFFu);
        ShrinkBg(src.Get(), dst.Get());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(At(dst.Get(), x, y), 0x00336699u) << alpha << " " << x << "," << y;
    }
}

TEST_F(ShrinkBgTest, DestinationAsWideOrWiderIsLeftAlone) {
    for (int width : {20, 30}) {
        ref_ptr<IGBg> src = Picture(20, 20, 0xFF123456u);
        ref_ptr<IGBg> dst = Picture(width, 10, 0xFFABCDEFu);
        ShrinkBg(src.Get(), dst.Get());
        EXPECT_EQ(At(dst.Get(), 0, 0), 0xFFABCDEFu) << width;
        EXPECT_EQ(At(dst.Get(), width - 1, 9), 0xFFABCDEFu) << width;
    }
}

}  // namespace
