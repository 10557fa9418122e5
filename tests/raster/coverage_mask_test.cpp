#include <gtest/gtest.h>

#include "engine/raster/coverage_mask.h"
#include "engine/raster/raster_lookup.h"
#include "raster_test_util.h"

namespace {

uint32_t One(MaskRowFn f, uint32_t p, uint8_t m, uint32_t k) {
    f(&p, &m, 1, k);
    return p;
}
uint32_t Mix(uint32_t x, uint32_t y, uint32_t w) { return (x * (256 - w) + y * w) >> 8; }
uint32_t MixPixel(uint32_t d, uint32_t s, uint32_t w, uint32_t alpha) {
    uint32_t out = alpha << 24;
    for (int sh = 0; sh < 24; sh += 8) out |= Mix((d >> sh) & 255, (s >> sh) & 255, w) << sh;
    return out;
}

}  // namespace

TEST(CoverageMask, EdgesOfTheCoverageScale) {
    SetUpRasterLibrary();
    const uint32_t p = 0x80406080, k = 0x00C020F0;
    // Coverage 0.
    EXPECT_EQ(One(MaskMix64Row, p, 0, k), p);
    EXPECT_EQ(One(MaskMixRow, p, 0, k), p);
    EXPECT_EQ(One(MaskMix64NoAlphaRow, p, 0, k), p & 0x00FFFFFFu);
    EXPECT_EQ(One(MaskMixNoAlphaRow, p, 0, k), p & 0x00FFFFFFu);
    EXPECT_EQ(One(MaskComposite64Row, p, 0, k), p);
    EXPECT_EQ(One(MaskCompositeRow, p, 0, k), p);
    // ... except over a transparent pixel, where the share table gives 255.
    EXPECT_EQ(One(MaskComposite64Row, 0x00406080, 0, k), MixPixel(0x00406080, k, 255, 0));
    // Full coverage: the 65-level mix reaches k, the 256-level one stops short of larger targets.
    EXPECT_EQ(One(MaskMix64Row, p, 64, k), 0x80C020F0u);
    EXPECT_EQ(One(MaskMixRow, p, 255, k), 0x80BF20EFu);
    EXPECT_EQ(One(MaskPremul64Row, 0x12345678, 64, 0x00FF8000), 0xFFFF8000u);
    // Premultiplied with no coverage keeps alpha and lowers each non-zero colour by one.
    EXPECT_EQ(One(MaskPremulRow, 0x80406000, 0, k), 0x803F5F00u);
    EXPECT_EQ(One(MaskComposite64Row, 0x12345678, 64, k), MixPixel(0x12345678, k, 255, 255));
    // Mask bytes above 64 count as full coverage in the 65-level rows.
    EXPECT_EQ(One(MaskMix64Row, p, 200, k), One(MaskMix64Row, p, 64, k));
    EXPECT_EQ(One(MaskComposite64Row, p, 255, k), One(MaskComposite64Row, p, 64, k));
}

