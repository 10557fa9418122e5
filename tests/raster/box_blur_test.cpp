/*
 * Checks the box blur of 32-bit pixels against a direct per-pixel reference, in opaque and
 * alpha-weighted forms and under each processor table. Reference sums each clipped window and
 * applies the small-window, large-window and reciprocal rounding that the tests expect. Its result
 * is compared with BoxBlurXRGB and BoxBlurARGB after ScopedRasterTable installs a feature word.
 * Further tests pin the rounding of single output rows, the inputs that return false or change
 * nothing, and kernels or rectangles at the int32_t limits.
 */
#include <gtest/gtest.h>

#include "engine/raster/box_blur.h"
#include "raster_test_util.h"
#include "tests/support/pictures.h"

namespace {

// Direct evaluation of the blur's definition, for comparison.
std::vector<uint32_t> Reference(TestImage img, RasterRect r, RasterRect k, bool alpha, bool large, bool reciprocal) {
    // Starts as a copy of the image, so pixels outside r keep their values.
    std::vector<uint32_t> out = img.px;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            uint32_t n = 0;
            // The window is the kernel offset from (x, y) and clipped to the image, so n counts
            // only pixels inside it: a 3×3 kernel at a corner gives n = 4.
            for (int yy = std::max(0, y + k.top); yy <= std::min(img.s.height - 1, y + k.bottom); ++yy)
                for (int xx = std::max(0, x + k.left); xx <= std::min(img.s.width - 1, x + k.right); ++xx) {
                    uint32_t p = img.at(xx, yy), a = p >> 24;
                    // In the alpha form, colours are weighted through BlurPremultiply with the
                    // pixel's alpha before summing.
                    for (int c = 0; c < 3; ++c) sum[c] += alpha ? BlurPremultiply((p >> (8 * c)) & 255, a) : (p >> (8 * c)) & 255;
                    sum[3] += a;
                    ++n;
                }
            uint32_t avg[4];
            for (int c = 0; c < 4; ++c) {
                // Adding n/2 rounds to nearest.
                uint64_t t = sum[c] + (n >> 1);
                // The rule follows the kernel's area, with 256 or more counting as large, not n.
                // Small windows multiply by a 16-bit reciprocal truncated from 65536/n (n = 9
                // gives 7281). Large windows divide exactly, or by a 32-bit reciprocal when
                // reciprocal is set and n exceeds 2.
                avg[c] = !large ? static_cast<uint32_t>(((65536 / n) * t) >> 16)
                                : (reciprocal && n > 2 ? static_cast<uint32_t>((t * (0x100000000ull / n)) >> 32)
                                                       : static_cast<uint32_t>(t / n));
            }
            uint32_t px = avg[3] << 24;
            for (int c = 0; c < 3; ++c)
                px |= (alpha ? (avg[3] ? std::min<uint32_t>(255, 255 * avg[c] / avg[3]) : 0) : avg[c]) << (8 * c);
            out[static_cast<size_t>(y) * img.s.width + x] = px;
        }
    }
    return out;
}

}  // namespace

TEST(BoxBlur, TransparentNeighboursDoNotDarken) {
    for (CpuFeatureWord word : {kPortable, kMmx, kModernX86}) {
        ScopedRasterTable table(word);
        TestImage img(3, 3, 0);
        img.at(1, 1) = 0xFF808080;
        RasterRect r{0, 0, 3, 3}, k{-1, -1, 1, 1};
        ASSERT_TRUE(BoxBlurARGB(img.s, &r, &k));
        // Nine pixels with an alpha sum of 255 give t = 259, and 7281·259 >> 16 = 28, so alpha is
        // 0x1C; dividing the colour back by that alpha keeps it at 0x7F instead of darkening it
        // toward the transparent neighbours.
        EXPECT_EQ(img.at(1, 1), 0x1C7F7F7Fu);
        TestImage clear(4, 4, 0);
        // A fully transparent image stays zero everywhere.
        ASSERT_TRUE(BoxBlurARGB(clear.s, &r, &k));
        for (uint32_t p : clear.px) EXPECT_EQ(p, 0u);
    }
}

