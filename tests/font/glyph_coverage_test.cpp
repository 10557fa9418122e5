// The glyph coverage against its plain bit-by-bit form, on random bitmaps placed every
// way round the cell.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/font/glyph_coverage.h"

namespace {

TEST(GlyphCoverage, MatchesThePlainFormOnRandomBitmaps) {
    std::mt19937 rng(11);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 3000; ++iter) {
        const int n = iter % 5 == 0 ? rnd(1, 8) : 4;
        plat::GlyphBitmap b;
        b.blackBoxX = rnd(1, 90);
        b.blackBoxY = rnd(1, 90);
        b.originX = rnd(-12, 20);
        b.originY = rnd(-10, 90);
        const int rowBytes = plat::GlyphBitmap::RowBytes(b.blackBoxX);
        b.bits.resize(static_cast<size_t>(rowBytes) * b.blackBoxY);
        // Dense, sparse or full; the row padding past the black box is set as well, and
        // must not count.
        const int density = rnd(0, 3);
        for (uint8_t& byte : b.bits) byte = density == 3 ? 0xFF : static_cast<uint8_t>(rnd(0, 255) & rnd(0, 255) * (density > 0));
        const int width = rnd(1, 30), height = rnd(1, 30), ascentN = rnd(0, 80);
        std::vector<uint8_t> want(static_cast<size_t>(width) * height), got(want.size());
        // Pixels start from earlier coverage in some runs.
        if (rnd(0, 3) == 0)
            for (size_t i = 0; i < want.size(); ++i) want[i] = got[i] = static_cast<uint8_t>(rnd(0, 255));
        GearGlyphCoveragePlain(b, n, ascentN, width, height, want.data());
        GearGlyphCoverage(b, n, ascentN, width, height, got.data());
        ASSERT_EQ(got, want) << "iteration " << iter << " n " << n << " box " << b.blackBoxX << "x" << b.blackBoxY
                             << " origin " << b.originX << "," << b.originY;
    }
}

}  // namespace
