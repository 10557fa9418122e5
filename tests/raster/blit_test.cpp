/*
 * Exercises the blit entry points and the single-pixel helpers on small test images. CopyBlt is
 * checked for clipping against both surfaces, for its channel modes, and for moving a block within
 * one image. BlendBlt is checked for its early returns, the types that draw nothing, and the
 * effect of the hold flag. The layer blend types from 16 upward get worked examples under the
 * portable table and under the kModernX86 table, plus a bound on how far the MMX hold rows may
 * drift from the portable ones.
 */
#include <gtest/gtest.h>

#include "engine/raster/blend_layer.h"
#include "engine/raster/blit.h"
#include "raster_test_util.h"
#include "tests/support/pictures.h"

namespace {

// Blends one source pixel into one destination pixel through BlendBlt and returns the result; an
// unexpected false return is recorded as a failure.
uint32_t BlendOne(int type, uint32_t src, uint32_t dst, int opacity, bool hold) {
    TestImage d(1, 1, dst), s(1, 1, src);
    EXPECT_TRUE(BlendBlt(d.s, 0, 0, s.s, {0, 0, 1, 1}, type, opacity, hold));
    return d.px[0];
}

}  // namespace

TEST(CopyBlt, ClipsAgainstBothSurfaces) {
    ScopedRasterTable table(kPortable);
    TestImage src(4, 4), dst(5, 5, 0xEEEEEEEE);
    for (int i = 0; i < 16; ++i) src.px[i] = 0xFF000000u | static_cast<uint32_t>(i);
    // Negative source left moves the destination right by the same amount.
    EXPECT_TRUE(CopyBlt(dst.s, 0, 0, src.s, {-1, -2, 2, 1}, 3));
    EXPECT_EQ(dst.at(1, 2), 0xFF000000u);
    EXPECT_EQ(dst.at(2, 2), 0xFF000001u);
    EXPECT_EQ(dst.at(0, 2), 0xEEEEEEEEu);
    EXPECT_EQ(dst.at(3, 2), 0xEEEEEEEEu);
    // A negative destination position trims the source from the left and top.
    TestImage d2(3, 3, 0);
    // Starting at (-1,-1) trims one row and one column, so destination (0,0) takes source pixel
    // (1,1), which is index 5, and (2,2) takes index 15.
    EXPECT_TRUE(CopyBlt(d2.s, -1, -1, src.s, {0, 0, 4, 4}, 3));
    EXPECT_EQ(d2.at(0, 0), 0xFF000005u);
    EXPECT_EQ(d2.at(2, 2), 0xFF00000Fu);
    // Wholly outside either surface.
    EXPECT_FALSE(CopyBlt(dst.s, 5, 0, src.s, {0, 0, 4, 4}, 3));
    EXPECT_FALSE(CopyBlt(dst.s, 0, 0, src.s, {4, 0, 8, 4}, 3));
    EXPECT_FALSE(CopyBlt(dst.s, -4, 0, src.s, {0, 0, 4, 4}, 3));
    // A rectangle with equal left and right edges has no width, so nothing is copied and the call
    // returns false.
    EXPECT_FALSE(CopyBlt(dst.s, 0, 0, src.s, {2, 2, 2, 3}, 3));
}

TEST(CopyBlt, ModesAndOverlap) {
    ScopedRasterTable table(kPortable);
    TestImage a(1, 1, 0xAABBCCDD), b(1, 1, 0x11223344);
    // Mode 1 copies the colour bytes and keeps the destination alpha; mode 2 copies only alpha.
    // Mode 7 returns true but leaves the pixel as it was.
    EXPECT_TRUE(CopyBlt(a.s, 0, 0, b.s, {0, 0, 1, 1}, 1));
    EXPECT_EQ(a.px[0], 0xAA223344u);
    a.px[0] = 0xAABBCCDD;
    EXPECT_TRUE(CopyBlt(a.s, 0, 0, b.s, {0, 0, 1, 1}, 2));
    EXPECT_EQ(a.px[0], 0x11BBCCDDu);
    a.px[0] = 0xAABBCCDD;
    EXPECT_TRUE(CopyBlt(a.s, 0, 0, b.s, {0, 0, 1, 1}, 7));
    EXPECT_EQ(a.px[0], 0xAABBCCDDu);

    // Moving a block within one surface, down and up, right and left, in each mode.
    for (int mode = 1; mode <= 3; ++mode) {
        for (auto [dx, dy] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}}) {
            TestImage img(6, 6);
            for (size_t i = 0; i < img.px.size(); ++i) img.px[i] = static_cast<uint32_t>(i * 0x01030507u);
            TestImage copy = img;
            TestImage ref = img;
            // The reference copy reads from a separate image, so it cannot overlap. The same move
            // within img must match it, which shows the copy order handles overlap in every
            // direction.
            ASSERT_TRUE(CopyBlt(ref.s, 1 + dx, 1 + dy, copy.s, {1, 1, 5, 5}, mode));
            ASSERT_TRUE(CopyBlt(img.s, 1 + dx, 1 + dy, img.s, {1, 1, 5, 5}, mode));
            EXPECT_TRUE(gear_test::SamePixels(img.px, ref.px, 6, 6)) << mode << " " << dx << "," << dy;
        }
    }
}