TEST(BoxBlur, MatchesTheDefinitionForEveryFormAndProcessor) {
    std::mt19937 rng(5);
    const RasterRect kernels[] = {{-1, -1, 1, 1}, {0, -1, 0, 0}, {-3, 0, 2, 0}, {-2, -4, 3, 1},
                                  {-8, -8, 8, 8}, {-7, -7, 8, 8}, {-20, -1, 20, 2}};
    const RasterRect rects[] = {{0, 0, 23, 17}, {3, 2, 19, 9}, {-5, -5, 100, 100}, {5, 15, 6, 17}};
    for (CpuFeatureWord word : {kPortable, kMmx, kMmx | CPU_MMX_EXT, kModernX86}) {
        ScopedRasterTable table(word);
        for (const auto& k : kernels) {
            // {-8,-8,8,8} gives 17×17 = 289 and {-7,-7,8,8} exactly 256, both large; the widest,
            // {-20,-1,20,2}, is 41×4 = 164 and still small.
            const int64_t area = int64_t{k.bottom - k.top + 1} * (k.right - k.left + 1);
            for (const auto& r : rects) {
                for (bool alpha : {false, true}) {
                    TestImage img(23, 17);
                    img.Set(RandomPixels(rng, img.px.size()));
                    // Only the reference gets the rectangle clipped to 23×17; the blur receives r
                    // as given, including {-5,-5,100,100}.
                    RasterRect clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, 23), std::min(r.bottom, 17)};
                    // The reciprocal is expected only under feature words with MMX.
                    auto expect = Reference(img, clipped, k, alpha, area >= 256, (word & CPU_MMX) != 0);
                    auto exact = Reference(img, clipped, k, alpha, area >= 256, false);
                    ASSERT_TRUE(alpha ? BoxBlurARGB(img.s, &r, &k) : BoxBlurXRGB(img.s, &r, &k));
                    // The reciprocal applies to the run of whole windows only; edges divide exactly.
                    if (area >= 256 && (word & CPU_MMX)) {
                        for (size_t i = 0; i < img.px.size(); ++i)
                            ASSERT_TRUE(img.px[i] == expect[i] || img.px[i] == exact[i])
                                << i << std::hex << " word " << word << " got " << img.px[i] << " recip " << expect[i] << " exact " << exact[i] << std::dec << " k " << k.left << "," << k.top << " r " << r.left << "," << r.top << " alpha " << alpha;
                    } else {
                        ASSERT_TRUE(gear_test::SamePixels(img.px, expect, 23, 17))
                            << std::hex << word << " kernel " << k.left << "," << k.top;
                    }
                }
            }
        }
    }
}

TEST(BoxBlur, RoundingsOfSmallAndLargeWindows) {
    // Nine pixels summing to 5 in one channel: 0 by reciprocal, 1 exactly.
    BlurOutputRow16Fn small = BlurOutputSmall;
    uint16_t run16[4] = {5, 0, 0, 0}, cols16[8] = {};
    uint32_t out = 0xDEADBEEF;
    // t = 5 + 4 = 9 and 7281·9 = 65529, just under 65536, so the 16-bit reciprocal yields 0.
    small(&out, run16, cols16, cols16, 9, 1);
    EXPECT_EQ(out & 255, 0u);
    uint32_t run32[4] = {5, 0, 0, 0}, cols32[8] = {};
    // Exact division gives 9/9 = 1.
    BlurOutputLarge(&out, run32, cols32, cols32, 9, 1);
    EXPECT_EQ(out & 255, 1u);
    // Area 300: t = 30150 gives 100 both ways; t = 30000 gives 99 by reciprocal.
    for (auto [sum, portable, mmx] : {std::tuple{30000u, 100u, 100u}, {29850u, 100u, 99u}}) {
        uint32_t ra[4] = {sum, 0, 0, 0}, rb[4] = {sum, 0, 0, 0};
        uint32_t a = 0, b = 0;
        BlurOutputLarge(&a, ra, cols32, cols32, 300, 1);
        // floor(2^32/300) = 14316557, and 30000·14316557 falls just short of 100·2^32, so the
        // model gives 99 where exact division gives 100.
        BlurOutputLargeMmxModel(&b, rb, cols32, cols32, 300, 1);
        EXPECT_EQ(a & 255, portable);
        EXPECT_EQ(b & 255, mmx);
        RasterRoutineTable t;
        FillPortableRasterRoutines(t);
        SelectRasterRoutinesFor(t, kModernX86);
        uint32_t rc[4] = {sum, 0, 0, 0}, c = 0;
        // The large row selected for the modern word must match the MMX model.
        t.blurOutputLarge(&c, rc, cols32, cols32, 300, 1);
        EXPECT_EQ(c & 255, mmx);
    }
    // Area 1 and 2 through the selected large rows: exact.
    RasterRoutineTable t;
    FillPortableRasterRoutines(t);
    SelectRasterRoutinesFor(t, kModernX86);
    for (int32_t n : {1, 2}) {
        uint32_t r[4] = {255u * static_cast<uint32_t>(n), 7, 3, 0}, o = 0;
        t.blurOutputLarge(&o, r, cols32, cols32, n, 1);
        uint32_t e = 0, re[4] = {255u * static_cast<uint32_t>(n), 7, 3, 0};
        BlurOutputLarge(&e, re, cols32, cols32, n, 1);
        EXPECT_EQ(o, e);
    }
}

