#include <gtest/gtest.h>

#include "engine/raster/stretch.h"
#include "raster_test_util.h"
#include "tests/support/pictures.h"

namespace {

TestImage Numbered(int w, int h) {
    TestImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
    return img;
}

const RasterRect kNoClip = {-100000, -100000, 100000, 100000};

}  // namespace

TEST(StretchBlendBlt, NearestRepeatsSourcePixels) {
    for (CpuFeatureWord word : {kPortable, kModernX86}) {
        ScopedRasterTable table(word);
        TestImage src = Numbered(5, 4), dst(8, 6);
        ASSERT_TRUE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 8, 6}, src.s, {0, 0, 5, 4}, 0, 255, 0, 0));
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(dst.at(i, j), src.at((i * 40960) >> 16, (j * 43690) >> 16)) << i << "," << j;
        // Mirrored destination: the first column samples source column right - 1.
        TestImage m(8, 6);
        ASSERT_TRUE(StretchBlendBlt(m.s, kNoClip, {8, 0, 0, 6}, src.s, {0, 0, 5, 4}, 0, 255, 0, 0));
        EXPECT_EQ(m.at(0, 0), src.at(4, 0));
        EXPECT_EQ(m.at(7, 0), src.at(0, 0));
        // Mirroring both rectangles cancels out.
        TestImage both(8, 6);
        ASSERT_TRUE(StretchBlendBlt(both.s, kNoClip, {8, 0, 0, 6}, src.s, {5, 0, 0, 4}, 0, 255, 0, 0));
        EXPECT_TRUE(gear_test::SamePixels(both.px, dst.px, 8, 6));
    }
}

TEST(StretchBlendBlt, EqualSizesGoToTheBlendBlit) {
    ScopedRasterTable table(kModernX86);
    TestImage src(4, 4, 0xFF808080), dst(4, 4, 0x12808080);
    // Both mirrored: the rectangles reach the blend blit unchanged and clip to nothing.
    EXPECT_FALSE(StretchBlendBlt(dst.s, kNoClip, {4, 0, 0, 4}, src.s, {4, 0, 0, 4}, 0, 255, 0, 0));
    // Type 21 at equal size draws; scaled it accepts and draws nothing.
    EXPECT_TRUE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 4, 4}, src.s, {0, 0, 4, 4}, 21, 255, 1, 0));
    EXPECT_EQ(dst.px[0], 0x12808080u);
    TestImage other(4, 4, 0x12345678);
    EXPECT_TRUE(StretchBlendBlt(other.s, kNoClip, {0, 0, 4, 4}, src.s, {0, 0, 2, 2}, 21, 255, 0, 0));
    EXPECT_EQ(other.px[5], 0x12345678u);
    // The clip trims the equal-size blit.
    TestImage c(4, 4, 0);
    EXPECT_TRUE(StretchBlendBlt(c.s, {1, 1, 3, 3}, {0, 0, 4, 4}, src.s, {0, 0, 4, 4}, 0, 255, 0, 0));
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_EQ(c.at(1, 1), 0xFF808080u);
    EXPECT_EQ(c.at(3, 3), 0u);
}

TEST(StretchBlendBlt, RefusesEmptyAndClippedAwayCalls) {
    ScopedRasterTable table(kPortable);
    TestImage src = Numbered(4, 4), dst(8, 8);
    EXPECT_FALSE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 0, 8}, src.s, {0, 0, 4, 4}, 0, 255, 0, 0));
    EXPECT_FALSE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 8, 8}, src.s, {0, 0, 4, 0}, 0, 255, 0, 0));
    EXPECT_FALSE(StretchBlendBlt(dst.s, {20, 20, 30, 30}, {0, 0, 8, 8}, src.s, {0, 0, 4, 4}, 0, 255, 0, 0));
}

