/*
 * Checks the portable row routines on tiny rows whose expected words are worked out by hand:
 * copies that keep or take the alpha byte, two-row mixes, premultiply and greyscale passes,
 * conversions into 32-bit pixels, 2x upsampling and tone curves. The fixture runs
 * SetUpRasterLibrary before each test, so any tables the routines read are ready before the first
 * call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/raster/pixel_rows.h"
#include "raster_test_util.h"

class PixelRows : public ::testing::Test {
protected:
    void SetUp() override { SetUpRasterLibrary(); }
};

// Keep-alpha takes the source colour under the destination's alpha byte, and alpha-only does the
// reverse. The loop then moves eight pixels one slot right and one slot left inside a single row.
// It compares against a result built from a separate copy, so the routine must handle overlap in
// both directions.
TEST_F(PixelRows, CopiesAndOverlap) {
    uint32_t d = 0xAABBCCDD, s = 0x11223344;
    CopyRowKeepAlpha(&d, &s, 1);
    EXPECT_EQ(d, 0xAA223344u);
    d = 0xAABBCCDD;
    CopyRowAlphaOnly(&d, &s, 1);
    EXPECT_EQ(d, 0x11BBCCDDu);
    for (int shift : {1, -1}) {
        std::vector<uint32_t> row(12), ref(12);
        for (int i = 0; i < 12; ++i) row[i] = ref[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
        std::vector<uint32_t> copy(row.begin() + 2, row.begin() + 10);
        CopyRowKeepAlpha(ref.data() + 2 + shift, copy.data(), 8);
        CopyRowKeepAlpha(row.data() + 2 + shift, row.data() + 2, 8);
        EXPECT_EQ(row, ref) << shift;
    }
    // Counts of zero and below must leave the destination untouched.
    uint32_t none = 5;
    CopyRowOpaque(&none, &s, 0);
    CopyRowOpaque(&none, &s, -3);
    EXPECT_EQ(none, 5u);
}

// Weights are out of 256, so 255 stops one short: 255 * 255 >> 8 = 254 gives 0xFE in every byte,
// while weight 0 returns the first source row exactly.
TEST_F(PixelRows, MixingAndColourRows) {
    uint32_t a = 0x00000000, b = 0xFFFFFFFF, out = 0;
    MixRowsARGB(&out, &a, &b, 1, 255);
    EXPECT_EQ(out, 0xFEFEFEFEu);
    MixRowsARGB(&out, &b, &a, 1, 0);
    EXPECT_EQ(out, 0xFFFFFFFFu);
    MixRowsRGB(&out, &b, &b, 1, 77);
    EXPECT_EQ(out >> 24, 0u);
    // A pixel with alpha 0 yields the colour outright; opaque white mixed at 255/256 leaves 0xFE
    // in each byte where the colour held 0.
    uint32_t px[2] = {0x00123456, 0xFFFFFFFF};
    FlattenOverColorRow(px, 0xFF0000FF, 2);
    EXPECT_EQ(px[0], 0xFF0000FFu);
    EXPECT_EQ(px[1], 0xFFFEFEFFu);
    uint32_t u[2] = {0x80404040, 0x00123456};
    // 0x40 under alpha 0x80 becomes 64 * 255 / 128 = 127, and an alpha of 0 clears the whole
    // pixel.
    UnpremultiplyRow(u, 2);
    EXPECT_EQ(u[0], 0x807F7F7Fu);
    EXPECT_EQ(u[1], 0x00000000u);
    uint32_t w = 0xFFFFFFFF;
    PremultiplyRow(&w, 1);
    EXPECT_EQ(w, 0xFFFEFEFEu);
    uint32_t g[2] = {0xFFFFFFFF, 0xFF0000FF};
    GreyscaleRow(g, 2);
    EXPECT_EQ(g[0], 0xFFFFFFFFu);
    EXPECT_EQ(g[1], 0xFF121212u);
}

// 0x4210 holds 16 in each five-bit field, and 0x84 equals (16 << 3) | (16 >> 2); bit 15 of 0x8000
// is ignored. Nibbles are read high first, so 0x12, 0x34 gives indices 1, 2, 3, and an odd count
// never writes the fourth slot.
TEST_F(PixelRows, Conversions) {
    const uint16_t c555[3] = {0x4210, 0x7FFF, 0x8000};
    uint32_t out[8] = {};
    Rgb555ToArgbRow(out, c555, 3);
    EXPECT_EQ(out[0], 0xFF848484u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], 0xFF000000u);
    const uint8_t nib[2] = {0x12, 0x34};
    uint32_t pal[16];
    for (uint32_t i = 0; i < 16; ++i) pal[i] = 0x100u + i;
    uint32_t o4[4] = {0, 0, 0, 0xDEAD};
    Expand4bppRow(o4, nib, 3, pal);
    EXPECT_EQ(o4[2], 0x103u);
    EXPECT_EQ(o4[3], 0xDEADu);
    uint8_t b4[4] = {0, 0, 0, 99};
    Unpack4bppRow(b4, nib, 3);
    EXPECT_EQ(b4[2], 3);
    EXPECT_EQ(b4[3], 99);
    // Only the low byte of the palette entry is kept: pal[1] = 0x101 gives 0x01.
    Expand4bppToByteRow(b4, nib, 3, pal);
    EXPECT_EQ(b4[0], 0x01);
    const uint8_t bits = 0xA0;
    uint8_t b1[8];
    Unpack1bppRow(b1, &bits, 8);
    EXPECT_EQ(std::vector<uint8_t>(b1, b1 + 8), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
    const uint8_t rgb[3] = {0x10, 0x20, 0x30};
    Rgb24ToArgbRow(out, rgb, 1);
    EXPECT_EQ(out[0], 0xFF302010u);
    uint8_t grey = 0;
    const uint32_t white = 0xFFFFFFFF;
    ArgbToGreyRow(&grey, &white, 1);
    EXPECT_EQ(grey, 255);
    const uint16_t w555 = 0x7FFF;
    Rgb555ToGreyRow(&grey, &w555, 1);
    EXPECT_EQ(grey, 255);
}

// Even outputs copy source pixels and odd ones average their two neighbours per byte. An odd
// output with no following source pixel repeats the last one read, so a count of 2 gives A, A and
// a count of 4 ends B, B.
TEST_F(PixelRows, UpsamplingAndAveraging) {
    const uint32_t A = 0x00000000, B = 0xFEFEFEFE, avg = 0x7F7F7F7F;
    const uint32_t src[2] = {A, B};
    for (auto [count, expect] : {std::pair{4, std::vector<uint32_t>{A, avg, B, B}},
                                 {3, std::vector<uint32_t>{A, avg, B}},
                                 {2, std::vector<uint32_t>{A, A}}}) {
        std::vector<uint32_t> out(static_cast<size_t>(count));
        Upsample2xRow(out.data(), count, src);
        EXPECT_EQ(out, expect) << count;
    }
    std::vector<uint32_t> m(4);
    Upsample2xMirroredRow(m.data(), 4, src + 1);
    EXPECT_EQ(m, (std::vector<uint32_t>{B, avg, A, A}));
    uint32_t out = 0;
    const uint32_t x = 0x01FF0203, y = 0x03010204;
    // Each byte is averaged on its own, rounding down: 0xFF and 0x01 give 0x80 without carrying
    // into the next byte, and 3 and 4 give 3.
    AverageRows(&out, 1, &x, &y);
    EXPECT_EQ(out, 0x02800203u);
}

TEST_F(PixelRows, Curves) {
    uint8_t curves[768];
    ToneCurveParams identity{{1.0f, 0, 255}, {1.0f, 0, 255}, {1.0f, 0, 255}};
    BuildToneCurveTable(curves, &identity);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(curves[k], k);
    uint32_t px[3] = {0xFF123456, 0x80402010, 0x00112233};
    const uint32_t before[3] = {px[0], px[1], px[2]};
    ApplyCurvePremulRow(px, 3, curves);
    EXPECT_EQ(px[0], before[0]);
    EXPECT_EQ(px[2], before[2]);
    // Parameters 1.0, 255, 0 invert each colour channel, so 0x10 becomes 0xEF, and the alpha byte
    // is kept.
    ToneCurveParams invert{{1.0f, 255, 0}, {1.0f, 255, 0}, {1.0f, 255, 0}};
    BuildToneCurveTable(curves, &invert);
    uint32_t p = 0xFF00FF10;
    ApplyCurveRow(&p, 1, curves);
    EXPECT_EQ(p, 0xFFFF00EFu);
}