TEST(BoxBlur, ResultsWithoutBlurring) {
    ScopedRasterTable table(kModernX86);
    TestImage img(6, 5);
    std::mt19937 rng(9);
    img.Set(RandomPixels(rng, img.px.size()));
    const auto before = img.px;
    RasterRect r{0, 0, 6, 5};
    RasterRect zero{0, 0, 0, 0}, huge{-4096, -4096, 4096, 4096}, below{0, 1, 0, 2};
    // A 1×1 kernel and a window that excludes its own pixel both return false. The huge kernel
    // returns true but draws nothing, so the image ends unchanged.
    EXPECT_FALSE(BoxBlurXRGB(img.s, &r, &zero));
    EXPECT_TRUE(BoxBlurXRGB(img.s, &r, &huge));
    EXPECT_FALSE(BoxBlurXRGB(img.s, &r, &below));  // window without its own pixel
    RasterRect empty{6, 0, 9, 5}, k{-1, -1, 1, 1};
    // This rectangle starts at the right edge and has no columns inside the 6-wide image.
    EXPECT_FALSE(BoxBlurXRGB(img.s, &empty, &k));
    EXPECT_TRUE(gear_test::SamePixels(img.px, before, 6, 5));
    // A reversed kernel is ordered first.
    RasterRect reversed{1, 1, -1, -1};
    TestImage a = img, b = img;
    EXPECT_TRUE(BoxBlurXRGB(a.s, &r, &reversed));
    EXPECT_TRUE(BoxBlurXRGB(b.s, &r, &k));
    EXPECT_TRUE(gear_test::SamePixels(a.px, b.px, 6, 5));
    // Kernel (0, -1, 0, 0) from the top row leaves that row as it was.
    TestImage c = img;
    RasterRect up{0, -1, 0, 0};
    EXPECT_TRUE(BoxBlurXRGB(c.s, &r, &up));
    EXPECT_TRUE(std::equal(c.px.begin(), c.px.begin() + 6, before.begin()));
}

TEST(BoxBlur, ExtremeKernelsAndRectanglesChangeNothing) {
    ScopedRasterTable table(kModernX86);
    TestImage img(7, 5);
    std::mt19937 rng(3);
    img.Set(RandomPixels(rng, img.px.size()));
    const auto before = img.px;
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    RasterRect all{0, 0, 7, 5};
    // A kernel area of 2^24 or more, however large, answers true and draws nothing.
    for (RasterRect k : {RasterRect{lo, lo, hi, hi}, RasterRect{hi, hi, lo, lo}, RasterRect{lo, 0, hi, 0},
                         RasterRect{0, lo, 0, hi}, RasterRect{-4096, -2048, 4095, 2047}}) {
        // The last kernel spans 8192×4096 = 2^25 cells, and the int32 extremes, in either order,
        // exceed the limit as well.
        EXPECT_TRUE(BoxBlurXRGB(img.s, &all, &k)) << k.left << "," << k.top << "," << k.right << "," << k.bottom;
        EXPECT_TRUE(BoxBlurARGB(img.s, &all, &k));
    }
    // Rectangles without positive width or height draw nothing, also where the edge
    // difference would overflow.
    RasterRect k{-1, -1, 1, 1};
    for (RasterRect r : {RasterRect{hi, 0, -2, 5}, RasterRect{0, hi, 7, lo}, RasterRect{hi, hi, lo, lo}}) {
        EXPECT_FALSE(BoxBlurXRGB(img.s, &r, &k)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_FALSE(BoxBlurARGB(img.s, &r, &k));
    }
    EXPECT_TRUE(gear_test::SamePixels(img.px, before, 7, 5));
    // A rectangle reaching past both sides still blurs the whole surface.
    RasterRect wide{lo, lo, hi, hi};
    // Clipped to the 7×5 surface, the blur must change at least one of the random pixels.
    EXPECT_TRUE(BoxBlurXRGB(img.s, &wide, &k));
    EXPECT_NE(img.px, before);
}
