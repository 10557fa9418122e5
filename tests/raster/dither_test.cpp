/*
 * These tests check the dithering of 32-bit pixels into 5-5-5, 5-6-5 and palette-index form. The
 * results are compared with a double-precision quantiser driven by the 4×4 threshold matrix M, and
 * with worked values. Further checks confirm that each pixel takes its own (x, y) phase and that
 * alpha is ignored. The MMX forms must match the portable rows at phase 0, and elsewhere step into
 * the next dither row as the checks spell out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/raster/dither.h"
#include "engine/raster/raster_lookup.h"
#include "raster_test_util.h"

namespace {

// Ordered-dither thresholds 0 to 15, indexed [y][x].
const int M[4][4] = {{0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};

// The quantiser, in 64-bit floating point.
int Q(int v, int levels, int t) {
    // v is scaled to 0..levels, and the integer part goes up by one when the fraction exceeds
    // t/16. For v = 64 and levels = 31, x ≈ 7.78: t up to 12 gives 8, and t 13 or more gives 7.
    double x = v / 255.0 * levels, f = std::floor(x);
    return static_cast<int>(f) + (x - f > t / 16.0 ? 1 : 0);
}

struct Out {
    uint16_t p555, p565;
    uint8_t index;
};
// Runs each portable row on a single pixel at phase (x, y).
Out At(uint32_t px, int x, int y) {
    Out o{};
    DitherRowTo555(&o.p555, &px, 1, x, y);
    DitherRowTo565(&o.p565, &px, 1, x, y);
    DitherRowToPalette(&o.index, &px, 1, x, y);
    return o;
}

}  // namespace

TEST(Dither, WorkedExamples) {
    SetUpRasterLibrary();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            Out w = At(0xFFFFFFFF, x, y), b = At(0x00000000, x, y);
            EXPECT_EQ(w.p555, 0x7FFF);
            EXPECT_EQ(w.p565, 0xFFFF);
            EXPECT_EQ(w.index, 251);
            EXPECT_EQ(b.p555, 0);
            EXPECT_EQ(b.p565, 0);
            EXPECT_EQ(b.index, 0);
            // 0x40 follows the quantiser at every phase (not one fixed value).
            Out g = At(0xFF404040, x + 4, y + 8);
            // Coordinates shifted by 4 and 8 are still checked against M[y][x], so the phase
            // repeats every four pixels on each axis. The green channel of 5-6-5 takes its
            // threshold from the diagonal neighbour inside the top-left 2×2 cells.
            const int five = Q(64, 31, M[y][x]), six = Q(64, 63, M[(y + 1) % 2][(x + 1) % 2]);
            EXPECT_EQ(g.p555, five << 10 | five << 5 | five);
            EXPECT_EQ(g.p565, five << 11 | six << 5 | five);
        }
    }
    // The same grey gives different results one column apart: 0x4210 against 0x3DEF, and index 147
    // against 146.
    Out a = At(0xFF808080, 0, 0), b = At(0xFF808080, 1, 0);
    EXPECT_EQ(a.p555, 0x4210);
    EXPECT_EQ(a.p565, 0x8410);
    EXPECT_EQ(a.index, 147);
    // Palette entry 147 holds 153, 127, 153 in tables 0, 1 and 2.
    EXPECT_EQ(DitherPalette[0][147], 153);
    EXPECT_EQ(DitherPalette[1][147], 127);
    EXPECT_EQ(DitherPalette[2][147], 153);
    EXPECT_EQ(b.p555, 0x3DEF);
    EXPECT_EQ(b.p565, 0x7C0F);
    EXPECT_EQ(b.index, 146);
    EXPECT_EQ(At(0xFF404040, 0, 0).index, 92);
    EXPECT_EQ(At(0xFF404040, 1, 0).index, 55);
    EXPECT_EQ(At(0xFF404040, 0, 1).index, 55);
    EXPECT_EQ(At(0xFF404040, 3, 3).index, 50);
    // Cell 0 rounds any fraction up.
    EXPECT_EQ(DitherTable16[0][8], 1);
    EXPECT_EQ(DitherTable16[0][9], 2);
    EXPECT_EQ(DitherTable16[0][247], 31);
}

TEST(Dither, RowsTakeThePhaseOfEachPixelAndIgnoreAlpha) {
    SetUpRasterLibrary();
    std::mt19937 rng(31);
    auto src = RandomPixels(rng, 37);
    // A start of -3 checks that negative columns still land on valid phases.
    for (int x0 : {0, 1, 6, -3}) {
        std::vector<uint16_t> a(37), b(37);
        std::vector<uint8_t> c(37);
        DitherRowTo565(a.data(), src.data(), 37, x0, 5);
        DitherRowTo555(b.data(), src.data(), 37, x0, 5);
        DitherRowToPalette(c.data(), src.data(), 37, x0, 5);
        for (int i = 0; i < 37; ++i) {
            // Flipping the alpha byte must not change any output.
            Out o = At(src[i] ^ 0xFF000000u, x0 + i, 5);
            ASSERT_EQ(a[i], o.p565);
            ASSERT_EQ(b[i], o.p555);
            ASSERT_EQ(c[i], o.index);
        }
    }
}

TEST(Dither, MmxFormsStepIntoTheNextDitherRow) {
    SetUpRasterLibrary();
    std::mt19937 rng(32);
    auto src = RandomPixels(rng, 40);
    for (int y : {0, 3, 6}) {
        for (int n : {0, 1, 3, 4, 7, 8, 11, 40}) {
            // Phase 0: the same as the portable rows.
            std::vector<uint16_t> a(40, 7), b(40, 7);
            // Starting columns 8 and 4 are both phase 0 modulo 4.
            DitherRowTo565Mmx(a.data(), src.data(), n, 8, y);
            DitherRowTo565(b.data(), src.data(), n, 8, y);
            ASSERT_EQ(a, b);
            DitherRowTo555Mmx(a.data(), src.data(), n, 4, y);
            DitherRowTo555(b.data(), src.data(), n, 4, y);
            ASSERT_EQ(a, b);
        }
        // x = 1, eight pixels: pixels 3 and 7 read phase 0 of the next dither row.
        std::vector<uint16_t> m(8), p(8);
        DitherRowTo565Mmx(m.data(), src.data(), 8, 1, y);
        for (int i = 0; i < 8; ++i) {
            const bool next = i % 4 == 3;
            // From column 1, pixels 3 and 7 match the portable row at column 0 of row y + 1. Every
            // other pixel matches column 1 + i of row y.
            DitherRowTo565(&p[i], &src[i], 1, next ? 0 : 1 + i, next ? y + 1 : y);
        }
        EXPECT_EQ(m, p);
        // A tail of one to three pixels wraps inside the row.
        std::vector<uint16_t> t(7), q(7);
        DitherRowTo555Mmx(t.data(), src.data(), 7, 2, y);
        for (int i = 0; i < 7; ++i) {
            const bool next = i < 4 && i >= 2;
            // From column 2 with seven pixels, pixels 2 and 3 match columns 0 and 1 of row y + 1.
            // The rest match column 2 + i of row y.
            DitherRowTo555(&q[i], &src[i], 1, next ? i - 2 : 2 + i, next ? y + 1 : y);
        }
        EXPECT_EQ(t, q);
    }
}