TEST(StretchBlendBlt, ClipsTheSourceRectangleToTheSurface) {
    ScopedRasterTable table(kModernX86);
    TestImage src = Numbered(4, 4);
    // Source rectangle reaching two pixels past each side, drawn at twice the size.
    for (uint32_t filter : {0u, 1u}) {
        TestImage dst(16, 16, 0x11111111);
        ASSERT_TRUE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 16, 16}, src.s, {-2, -2, 6, 6}, 0, 255, 0, filter));
        // Only the middle 8 x 8 maps onto the surface; the rest stays untouched.
        EXPECT_EQ(dst.at(3, 8), 0x11111111u);
        EXPECT_EQ(dst.at(12, 8), 0x11111111u);
        EXPECT_EQ(dst.at(8, 3), 0x11111111u);
        EXPECT_NE(dst.at(4, 4), 0x11111111u);
        EXPECT_NE(dst.at(11, 11), 0x11111111u);
        if (filter == 0) {
            EXPECT_EQ(dst.at(4, 4), src.at(0, 0));
            EXPECT_EQ(dst.at(11, 11), src.at(3, 3));
        }
        // Mirrored as well.
        TestImage m(16, 16, 0x11111111);
        ASSERT_TRUE(StretchBlendBlt(m.s, kNoClip, {16, 0, 0, 16}, src.s, {-2, -2, 6, 6}, 0, 255, 0, filter));
        EXPECT_EQ(m.at(3, 8), 0x11111111u);
        EXPECT_EQ(m.at(12, 8), 0x11111111u);
        if (filter == 0) {
            EXPECT_EQ(m.at(4, 4), src.at(3, 0));
        }
    }
    // Wholly outside: nothing drawn.
    TestImage dst(8, 8, 0x22222222);
    EXPECT_FALSE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 8, 8}, src.s, {10, 10, 14, 14}, 0, 255, 0, 0));
}

TEST(StretchBlendBlt, BilinearEdgesAndWeights) {
    for (CpuFeatureWord word : {kPortable, kModernX86}) {
        ScopedRasterTable table(word);
        // A one-pixel-wide source blends only vertically.
        TestImage src(1, 2);
        src.at(0, 0) = 0xFF000000;
        src.at(0, 1) = 0xFFFFFFFF;
        TestImage dst(3, 4);
        ASSERT_TRUE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 3, 4}, src.s, {0, 0, 1, 2}, 0, 255, 0, 1));
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(dst.at(0, y), dst.at(2, y));
            uint32_t c = dst.at(0, y) & 255;
            EXPECT_EQ(dst.at(0, y), 0xFF000000u | c * 0x010101u);
        }
        EXPECT_LT(dst.at(0, 0) & 255, dst.at(0, 3) & 255);

        // Neighbours outside the source rectangle come in only with flag 0x10.
        TestImage wide(4, 1);
        wide.Set({0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF});
        TestImage a(4, 1), b(4, 1);
        ASSERT_TRUE(StretchBlendBlt(a.s, kNoClip, {0, 0, 4, 1}, wide.s, {0, 0, 2, 1}, 0, 255, 0, 1));
        ASSERT_TRUE(StretchBlendBlt(b.s, kNoClip, {0, 0, 4, 1}, wide.s, {0, 0, 2, 1}, 0, 255, 0, 0x11));
        EXPECT_EQ(a.at(3, 0), 0xFF000000u);
        EXPECT_NE(b.at(3, 0), 0xFF000000u);
    }
}

TEST(StretchBlendBlt, BilinearOpacityWeights) {
    // Inner pixels: portable rows raise the opacity by one above 7; the MMX
    // form widens it by op >> 7. Edge pixels use the opacity unchanged.
    auto inner = [](CpuFeatureWord word, int op) {
        ScopedRasterTable table(word);
        TestImage src(4, 4, 0xFFFFFFFF), dst(8, 8, 0);
        EXPECT_TRUE(StretchBlendBlt(dst.s, kNoClip, {0, 0, 8, 8}, src.s, {0, 0, 4, 4}, 0, op, 0, 1));
        return std::pair{dst.at(4, 4) & 255, dst.at(0, 4) & 255};
    };
    EXPECT_EQ(inner(kPortable, 7), (std::pair{6u, 6u}));      // 255 * 7 >> 8
    EXPECT_EQ(inner(kPortable, 8), (std::pair{8u, 7u}));      // weight 9 inside, 8 at the edge
    EXPECT_EQ(inner(kModernX86, 8), (std::pair{7u, 7u}));     // 8 + (8 >> 7) = 8
    EXPECT_EQ(inner(kModernX86, 128), (std::pair{128u, 127u}));  // 129 inside
}