TEST(BlendBlt, ResultsAndVariantChoice) {
    ScopedRasterTable table(kPortable);
    TestImage d(2, 2, 0x12345678), s(2, 2, 0xFFFFFFFF);
    // Opacity 0 answers false before clipping, even for an empty rectangle.
    EXPECT_FALSE(BlendBlt(d.s, 0, 0, s.s, {0, 0, 0, 0}, 16, 0, 0));
    EXPECT_FALSE(BlendBlt(d.s, 5, 5, s.s, {0, 0, 2, 2}, 16, 128, 0));
    // Types 13 and 32 accept and draw nothing.
    EXPECT_TRUE(BlendBlt(d.s, 0, 0, s.s, {0, 0, 2, 2}, 13, 255, 0));
    EXPECT_TRUE(BlendBlt(d.s, 0, 0, s.s, {0, 0, 2, 2}, 32, 128, 1));
    EXPECT_EQ(d.px[0], 0x12345678u);
    // Type 0 at full opacity: block move; with the flag: colour only.
    EXPECT_EQ(BlendOne(0, 0x11223344, 0xAABBCCDD, 255, false), 0x11223344u);
    EXPECT_EQ(BlendOne(0, 0x11223344, 0xAABBCCDD, 255, true), 0xAA223344u);
    // Types 1 and 15 ignore the flag.
    EXPECT_EQ(BlendOne(1, 0x00102030, 0x55000000, 255, true), 0xFF102030u);
    EXPECT_EQ(BlendOne(15, 0x00102030, 0x55000000, 255, false), 0xFF102030u);
    // Type 2 plain writes alpha 0; the flag keeps it.
    EXPECT_EQ(BlendOne(2, 0xFFFFFFFF, 0xFF000000, 255, false), 0x00FEFEFEu);
    EXPECT_EQ(BlendOne(2, 0xFFFFFFFF, 0xFF000000, 255, true), 0xFFFEFEFEu);
}

TEST(BlendPixel, PremulOpacity) {
    SetUpRasterLibrary();
    // Opacity 255 scales by 255/256: 255 becomes 254.
    EXPECT_EQ(BlendPixelPremulOpacity(0xFF000000, 0xFFFFFFFF, 255), 0xFEFEFEFEu);
    EXPECT_EQ(BlendPixelPremulOpacity(0xFFFFFFFF, 0x80404040, 128), 0x40DEDEDEu);
    EXPECT_EQ(BlendPixelPremulUnion(0xFFFFFFFF, 0x80404040), 0xFFBEBEBEu);
    EXPECT_EQ(BlendPixelPremulHold(0xFFFFFFFF, 0x80404040), 0xFFBEBEBEu);
    EXPECT_EQ(BlendPixelAlphaUnionOpacity(0x00000000, 0xFFFFFFFF, 128), 0x7F7E7E7Eu);
}