TEST(CoverageMask, RowsFollowTheirFormulas) {
    SetUpRasterLibrary();
    std::mt19937 rng(21);
    auto px = RandomPixels(rng, 300);
    for (size_t i = 0; i + 1 < px.size(); i += 2) {
        const uint32_t p = px[i], k = px[i + 1];
        const uint8_t m64 = static_cast<uint8_t>(rng() % 65), m = static_cast<uint8_t>(rng());
        const int32_t o = static_cast<int32_t>(rng() % 256);
        auto one = [&](MaskRowOpacityFn f, uint8_t mm) {
            uint32_t q = p;
            f(&q, &mm, 1, k, o);
            return q;
        };
        // mix64 as x + floor((y - x) * m / 64) per channel, by a second route.
        auto mix64 = [](uint32_t x, uint32_t y, uint32_t w) {
            return static_cast<uint32_t>(static_cast<int>(x) + static_cast<int>(std::floor((static_cast<int>(y) - static_cast<int>(x)) * static_cast<int>(w) / 64.0)));
        };
        uint32_t e64 = p & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) e64 |= mix64((p >> sh) & 255, (k >> sh) & 255, m64) << sh;
        EXPECT_EQ(One(MaskMix64Row, p, m64, k), e64);
        EXPECT_EQ(One(MaskMixRow, p, m, k), MixPixel(p, k, m, p >> 24));
        EXPECT_EQ(one(MaskMixOpacityRow, m), MixPixel(p, k, (o * m) >> 8, p >> 24));
        EXPECT_EQ(one(MaskMixNoAlphaOpacityRow, m), MixPixel(p, k, (o * m) >> 8, 0));
        const uint32_t n = (static_cast<uint32_t>(o) * m64) >> 8;
        EXPECT_EQ(one(MaskComposite64OpacityRow, m64),
                  MixPixel(p, k, CompositeShareTable64[n][p >> 24], CompositeAlphaTable64[n][p >> 24]));
        const uint32_t n8 = (static_cast<uint32_t>(o) * m) >> 8;
        EXPECT_EQ(one(MaskCompositeOpacityRow, m),
                  MixPixel(p, k, CompositeShareTable[n8][p >> 24], CompositeAlphaTable[n8][p >> 24]));
        // Premultiplied over at coverage e with colour c: union alpha.
        auto over = [&](uint32_t e, uint32_t cshift, uint32_t cm) {
            const uint32_t t = (p >> 24) + e - ((e * (p >> 24)) >> 8);
            uint32_t out = (t - (t >> 8)) << 24;
            for (int sh = 0; sh < 24; sh += 8) {
                const uint32_t c = (((k >> sh) & 255) * cm) >> cshift;
                out |= std::min(255u, c + ((((p >> sh) & 255) * (255 - e)) >> 8)) << sh;
            }
            return out;
        };
        EXPECT_EQ(One(MaskPremul64Row, p, m64, k), over(4u * m64 - (m64 >> 6), 6, m64));
        EXPECT_EQ(One(MaskPremulRow, p, m, k), over(m, 8, m));
        EXPECT_EQ(one(MaskPremulOpacityRow, m), over(n8, 8, n8));
        EXPECT_EQ(one(MaskPremul64OpacityRow, m64), over(4 * n, 6, n));
    }
}

TEST(CoverageMask, MmxFormsPairsAndFormulas) {
    SetUpRasterLibrary();
    const uint32_t k = 0x40C020F0;
    // A pair of zero masks leaves the pixels, even over a transparent destination.
    std::vector<uint32_t> row = {0x00406080, 0x00102030, 0x00406080};
    const uint8_t zeros[3] = {0, 0, 0};
    auto r = row;
    MaskComposite64RowMmx(r.data(), zeros, 3, k);
    EXPECT_EQ(r[0], row[0]);
    EXPECT_EQ(r[1], row[1]);
    EXPECT_EQ(r[2], MixPixel(row[2], k, 255, 0));  // the odd last pixel takes the tables
    // A pair of 255 copies the colour: composite with alpha 255, the others as given.
    const uint8_t full[3] = {255, 255, 64};
    r = row;
    MaskComposite64RowMmx(r.data(), full, 3, k);
    EXPECT_EQ(r[0], 0xFFC020F0u);
    EXPECT_EQ(r[2], MixPixel(row[2], k, 255, 255));
    r = row;
    MaskMix64NoAlphaRowMmxExt(r.data(), full, 3, k);
    EXPECT_EQ(r, (std::vector<uint32_t>{k, k, k}));
    // The colour-by-coverage form mixes the alpha too; the portable row writes 0.
    uint32_t a = 0x80000000, b = a;
    const uint8_t half = 32;
    MaskMix64NoAlphaRowMmx(&a, &half, 1, 0x00FFFFFF);
    MaskMix64NoAlphaRow(&b, &half, 1, 0x00FFFFFF);
    EXPECT_EQ(a, 0x407F7F7Fu);
    EXPECT_EQ(b, 0x007F7F7Fu);
    // Premultiplied form: all four channels sat(d - floor(d * m / 64) + C), C's alpha 4m.
    a = 0x80808080;
    MaskPremul64RowMmx(&a, &half, 1, 0x00FF0000);
    EXPECT_EQ(a, 0xC0BF4040u);
    b = 0x80808080;
    MaskPremul64Row(&b, &half, 1, 0x00FF0000);
    EXPECT_EQ(b, 0xC0BE3F3Fu);
}