// The SIMD bilinear rows against their scalar models where the random rows of
// the SIMD test rarely go: the full vertical weight, mirrored and shrinking
// steps, every tail length, all four destination alignments, and positions at
// the top of the 32-bit range.
TEST(StretchBlendBlt, SimdBilinearRowsMatchTheirModelsOnEdgePaths) {
    using Plain = void (*)(uint32_t*, int32_t, const uint32_t*, const uint32_t*, int32_t, int32_t, int32_t);
    using Opac = void (*)(uint32_t*, int32_t, const uint32_t*, const uint32_t*, int32_t, int32_t, int32_t, int32_t);
    const std::pair<Plain, Plain> plain[] = {{BilinearType0PlainMmx, BilinearType0PlainMmxModel},
                                             {BilinearType11PlainMmx, BilinearType11PlainMmxModel}};
    const std::pair<Opac, Opac> opac[] = {{BilinearType0OpacityMmx, BilinearType0OpacityMmxModel},
                                          {BilinearType11OpacityMmx, BilinearType11OpacityMmxModel}};
    struct Case {
        int32_t x, step, count;
    };
    constexpr int32_t kSrcW = 32768;
    const Case cases[] = {
        {0x8000, 0x8000, 23},                              // twice the size
        {3 * 65536 + 0x1234, 3 * 65536 + 0x0FED, 21},      // shrinking
        {40 * 65536 - 1, -0x8000, 22},                     // mirrored, as the blit starts it
        {60 * 65536 + 0xFF00, -(2 * 65536 + 0x80), 25},    // mirrored and shrinking
        {17 * 65536 + 0x80FF, 0, 9},                       // one position for every pixel
        {(kSrcW - 17) * 65536 + 0x4321, 65536, 16},        // the last pixel of the widest row
    };
    std::mt19937 rng(11);
    auto up = RandomPixels(rng, kSrcW), lo = RandomPixels(rng, kSrcW);
    for (const Case& c : cases) {
        for (int32_t fy : {0, 1, 127, 128, 200, 254, 255}) {
            for (int32_t n = 0; n <= c.count; ++n) {
                for (int off : {0, 1, 2, 3}) {
                    const int32_t op = 1 + static_cast<int32_t>(rng() % 255);
                    auto dst = RandomPixels(rng, 40);
                    for (int form = 0; form < 4; ++form) {
                        alignas(16) uint32_t a[40], b[40];
                        std::copy(dst.begin(), dst.end(), a);
                        std::copy(dst.begin(), dst.end(), b);
                        if (form < 2) {
                            plain[form].first(a + off, n, up.data(), lo.data(), fy, c.x, c.step);
                            plain[form].second(b + off, n, up.data(), lo.data(), fy, c.x, c.step);
                        } else {
                            opac[form - 2].first(a + off, n, up.data(), lo.data(), fy, c.x, c.step, op);
                            opac[form - 2].second(b + off, n, up.data(), lo.data(), fy, c.x, c.step, op);
                        }
                        ASSERT_TRUE(std::equal(a, a + 40, b))
                            << "form " << form << " x " << c.x << " step " << c.step << " n " << n << " fy " << fy
                            << " off " << off << " op " << op;
                    }
                }
            }
        }
    }
}

TEST(StretchBlendBlt, ExtremeRectanglesOnlyEverDrawSourcePixels) {
    ScopedRasterTable table(kPortable);
    TestImage src = Numbered(4, 4);
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -3, 0, 2, 6, INT32_MAX - 1, INT32_MAX};
    std::mt19937 rng(5);
    auto pick = [&] { return values[rng() % std::size(values)]; };
    for (int i = 0; i < 4000; ++i) {
        TestImage dst(8, 8, 0x11111111);
        const RasterRect clip{pick(), pick(), pick(), pick()};
        RasterRect dr{pick(), pick(), pick(), pick()}, sr{pick(), pick(), pick(), pick()};
        if (i % 2) {  // equal sizes, where the representable sums allow
            auto plus = [](int32_t v, int64_t by) {
                return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
            };
            const int64_t w = int64_t(rng() % 9) - 4, h = int64_t(rng() % 9) - 4;
            dr = {dr.left, dr.top, plus(dr.left, w), plus(dr.top, h)};
            sr = {sr.left, sr.top, plus(sr.left, w), plus(sr.top, h)};
        }
        StretchBlendBlt(dst.s, i % 3 ? kNoClip : clip, dr, src.s, sr, 0, 255, 0, 0);
        for (uint32_t p : dst.px)
            ASSERT_TRUE(p == 0x11111111u || std::find(src.px.begin(), src.px.end(), p) != src.px.end())
                << i << ": " << std::hex << p;
    }
    // Equal sizes with the destination far left of the clip: the source moves as far.
    TestImage dst(8, 8, 0x11111111);
    EXPECT_FALSE(StretchBlendBlt(dst.s, kNoClip, {INT32_MIN, 0, INT32_MIN + 4, 4}, src.s, {INT32_MAX - 4, 0, INT32_MAX, 4},
                                 0, 255, 0, 0));
    EXPECT_EQ(dst.px, std::vector<uint32_t>(64, 0x11111111u));
}