// Worked examples of the layer types, through the blit: portable rows.
TEST(LayerBlend, PortableExamples) {
    ScopedRasterTable table(kPortable);
    struct Case {
        int type;
        uint32_t src, dst;
        int opacity;
        bool hold;
        uint32_t expect;
    } cases[] = {
        {16, 0x01000000, 0x00808080, 255, false, 0x007F7F7F},
        {16, 0xFFFFFFFF, 0xFF000000, 255, false, 0x00FEFEFE},
        {16, 0xFFFFFFFF, 0xFF000000, 255, true, 0xFFFEFEFE},
        {16, 0xFF000000, 0x00FFFFFF, 255, false, 0x00000000},
        {21, 0xFF808080, 0x12808080, 255, false, 0x00808080},
        {21, 0xFF808080, 0x12808080, 255, true, 0x12808080},
        {20, 0xFFFFFFFF, 0x00000000, 255, false, 0x00FEFEFE},
        {20, 0xFFFFFFFF, 0x00010101, 255, false, 0x00FFFFFF},
        {19, 0xFFFFFFFF, 0x00FFFFFF, 255, false, 0x00FEFEFE},
        {30, 0xFF405060, 0x7F102030, 255, false, 0x7F2F2F2F},
        {30, 0xFF405060, 0x7F102030, 255, true, 0x7F2F2F2F},
        {29, 0xFF405060, 0x7F102030, 255, false, 0x002F2F30},
        {24, 0xFFFFFFFF, 0x00000000, 255, false, 0x00FEFEFE},
        {26, 0xFF000000, 0x00FFFFFF, 255, false, 0x00000000},
        {25, 0xFFFFFFFF, 0x00010101, 255, false, 0x00FFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendOne(c.type, c.src, c.dst, c.opacity, c.hold), c.expect)
            << "type " << c.type << " op " << c.opacity << " hold " << c.hold;
    // The opacity row itself at opacity 255 weighs 254.
    uint32_t px = 0xFF000000;
    const uint32_t white = 0xFFFFFFFF;
    // The opacity row called at 255 scales slightly more than the blit's full-opacity path: 0xFD
    // against the 0xFE of the plain case above.
    PortableLayerBlendRows(16).opacity(&px, &white, 1, 255);
    EXPECT_EQ(px, 0x00FDFDFDu);
    // Weight 0 leaves colour alone for every type, 25 and 30 included.
    for (int type = 16; type < 32; ++type)
        for (uint32_t d : {0x00000000u, 0x80FF7F01u, 0xFFFFFFFFu})
            EXPECT_EQ(BlendOne(type, 0x00FFFFFF & (type * 0x0A0B0C0Du), d, 255, true), d) << type;
}

// The forms the program uses on this processor: halved weight, alpha blended.
TEST(LayerBlend, MmxExamples) {
    ScopedRasterTable table(kModernX86);
    struct Case {
        int type;
        uint32_t src, dst;
        int opacity;
        bool hold;
        uint32_t expect;
    } cases[] = {
        {16, 0xFFFFFFFF, 0x00000000, 255, false, 0xFDFDFDFD},
        {16, 0xFFFFFFFF, 0x00000000, 255, true, 0x00FDFDFD},
        {16, 0x02FFFFFF, 0x80808080, 255, false, 0x7F808080},
        {16, 0xFFFFFFFF, 0x00000000, 128, false, 0x7D7D7D7D},
        {19, 0xFF808080, 0xFF808080, 255, false, 0xFE404040},
        {21, 0xFFFFFFFF, 0xFFFFFFFF, 255, false, 0xFFFFFFFF},
        {25, 0xFFFFFFFF, 0x00010101, 255, false, 0xFD7F7F7F},
        {30, 0xFFFFFFFF, 0x80808080, 255, false, 0x7D7D7D7D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendOne(c.type, c.src, c.dst, c.opacity, c.hold), c.expect)
            << "type " << c.type << " op " << c.opacity << " hold " << c.hold;
    // Source alpha 0 or 1: the destination stays, alpha included, except type 25's alpha.
    for (int type = 16; type < 32; ++type) {
        for (uint32_t s : {0x00FFFFFFu, 0x01808080u}) {
            for (int op : {255, 200}) {
                uint32_t d = 0x80402010u;
                // For source alpha 0 or 1, type 25 without the flag clears the alpha byte; every
                // other case, and type 25 with the flag, returns d exactly.
                uint32_t expect = type == 25 ? (d & 0x00FFFFFFu) : d;
                EXPECT_EQ(BlendOne(type, s, d, op, false), expect) << type;
                EXPECT_EQ(BlendOne(type, s, d, op, true), d) << type;
            }
        }
    }
}

// Stated bounds between the forms and the portable rows.
TEST(LayerBlend, MmxFormsStayCloseToPortableColours) {
    SetUpRasterLibrary();
    std::mt19937 rng(7);
    auto src = RandomPixels(rng, 4000), dst = RandomPixels(rng, 4000);
    for (int type = 16; type < 32; ++type) {
        // Type 25 is excluded from the bound check.
        if (type == 25) continue;
        LayerBlendRows p = PortableLayerBlendRows(type), m = MmxLayerBlendRows(type);
        auto a = dst, b = dst;
        p.hold(a.data(), src.data(), 4000);
        m.hold(b.data(), src.data(), 4000);
        for (int i = 0; i < 4000; ++i) {
            // The allowed difference per colour channel depends on the source alpha: 0 when it is
            // even, 1 when it is odd, and 2 for types 21 and 22.
            bool even = ((src[i] >> 24) & 1) == 0;
            int limit = (type == 21 || type == 22) ? 2 : (even ? 0 : 1);
            for (int sh = 0; sh < 24; sh += 8) {
                int da = static_cast<int>((a[i] >> sh) & 255), db = static_cast<int>((b[i] >> sh) & 255);
                ASSERT_LE(std::abs(da - db), limit) << "type " << type << " pixel " << i;
            }
            // The hold rows must give the same alpha byte in both tables, with no difference
            // allowed.
            ASSERT_EQ(a[i] >> 24, b[i] >> 24);
        }
    }
}