// The premultiplied MMX form takes a lone first pixel when the row is not
// 8-byte aligned and pairs only while three pixels remain.
TEST(CoverageMask, PremulMmxStepping) {
    SetUpRasterLibrary();
    const uint32_t k = 0x40C020F0, d = 0x11223344;
    alignas(8) uint32_t buf[8];
    const uint8_t mask[5] = {255, 255, 255, 255, 255};
    auto run = [&](int off, int n) {
        std::fill(buf, buf + 8, d);
        MaskPremul64RowMmx(buf + off, mask, n, k);
        return std::vector<uint32_t>(buf + off, buf + off + n);
    };
    const uint32_t single = 0xFFC020F0;  // the formula at full coverage
    EXPECT_EQ(run(0, 2), (std::vector<uint32_t>{single, single}));
    EXPECT_EQ(run(0, 4), (std::vector<uint32_t>{k, k, single, single}));
    EXPECT_EQ(run(1, 4), (std::vector<uint32_t>{single, k, k, single}));
    EXPECT_EQ(run(0, 5), (std::vector<uint32_t>{k, k, k, k, single}));
    // Both forms agree everywhere.
    std::mt19937 rng(22);
    for (int n : {0, 1, 2, 3, 4, 5, 9, 16, 33}) {
        for (int off : {0, 1}) {
            auto px = RandomPixels(rng, 40);
            std::vector<uint8_t> m(40);
            for (auto& v : m) v = static_cast<uint8_t>(rng() % 3 == 0 ? 255 * (rng() & 1) : rng() % 65);
            alignas(8) uint32_t x[42] = {}, y[42] = {};
            std::copy(px.begin(), px.end(), x + off);
            std::copy(px.begin(), px.end(), y + off);
            MaskPremul64RowMmx(x + off, m.data(), n, k);
            MaskPremul64RowMmxExt(y + off, m.data(), n, k);
            ASSERT_TRUE(std::equal(x, x + 42, y));
        }
    }
}

TEST(CoverageMask, ScaleAndAccumulateCapAt64) {
    const uint8_t src[5] = {0, 10, 64, 65, 255};
    uint8_t dst[5];
    CoverageScaleRow(dst, src, 5, 0x40000);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{0, 10, 64, 64, 64}));
    CoverageScaleRow(dst, src, 5, 0x10000);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{0, 2, 16, 16, 63}));
    CoverageAccumulateRow(dst, src, 5, 0x20000);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{0, 7, 48, 48, 64}));
}

TEST(CoverageMask, BlurMask) {
    SetUpRasterLibrary();
    // r = 0 and g = 256 copy the source, capped at 64.
    const uint8_t src[2 * 3] = {0, 64, 200, 10, 20, 30};
    std::vector<uint8_t> dst(4 * 3, 0xEE);
    CoverageBlurMask(dst.data(), 4, 0, 3, src, 3, 3, 2, 0, 256);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 64, 64, 0, 10, 20, 30, 0, 0, 0, 0, 0}));
    // A full-coverage area is highest in its middle and falls off toward its edges
    // (each offset's addition is floored, so the middle ends below 64).
    std::vector<uint8_t> square(20 * 20, 64);
    const int r = 3, w = 20 + 2 * r;
    std::vector<uint8_t> out(static_cast<size_t>(w) * w);
    CoverageBlurMask(out.data(), w, 0, w, square.data(), 20, 20, 20, r, 256);
    const uint8_t middle = out[13 * w + 13];
    EXPECT_GT(middle, 16);
    EXPECT_LE(middle, 64);
    EXPECT_LT(out[r * w + r], middle);
    EXPECT_GT(out[r * w + r], 0);
    EXPECT_EQ(out[0], 0);
    for (int x = 1; x <= 13; ++x) EXPECT_LE(out[13 * w + x - 1], out[13 * w + x]);
    // A destination too small for the shifted blur gets what fits and no more.
    std::vector<uint8_t> small(10 * 10, 0xEE);
    CoverageBlurMask(small.data(), 10, 0, 10, square.data(), 20, 20, 20, r, 256);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(small[y * 10 + x], out[y * w + x]);
    // A negative radius clears and draws nothing.
    CoverageBlurMask(small.data(), 10, 0, 10, square.data(), 20, 20, 20, -1, 256);
    EXPECT_EQ(small, std::vector<uint8_t>(100, 0));
}
