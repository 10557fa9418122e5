/*
 * Tests the raster library's affine row routines and the colour-key row. Nearest affine rows that
 * step one pixel along u must match the stretch rows of the same type. Negative steps along both
 * axes must land on known pixels in both the portable and the MMX form. The tests pin down where
 * the portable and MMX bilinear forms round differently, check each SIMD bilinear form against its
 * model across lengths and alignments, and check which pixels the colour key turns transparent.
 */
#include <gtest/gtest.h>

#include "engine/raster/affine_rows.h"
#include "raster_test_util.h"

namespace {

// The lengths sit on both sides of 4, 8 and 16, with 0 as the empty row and 31, 64 and 77 as
// longer ones, so that both the blocks of a SIMD row and the pixels left over after them get
// exercised.
constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 77};

// These are pointers to members, so one loop can call the matching affine and stretch entries of
// whichever table it is given.
struct NearestPair {
    AffineRowFn RasterRoutineTable::*affine;
    StretchRowFn RasterRoutineTable::*stretch;
};
struct NearestOpacityPair {
    AffineRowOpacityFn RasterRoutineTable::*affine;
    StretchRowOpacityFn RasterRoutineTable::*stretch;
};

}  // namespace

// A unit step along u on one row samples exactly as the stretch row of the
// same type and variant.
TEST(AffineRows, UnitStepAlongARowMatchesTheStretchRow) {
    using T = RasterRoutineTable;
    const NearestPair plain[] = {{&T::affineType0Plain, &T::stretchType0Plain},   {&T::affineType0Hold, &T::stretchType0Hold},
                                 {&T::affineType1Plain, &T::stretchType1Plain},   {&T::affineType2Plain, &T::stretchType2Plain},
                                 {&T::affineType2Hold, &T::stretchType2Hold},     {&T::affineType3Plain, &T::stretchType3Plain},
                                 {&T::affineType11Plain, &T::stretchType11Plain}, {&T::affineType11Hold, &T::stretchType11Hold},
                                 {&T::affineType12Plain, &T::stretchType12Plain}, {&T::affineType14Plain, &T::stretchType14Plain}};
    const NearestOpacityPair opac[] = {
        {&T::affineType0Opacity, &T::stretchType0Opacity},   {&T::affineType0Both, &T::stretchType0Both},
        {&T::affineType1Opacity, &T::stretchType1Opacity},   {&T::affineType2Opacity, &T::stretchType2Opacity},
        {&T::affineType2Both, &T::stretchType2Both},         {&T::affineType3Opacity, &T::stretchType3Opacity},
        {&T::affineType11Opacity, &T::stretchType11Opacity}, {&T::affineType11Both, &T::stretchType11Both},
        {&T::affineType12Opacity, &T::stretchType12Opacity}, {&T::affineType14Opacity, &T::stretchType14Opacity},
        {&T::affineType15Opacity, &T::stretchType15Opacity}};
    // The fixed seed makes the random source and destination pixels the same on every run.
    std::mt19937 rng(11);
    {
        ScopedRasterTable scope(kPortable);
        const RasterRoutineTable& t = RasterRoutines;
        TestImage src(40, 3);
        src.Set(RandomPixels(rng, 120));
        const int pitch = src.s.pitch;
        // In 16.16, v is row 2 plus 0x9000 and u is column 3.25. With du = 65536 and dv = 0, pixel
        // i reads column 3 + i of row 2, so columns 3 to 32 lie inside the 40-wide image. That is
        // why the stretch row is given src + 2 * 40 and the same u.
        const int32_t v = 2 << 16 | 0x9000, u = 3 << 16 | 0x4000;
        auto dst = RandomPixels(rng, 30);
        for (auto [a, s] : plain) {
            auto x = dst, y = dst;
            (t.*a)(x.data(), 30, src.px.data(), u, v, 65536, 0, pitch);
            (t.*s)(y.data(), 30, src.px.data() + 2 * 40, u, 65536);
            EXPECT_EQ(x, y);
        }
        for (auto [a, s] : opac) {
            auto x = dst, y = dst;
            (t.*a)(x.data(), 30, src.px.data(), u, v, 65536, 0, pitch, 77);
            (t.*s)(y.data(), 30, src.px.data() + 2 * 40, u, 65536, 77);
            EXPECT_EQ(x, y);
        }
    }
}

