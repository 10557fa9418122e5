// The sepia sprite's tone table and recolouring, and the focus-out blur against sums
// computed point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/base/random.h"
#include "engine/image/bg.h"
#include "engine/stage/focus_out_filter.h"
#include "engine/stage/sepia_sprite.h"

namespace {

// Makes a picture of w by h and fills it with a 32-bit value whose top byte is alpha.
ref_ptr<IGBg> Picture(int w, int h, uint32_t fill) {
    ref_ptr<IGBg> bg(new GearBg());
    bg->Create(w, h, false, false);
    bg->Fill(fill, nullptr);
    return bg;
}

// Masks off alpha, so the checks compare only red, green and blue.
uint32_t At(IGBg* bg, int x, int y) { return bg->GetLineTableConst()[y][x] & 0xFFFFFFu; }

TEST(SepiaSprite, ToneTableFromTheRampAndThePicture) {
    // With no picture the table is a grey ramp: entry i holds i in every channel, so entry 60 is
    // 0x3C3C3C.
    GearScSepiaSprite grey(nullptr);
    EXPECT_EQ(grey.ToneTable()[60], 0x3C3C3Cu);
    ref_ptr<IGBg> dest = Picture(4, 2, 0xFF1E3C5A);  // red 30, green 60, blue 90
    const RECT all{0, 0, 4, 2};
    // The pixel (30, 60, 90) becomes entry 60, and its alpha is cleared along with the colour.
    grey.ApplyTone(dest.Get(), all);
    EXPECT_EQ(dest->GetLineTableConst()[1][3], 0x003C3C3Cu) << "alpha cleared too";

    // 10 x 10 tones fill entries 0..99 in memory order; the ramp stays above.
    ref_ptr<IGBg> tones = Picture(10, 10, 0);
    // Entry i is written at row i/10, column i%10 as 0x10000*i+7. The table keeps 7 at entry 0,
    // without the alpha the picture holds.
    for (int i = 0; i < 100; ++i) tones->GetLineTable()[i / 10][i % 10] = 0xFF000000u | uint32_t(0x10000 * i + 7);
    GearScSepiaSprite small(tones.Get());
    EXPECT_EQ(small.ToneTable()[0], 7u);
    EXPECT_EQ(small.ToneTable()[99], uint32_t(0x10000 * 99 + 7));
    // Only 100 entries come from the picture, so from entry 100 up the grey ramp stays: 100 is
    // 0x646464.
    EXPECT_EQ(small.ToneTable()[100], 0x646464u);
    ref_ptr<IGBg> big = Picture(16, 16, 0xFF123456);
    // A 16x16 picture has 256 pixels and fills the whole table.
    GearScSepiaSprite full(big.Get());
    EXPECT_EQ(full.ToneTable()[255], 0x123456u);
}

TEST(SepiaSprite, DrawsOnlyInsideDirtyAndClipAndNeverPastThePicture) {
    GearScSepiaSprite sepia(Picture(16, 16, 0xFF102030).Get());
    GearSpriteState state;
    // The clip (0,0)-(2,2) and the dirty area (4,4)-(8,8) do not overlap, so nothing may be drawn.
    state.hasClip = true;
    state.clip = {0, 0, 2, 2};
    ref_ptr<IGBg> dest = Picture(8, 8, 0xFFFFFFFF);
    const RECT dirty{4, 4, 8, 8};
    sepia.Draw(dest.Get(), &state, &dirty);
    EXPECT_EQ(At(dest.Get(), 5, 5), 0xFFFFFFu) << "the clip misses the dirty area";
    state.hasClip = false;
    // The dirty area runs far past the 8x8 picture. Only the pixels from (6,6) to (7,7) change,
    // and (5,5) stays white.
    const RECT beyond{6, 6, 900, 900};
    sepia.Draw(dest.Get(), &state, &beyond);
    EXPECT_EQ(At(dest.Get(), 7, 7), 0x102030u);
    EXPECT_EQ(At(dest.Get(), 5, 5), 0xFFFFFFu);
    state.hasMatrix = true;
    const RECT all{0, 0, 8, 8};
    sepia.Draw(dest.Get(), &state, &all);
    EXPECT_EQ(At(dest.Get(), 0, 0), 0xFFFFFFu) << "under a matrix it draws nothing";
}

TEST(FocusOutFilter, WeightTable) {
    // Each pair is a channel level and its weight. Weights are 0 up to level 10 and exceed 255
    // above about 200, so means are capped at 255.
    const int expected[][2] = {{0, 0}, {10, 0}, {40, 26}, {64, 65}, {80, 84}, {128, 135}, {160, 170}, {200, 230}, {255, 366}};
    for (auto [k, w] : expected) EXPECT_EQ(BgFocusOutFilter::Weights()[size_t(k)], w) << k;
}

TEST(FocusOutFilter, UniformPicturesAndRadiusZero) {
    const struct {
        uint32_t in, out;
    } cases[] = {{0xC8C8C8, 0xE6E6E6}, {0x0A0A0A, 0}, {0xFFFFFF, 0xFFFFFF}};
    // A uniform picture maps each level to its weight, capped: 200 gives 230, 10 gives 0, and 255
    // gives 366, which is held at 255.
    for (auto c : cases) {
        ref_ptr<IGBg> out(new GearBg());
        BgFocusOutFilter(Picture(20, 20, 0xFF000000 | c.in).Get(), 7).Apply(out.Get());
        for (auto [x, y] : {std::pair{0, 0}, {10, 10}, {19, 5}}) EXPECT_EQ(At(out.Get(), x, y), c.out) << std::hex << c.in;
    }
    ref_ptr<IGBg> src = Picture(5, 3, 0xFF345678);
    src->GetLineTable()[1][2] = 0xFF010203;
    ref_ptr<IGBg> copy(new GearBg());
    // With a radius of 0 the output copies the source pixel for pixel.
    BgFocusOutFilter(src.Get(), 0).Apply(copy.Get());
    EXPECT_EQ(At(copy.Get(), 2, 1), 0x010203u);
    EXPECT_EQ(At(copy.Get(), 0, 0), 0x345678u);
}

TEST(FocusOutFilter, TheDiskExcludesItsRim) {
    // One white pixel in black: W[0] = 0, so a pixel's value is 366 / n when the white one
    // lies strictly inside its disk and 0 when it lies on the rim.
    ref_ptr<IGBg> src = Picture(40, 40, 0xFF000000);
    // The white pixel sits at (27, 20), seven columns right of (20, 20).
    src->GetLineTable()[20][27] = 0xFFFFFFFF;
    ref_ptr<IGBg> out(new GearBg());
    BgFocusOutFilter(src.Get(), 7).Apply(out.Get());
    EXPECT_EQ(At(out.Get(), 20, 20), 0u) << "(7, 0) is on the rim";
    EXPECT_NE(At(out.Get(), 21, 20), 0u) << "(6, 0) is inside";
    EXPECT_EQ(At(out.Get(), 21, 20) & 0xFF, 366u / 149u) << "149 points in the open disk of radius 7";
}

TEST(FocusOutFilter, EveryPixelIsTheMeanOfTheWeightsInItsClippedDisk) {
    // A fixed seed makes the random pictures the same on every run.
    GearSrand(7);
    // The 6x5 picture is smaller than the radius-7 disk, so the disk is clipped on every side.
    for (auto [w, h, r] : {std::tuple{23, 17, 7}, {9, 30, 3}, {6, 5, 7}}) {
        ref_ptr<IGBg> src = Picture(w, h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src->GetLineTable()[y][x] = 0xFF000000u | (uint32_t(GearRand()) << 9 ^ uint32_t(GearRand()));
        ref_ptr<IGBg> out(new GearBg());
        BgFocusOutFilter(src.Get(), r).Apply(out.Get());
        const auto& weight = BgFocusOutFilter::Weights();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t sum[3] = {0, 0, 0}, n = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Points with dx²+dy² ≥ r² (the rim and beyond) and points off the picture
                        // are skipped, so n counts only in-picture points inside the disk.
                        if (dx * dx + dy * dy >= r * r || x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) continue;
                        const uint32_t c = src->GetLineTableConst()[y + dy][x + dx];
                        // Channel 0 is red (bits 16 to 23), channel 1 green and channel 2 blue.
                        // Each channel is weighted through its level.
                        for (int ch = 0; ch < 3; ++ch) sum[ch] += uint32_t(weight[(c >> (16 - 8 * ch)) & 0xFF]);
                        ++n;
                    }
                uint32_t want = 0;
                // Each channel is the integer mean capped at 255, and the expected value has alpha
                // 0.
                for (int ch = 0; ch < 3; ++ch) want |= std::min<uint32_t>(255, sum[ch] / n) << (16 - 8 * ch);
                ASSERT_EQ(out->GetLineTableConst()[y][x], want) << w << "x" << h << " r" << r << " at " << x << "," << y;
            }
    }
}

}  // namespace