TEST(AffineRows, NearestStepsAlongBothAxesWithArithmeticShifts) {
    SetUpRasterLibrary();
    TestImage src(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) src.at(x, y) = static_cast<uint32_t>(0xFF000000u | y << 8 | x);
    // A diagonal walking up-left from (6, 7) to (3, 1): one row and half a column per pixel.
    std::vector<uint32_t> dst(7, 0), mmx(7, 0);
    RasterRoutineTable t;
    FillPortableRasterRoutines(t);
    // u starts at 6.5 and v at 7, stepping by -0.5 and -1. Shifting the falling sums gives columns
    // 6, 6, 5, 5, 4, 4, 3 and rows 7 down to 1, which are the expected y << 8 | x values.
    t.affineType0Plain(dst.data(), 7, src.px.data(), 6 << 16 | 0x8000, 7 << 16, -0x8000, -0x10000, src.s.pitch);
    AffineType0PlainMmx(mmx.data(), 7, src.px.data(), 6 << 16 | 0x8000, 7 << 16, -0x8000, -0x10000, src.s.pitch);
    const uint32_t expected[] = {0xFF000706, 0xFF000606, 0xFF000505, 0xFF000405, 0xFF000304, 0xFF000204, 0xFF000103};
    EXPECT_EQ(dst, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(mmx, dst);
}

TEST(AffineRows, BilinearWeightsOfThePortableAndMmxForms) {
    SetUpRasterLibrary();
    RasterRoutineTable t;
    FillPortableRasterRoutines(t);
    // Only the 2 x 2 block that the sample reads; fraction 0 returns the pixel itself.
    uint32_t src[4] = {0x10203040, 0xFFFFFFFF, 0x00000000, 0x80808080};
    uint32_t a = 0, b = 0;
    t.affineBilinearType0Plain(&a, 1, src, 0, 0, 0, 0, 8);
    AffineBilinearType0PlainMmx(&b, 1, src, 0, 0, 0, 0, 8);
    EXPECT_EQ(a, 0x10203040u);
    EXPECT_EQ(b, 0x10203040u);
    // A horizontal fraction of 0x8000: the MMX form weighs 128, the portable one 129.
    uint32_t row[4] = {0x00000000, 0xFFFFFFFF, 0, 0};
    // Halfway between 0x00 and 0xFF, a weight of 129 gives 255 × 129 >> 8 = 128 (0x80), while a
    // weight of 128 gives 255 × 128 >> 8 = 127 (0x7F).
    t.affineBilinearType0Plain(&a, 1, row, 0x8000, 0, 0, 0, 8);
    AffineBilinearType0PlainMmx(&b, 1, row, 0x8000, 0, 0, 0, 8);
    EXPECT_EQ(a, 0x80808080u);
    EXPECT_EQ(b, 0x7F7F7F7Fu);
    // Opacity 128 is raised to 129 by both.
    uint32_t d1 = 0, d2 = 0;
    uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // White at opacity 128 onto zero comes to 0x80 in every channel, alpha included, in both
    // forms.
    t.affineBilinearType0Opacity(&d1, 1, white, 0, 0, 0, 0, 8, 128);
    AffineBilinearType0OpacityMmx(&d2, 1, white, 0, 0, 0, 0, 8, 128);
    EXPECT_EQ(d1, 0x80808080u);
    EXPECT_EQ(d2, 0x80808080u);
    // The nearest opacity form of MMX blends the alpha too; the portable row writes 0.
    uint32_t p = 0x00000000, q = 0x00000000;
    // Here the colour channels come to 0x7F, not the 0x80 that the bilinear opacity forms gave
    // above; only the alpha byte tells the two nearest forms apart.
    t.affineType0Opacity(&p, 1, white, 0, 0, 0, 0, 8, 128);
    AffineType0OpacityMmx(&q, 1, white, 0, 0, 0, 0, 8, 128);
    EXPECT_EQ(p, 0x007F7F7Fu);
    EXPECT_EQ(q, 0x7F7F7F7Fu);
}

TEST(AffineRows, SimdBilinearFormsMatchTheirModels) {
    SetUpRasterLibrary();
    std::mt19937 rng(12);
    TestImage src(64, 64);
    src.Set(RandomPixels(rng, 64 * 64));
    using Plain = void (*)(uint32_t*, int32_t, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
    using Opac = void (*)(uint32_t*, int32_t, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    const std::pair<Plain, Plain> plain[] = {{AffineBilinearType0PlainMmx, AffineBilinearType0PlainMmxModel},
                                             {AffineBilinearType11PlainMmx, AffineBilinearType11PlainMmxModel}};
    const std::pair<Opac, Opac> opac[] = {{AffineBilinearType0OpacityMmx, AffineBilinearType0OpacityMmxModel},
                                          {AffineBilinearType11OpacityMmx, AffineBilinearType11OpacityMmxModel}};
    // off 1 moves the start one word past the 16-byte alignment. All 80 words are compared, not
    // only n, so any write beyond n also has to agree with the model.
    for (int n : kLengths) {
        for (int off : {0, 1}) {
            // Stay inside 0..62 on both axes whatever the direction.
            const int32_t u = static_cast<int32_t>(20 * 65536 + rng() % (20 * 65536));
            const int32_t v = static_cast<int32_t>(20 * 65536 + rng() % (20 * 65536));
            const int32_t du = static_cast<int32_t>(rng() % 32768) - 16384, dv = static_cast<int32_t>(rng() % 32768) - 16384;
            // The opacity is drawn from 1 to 254, leaving out both ends.
            const int32_t op = 1 + static_cast<int32_t>(rng() % 254);
            auto dst = RandomPixels(rng, 80);
            for (auto [f, m] : plain) {
                alignas(16) uint32_t a[84], b[84];
                std::copy(dst.begin(), dst.end(), a + off);
                std::copy(dst.begin(), dst.end(), b + off);
                f(a + off, n, src.px.data(), u, v, du, dv, src.s.pitch);
                m(b + off, n, src.px.data(), u, v, du, dv, src.s.pitch);
                ASSERT_TRUE(std::equal(a + off, a + off + 80, b + off)) << n;
            }
            for (auto [f, m] : opac) {
                alignas(16) uint32_t a[84], b[84];
                std::copy(dst.begin(), dst.end(), a + off);
                std::copy(dst.begin(), dst.end(), b + off);
                f(a + off, n, src.px.data(), u, v, du, dv, src.s.pitch, op);
                m(b + off, n, src.px.data(), u, v, du, dv, src.s.pitch, op);
                ASSERT_TRUE(std::equal(a + off, a + off + 80, b + off)) << n;
            }
        }
    }
}

TEST(ColorKeyRow, KeyTurnsTransparentAndEverythingElseOpaque) {
    // 0x12FF00FF and 0xFFFF00FF match the key in their low 24 bits and become 0x00FF00FF. Every
    // other pixel keeps its colour and gets alpha 0xFF.
    const uint32_t in[] = {0x12FF00FF, 0xFFFF00FF, 0x00FF00FE, 0x80000000, 0x0000FF00};
    std::vector<uint32_t> row(std::begin(in), std::end(in));
    ColorKeyRow(row.data(), 5, 0xFF00FF);
    EXPECT_EQ(row, (std::vector<uint32_t>{0x00FF00FF, 0x00FF00FF, 0xFFFF00FE, 0xFF000000, 0xFF00FF00}));
    // A key with a top byte matches nothing in the portable row, by its low 24 bits in the CMOV form.
    std::vector<uint32_t> a(std::begin(in), std::end(in)), b = a;
    // In the portable row, in[4] stays unmatched and turns opaque (0xFF00FF00). The CMOV form
    // matches its low bits 0x00FF00 and clears the alpha (0x0000FF00). The first four pixels come
    // out the same in both.
    ColorKeyRow(a.data(), 5, 0xFF00FF00);
    ColorKeyRowCmov(b.data(), 5, 0xFF00FF00);
    EXPECT_EQ(a[4], 0xFF00FF00u);
    EXPECT_EQ(b[4], 0x0000FF00u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);
    // A length of 0 writes nothing, so a[4] keeps its value from the step before.
    ColorKeyRow(a.data(), 0, 0);  // empty row: nothing
    EXPECT_EQ(a[4], 0xFF00FF00u);
}
