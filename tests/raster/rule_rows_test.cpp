/*
 * Tests the alpha-ramp builders and the row routines that mix a from row and a to row pixel by
 * pixel. Each pixel's weight is read from a 256-entry ramp through its byte in a rule row. The
 * portable forms are checked against worked numbers. The MMX forms, which take the 16-bit ramps of
 * BuildRampTable16, are checked against the portable rows within a tolerance and against their
 * model functions bit for bit over many counts and alignments. The tests also cover how the
 * routine table selects these forms, and the alpha-scaling and row-reversing helpers from the same
 * headers.
 */
#include <gtest/gtest.h>

#include "engine/raster/alpha_ramp.h"
#include "engine/raster/rule_rows.h"
#include "raster_test_util.h"

namespace {

// Every entry holds the same weight, so the rule byte a pixel carries does not change its result.
struct Ramp32 {
    uint32_t w[256];
    explicit Ramp32(uint32_t all) { std::fill(std::begin(w), std::end(w), all); }
};
struct Ramp16 {
    int16_t w[256];
    explicit Ramp16(int16_t all) { std::fill(std::begin(w), std::end(w), all); }
};

using Rule = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, const void*, int32_t);
using RuleT = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, const void*, int32_t, int32_t,
                       int32_t);

// Mixes one pixel with a constant ramp, so rule byte 7 is arbitrary. The destination starts at
// 0xDEADBEEF so that a pixel the routine failed to write would show.
uint32_t Mix1(Rule fn, uint32_t from, uint32_t to, uint32_t w) {
    Ramp32 ramp(w);
    const uint8_t rule = 7;
    uint32_t d = 0xDEADBEEF;
    fn(&d, &from, &to, &rule, ramp.w, 1);
    return d;
}
// Threshold form of Mix1; here the rule byte matters because it is compared with upper and lower.
uint32_t Mix1(RuleT fn, uint32_t from, uint32_t to, uint32_t w, uint8_t rule, int upper, int lower) {
    Ramp32 ramp(w);
    uint32_t d = 0xDEADBEEF;
    fn(&d, &from, &to, &rule, ramp.w, 1, upper, lower);
    return d;
}

}  // namespace

// Level 128 with width 16 gives 255 up to index 112, then 128 at 120 and 16 at 127, and 0 from the
// level onward; the builder returns the level. The 16-bit table holds 128 * (255 - t), so it runs
// the other way, from 0 up to 32640.
TEST(RampTables, PortableAndSixteenBitRamps) {
    int32_t t[256];
    int16_t t16[256];
    EXPECT_EQ(BuildRampTable(t, 128, 16), 128);
    BuildRampTable16(t16, 128, 16);
    for (auto [i, v, v16] : {std::tuple{0, 255, 0}, {111, 255, 0}, {112, 255, 0}, {120, 128, 16256}, {127, 16, 30592},
                             {128, 0, 32640}, {255, 0, 32640}}) {
        EXPECT_EQ(t[i], v) << i;
        EXPECT_EQ(t16[i], v16) << i;
    }
    // The 16-bit table is 128 * (255 - the portable one) for every level and width met.
    for (auto [level, width] : {std::pair{0, 0}, {128, 0}, {300, 40}, {-5, 10}, {255, 255}, {40, 1000}, {64, 1}}) {
        BuildRampTable(t, level, width);
        BuildRampTable16(t16, level, width);
        // Entries also stay within 0 to 255 for negative levels, levels above 255, and widths of 0
        // or far past the table.
        for (int i = 0; i < 256; ++i) {
            ASSERT_GE(t[i], 0);
            ASSERT_LE(t[i], 255);
            ASSERT_EQ(t16[i], 128 * (255 - t[i])) << level << " " << width << " " << i;
        }
    }
    // Width 0: a step at the level.
    BuildRampTable(t, 100, 0);
    EXPECT_EQ(t[99], 255);
    EXPECT_EQ(t[100], 0);
    // Extreme arguments neither overflow nor divide by zero.
    BuildRampTable(t, INT32_MAX, INT32_MAX);
    EXPECT_EQ(t[0], 255);
    BuildRampTable(t, INT32_MIN, -1);
    EXPECT_EQ(t[0], 0);
}

// MMX swaps only buildRampTable, for the 16-bit builder, so callers of that entry get 128 * (255 -
// t) weights instead of 0 to 255 ones. The B and C entries keep their portable builders, and the
// portable B form returns the level and fills the same table as buildRampTable.
TEST(RampTables, EntriesAndTheirMmxBuilder) {
    SetUpRasterLibrary();
    RasterRoutineTable p, m;
    FillPortableRasterRoutines(p);
    FillPortableRasterRoutines(m);
    SelectRasterRoutinesFor(m, kMmx);
    int32_t a[256], b[256];
    EXPECT_EQ(p.buildRampTableB(a, 90, 30), 90);
    p.buildRampTable(b, 90, 30);
    EXPECT_TRUE(std::equal(a, a + 256, b));
    EXPECT_EQ(m.buildRampTable, &BuildRampTable16);
    EXPECT_EQ(m.buildRampTableB, p.buildRampTableB);
    EXPECT_EQ(m.buildRampTableC, p.buildRampTableC);
}

TEST(AlphaRows, ScaleOnlyTheAlphaByte) {
    // Runs a routine over three equal pixels with equal mask bytes, forwarding any extra
    // arguments. It checks that all three came out alike with colour bytes untouched, and returns
    // the new alpha.
    auto run = [](auto fn, uint32_t px, uint8_t m, auto... extra) {
        uint32_t row[3] = {px, px, px};
        const uint8_t mask[3] = {m, m, m};
        if constexpr (sizeof...(extra) == 0)
            fn(row, mask, 3);
        else
            fn(row, mask, 3, extra...);
        EXPECT_EQ(row[0], row[2]);
        EXPECT_EQ(row[0] & 0x00FFFFFFu, px & 0x00FFFFFFu);
        return row[0] >> 24;
    };
    uint32_t row[2] = {0xFF123456, 0x80ABCDEF};
    ScaleAlphaRow(row, 2, 0);
    EXPECT_EQ(row[0], 0xFE123456u);  // (255 * 255) >> 8
    EXPECT_EQ(row[1], 0x7FABCDEFu);
    // Amount 0 still costs a level, 0x80 dropping to 0x7F, while amount 255 clears the alpha and
    // leaves colour in place.
    ScaleAlphaRow(row, 2, 255);
    EXPECT_EQ(row[0], 0x00123456u);
    EXPECT_EQ(row[1], 0x00ABCDEFu);
    ScaleAlphaRow(row, 0, 255);
    ScaleAlphaRow(row, -1, 255);

    // The 64-level mask scales alpha by (64 - m) / 64: mask 32 takes 200 to 100 and mask 64 clears
    // it.
    EXPECT_EQ(run(ScaleAlphaMask64Row, 0xFF123456, 64), 0u);
    EXPECT_EQ(run(ScaleAlphaMask64Row, 0xFF123456, 0), 255u);
    EXPECT_EQ(run(ScaleAlphaMask64Row, 0xC8123456, 32), 100u);
    EXPECT_EQ(run(ScaleAlphaMask64Row, 0xC8123456, 200), 0u);  // above 64 acts as 64
    EXPECT_EQ(run(ScaleAlphaMask64StrengthRow, 0xFF123456, 64, 255), 0u);
    EXPECT_EQ(run(ScaleAlphaMask64StrengthRow, 0xFF123456, 32, 127), 191u);  // 255 * (16384 - 4064) >> 14
    EXPECT_EQ(run(ScaleAlphaMaskRow, 0xFF123456, 255), 0u);
    EXPECT_EQ(run(ScaleAlphaMaskRow, 0xFF123456, 0), 254u);
    // Full mask and full strength clear every alpha; a zero mask at full strength still removes
    // exactly one level, so 1 becomes 0.
    for (uint32_t a : {1u, 2u, 128u, 255u}) {
        EXPECT_EQ(run(ScaleAlphaMaskStrengthRow, a << 24 | 0x00777777, 255, 255), 0u) << a;
        EXPECT_EQ(run(ScaleAlphaMaskStrengthRow, a << 24 | 0x00777777, 0, 255), a - 1) << a;
    }
}

// Pixels swap around the middle: an odd count leaves the centre element in place, and the negative
// byte count leaves the row as it was.
TEST(ReverseRows, SwapAroundTheMiddle) {
    uint32_t one[1] = {5};
    ReverseRow32(one, 1);
    EXPECT_EQ(one[0], 5u);
    uint32_t two[2] = {1, 2};
    ReverseRow32(two, 2);
    EXPECT_EQ(two[0], 2u);
    EXPECT_EQ(two[1], 1u);
    uint32_t five[5] = {1, 2, 3, 4, 5};
    ReverseRow32(five, 5);
    EXPECT_EQ(std::vector<uint32_t>(five, five + 5), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    uint8_t bytes[4] = {1, 2, 3, 4};
    ReverseRow8(bytes, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    ReverseRow8(bytes, -2);
    EXPECT_EQ(bytes[0], 4);
}

// Weights run from 0 for the from pixel to 256 for the to pixel. Weight 255 gives 0x10 + 0xE0 *
// 255 / 256 = 0xEF in the top byte, 256 gives the to pixel exactly, and the RGB form clears alpha.
TEST(RuleRows, WorkedExamples) {
    SetUpRasterLibrary();
    EXPECT_EQ(Mix1(RuleRowMixARGB, 0x10203040, 0xF0E0D0C0, 255), 0xEFDFCFBFu);
    EXPECT_EQ(Mix1(RuleRowMixARGB, 0x10203040, 0xF0E0D0C0, 256), 0xF0E0D0C0u);
    EXPECT_EQ(Mix1(RuleRowMixARGB, 0x10203040, 0xF0E0D0C0, 0), 0x10203040u);
    EXPECT_EQ(Mix1(RuleRowMixRGB, 0x10203040, 0xF0E0D0C0, 256), 0x00E0D0C0u);
    EXPECT_EQ(Mix1(RuleRowMixRGB, 0x10203040, 0xF0E0D0C0, 0), 0x00203040u);
    // Weights past 256 act as 256.
    EXPECT_EQ(Mix1(RuleRowMixARGB, 0x10203040, 0xF0E0D0C0, 100000), 0xF0E0D0C0u);
    EXPECT_EQ(Mix1(RuleRowMixOver, 0x10203040, 0xF0E0D0C0, 0xFFFFFFFF), 0xF0DFCFBFu);  // share 255

    // The Over form weights colour by alpha, so a transparent red from pixel adds no red and blue
    // alone survives at 0xFE. The plain ARGB mix gives 0x7F of each instead. A 0 to 256 band
    // reproduces the Over mix for these pixels, but for the two half-transparent ones its alpha
    // comes out 0x70 instead of 0x80.
    const uint32_t red = 0x00FF0000, blue = 0xFF0000FF;
    EXPECT_EQ(Mix1(RuleRowMixOver, red, blue, 128), 0x7F0000FEu);
    EXPECT_EQ(Mix1(RuleRowMixOverThreshold, red, blue, 128, 100, 256, 0), 0x7F0000FEu);
    EXPECT_EQ(Mix1(RuleRowMixARGB, red, blue, 128), 0x7F7F007Fu);
    EXPECT_EQ(Mix1(RuleRowMixRGB, red, blue, 128), 0x007F007Fu);
    EXPECT_EQ(Mix1(RuleRowMixOver, 0x80FF0000, 0x800000FF, 128), 0x806E0090u);
    EXPECT_EQ(Mix1(RuleRowMixOverThreshold, 0x80FF0000, 0x800000FF, 128, 0, 256, 0), 0x706E0090u);
    // A transparent from pixel makes the share 255 even at weight 0; the composite alpha is then j = 0.
    EXPECT_EQ(Mix1(RuleRowMixOver, 0x00FF0000, 0x800000FF, 0), 0x000000FEu);
    EXPECT_EQ(Mix1(RuleRowMixOverThreshold, 0x00FF0000, 0x800000FF, 0, 5, 256, 0), 0x000000FEu);

    // Here a rule byte at or above upper returns the from pixel and one below lower returns the to
    // pixel. With upper at or below lower, each pixel is copied whole from one row. A rule of 60,
    // between 50 and 100, is mixed at weight 128, giving 0x80 in each mixed byte.
    const uint32_t from = 0x10203040, to = 0xF0E0D0C0;
    for (RuleT fn : {RuleRowMixARGBThreshold, RuleRowMixRGBThreshold, RuleRowMixOverThreshold}) {
        EXPECT_EQ(Mix1(fn, from, to, 128, 100, 100, 50), from);
        EXPECT_EQ(Mix1(fn, from, to, 128, 49, 100, 50), to);
        EXPECT_EQ(Mix1(fn, from, to, 128, 200, 100, 150), from);  // upper <= lower: nothing is mixed
        EXPECT_EQ(Mix1(fn, from, to, 128, 90, 100, 150), to);
    }
    EXPECT_EQ(Mix1(RuleRowMixRGBThreshold, from, to, 128, 60, 100, 50), 0x00808080u);
    EXPECT_EQ(Mix1(RuleRowMixARGBThreshold, from, to, 128, 60, 100, 50), 0x80808080u);
}

// The whole-row call must equal Mix1 applied per pixel at weight ramp[rule[i]], even when the
// destination is the from row itself. A count of 0 writes nothing.
TEST(RuleRows, RowsThroughTheRampAndInPlace) {
    SetUpRasterLibrary();
    std::mt19937 rng(3);
    int32_t ramp[256];
    BuildRampTable(ramp, 150, 60);
    auto from = RandomPixels(rng, 37), to = RandomPixels(rng, 37);
    std::vector<uint8_t> rule(37);
    for (auto& r : rule) r = static_cast<uint8_t>(rng());
    for (Rule fn : {RuleRowMixARGB, RuleRowMixRGB, RuleRowMixOver}) {
        std::vector<uint32_t> out(37), inPlace = from;
        fn(out.data(), from.data(), to.data(), rule.data(), ramp, 37);
        for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], Mix1(fn, from[i], to[i], static_cast<uint32_t>(ramp[rule[i]])));
        fn(inPlace.data(), inPlace.data(), to.data(), rule.data(), ramp, 37);
        EXPECT_EQ(inPlace, out);
        std::vector<uint32_t> untouched = from;
        fn(untouched.data(), to.data(), to.data(), rule.data(), ramp, 0);
        EXPECT_EQ(untouched, from);
    }
}

// In the 16-bit ramp, 32640 is full weight toward the from pixel and 0 gives the to pixel, the
// reverse of the portable 0 to 256 scale. The model and both MMX forms agree on each case.
TEST(RuleRowsMmx, MixOverTheSixteenBitRamp) {
    Ramp16 full(32640), none(0);
    const uint32_t white = 0xFFFFFFFF, black = 0;
    const uint8_t rule = 0;
    for (Rule fn : {RuleRowMixRGBMmxModel, RuleRowMixRGBMmx, RuleRowMixRGBMmx2}) {
        uint32_t d = 0;
        fn(&d, &white, &black, &rule, full.w, 1);
        EXPECT_EQ(d, 0xFEFEFEFEu);
        fn(&d, &white, &black, &rule, none.w, 1);
        EXPECT_EQ(d, 0u);
        fn(&d, &black, &white, &rule, full.w, 1);
        EXPECT_EQ(d, 0u);  // 255 + 2 * floor(-255 * 32640 / 65536) = -1, saturated
    }
    // Within 2 of the portable row across the whole band, alpha mixed as well.
    int32_t r32[256];
    int16_t r16[256];
    // Both ramps use the same level and width, and rule bytes 0 to 255 visit every entry, so each
    // pixel is compared at its own weight.
    BuildRampTable(r32, 160, 96);
    BuildRampTable16(r16, 160, 96);
    std::mt19937 rng(4);
    auto from = RandomPixels(rng, 256), to = RandomPixels(rng, 256);
    std::vector<uint8_t> rule256(256);
    for (int i = 0; i < 256; ++i) rule256[i] = static_cast<uint8_t>(i);
    std::vector<uint32_t> a(256), b(256);
    RuleRowMixRGBMmx(a.data(), from.data(), to.data(), rule256.data(), r16, 256);
    RuleRowMixARGB(b.data(), from.data(), to.data(), rule256.data(), r32, 256);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 32; k += 8)
            EXPECT_LE(std::abs(static_cast<int>((a[i] >> k) & 255) - static_cast<int>((b[i] >> k) & 255)), 2) << i;
}

// With upper 192 and lower 64, the MMX threshold forms decide for pairs of pixels. A pair at or
// above upper copies from, a pair below lower copies to, and a pair that splits or sits inside the
// band is mixed whole. The unpaired ninth pixel is also mixed, even at rule 250.
TEST(RuleRowsMmx, ThresholdFormDecidesByPairs) {
    Ramp16 ramp(16384);
    const uint8_t rule[9] = {250, 250, 10, 10, 250, 100, 100, 100, 250};
    std::vector<uint32_t> from(9, 0xFF804020), to(9, 0x10204080);
    std::vector<uint32_t> mixed(9);
    RuleRowMixRGBMmxModel(mixed.data(), from.data(), to.data(), rule, ramp.w, 9);
    const std::vector<uint32_t> expected = {from[0], from[1], to[2], to[3], mixed[4], mixed[5], mixed[6], mixed[7], mixed[8]};
    for (RuleT fn : {RuleRowMixRGBThresholdMmxModel, RuleRowMixRGBThresholdMmx, RuleRowMixRGBThresholdMmx2}) {
        std::vector<uint32_t> d(9, 0);
        fn(d.data(), from.data(), to.data(), rule, ramp.w, 9, 192, 64);
        EXPECT_EQ(d, expected);
        EXPECT_NE(d[4], from[4]);
        // In place on the from row gives the same.
        std::vector<uint32_t> inPlace = from;
        fn(inPlace.data(), inPlace.data(), to.data(), rule, ramp.w, 9, 192, 64);
        EXPECT_EQ(inPlace, expected);
    }
    // The portable row decides each pixel alone.
    int32_t r32[256];
    // A constant 128 ramp is used, and pixels 4 and 8, each at rule 250, come back as their from
    // pixels.
    std::fill(std::begin(r32), std::end(r32), 128);
    std::vector<uint32_t> p(9);
    RuleRowMixRGBThreshold(p.data(), from.data(), to.data(), rule, r32, 9, 192, 64);
    EXPECT_EQ(p[4], from[4]);
    EXPECT_EQ(p[8], from[8]);
}

// Destinations start at offset 0 or 1 in 16-byte aligned buffers longer than any count plus
// offset. Comparing the whole buffer therefore also checks misaligned starts, odd counts and
// writes past n. The buffers are not cleared between calls, which holds because each comparison
// has just required them equal.
TEST(RuleRowsMmx, SimdFormsMatchTheirModels) {
    std::mt19937 rng(5);
    int16_t ramp[256];
    for (auto& w : ramp) w = static_cast<int16_t>(rng() % 32641);
    // The ends are pinned to 0 and the full 32640 so both extremes occur; the rest lie anywhere
    // between.
    ramp[0] = 0;
    ramp[255] = 32640;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 33, 100}) {
        for (int off : {0, 1}) {
            auto from = RandomPixels(rng, 104), to = RandomPixels(rng, 104);
            std::vector<uint8_t> rule(104);
            // About a quarter of rule bytes are 255, and upper and lower are drawn from -20 to
            // 279, so bands may fall outside 0 to 255 or be inverted.
            for (auto& r : rule) r = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng());
            const int upper = static_cast<int>(rng() % 300) - 20, lower = static_cast<int>(rng() % 300) - 20;
            alignas(16) uint32_t a[106] = {}, b[106] = {};
            for (Rule fn : {RuleRowMixRGBMmx, RuleRowMixRGBMmx2}) {
                fn(a + off, from.data(), to.data(), rule.data(), ramp, n);
                RuleRowMixRGBMmxModel(b + off, from.data(), to.data(), rule.data(), ramp, n);
                ASSERT_TRUE(std::equal(a, a + 106, b)) << n;
            }
            for (RuleT fn : {RuleRowMixRGBThresholdMmx, RuleRowMixRGBThresholdMmx2}) {
                fn(a + off, from.data(), to.data(), rule.data(), ramp, n, upper, lower);
                RuleRowMixRGBThresholdMmxModel(b + off, from.data(), to.data(), rule.data(), ramp, n, upper, lower);
                ASSERT_TRUE(std::equal(a, a + 106, b)) << n << " " << upper << " " << lower;
            }
        }
    }
}

// The portable fill keeps RuleRowMixRGB, MMX picks the Mmx form and extended MMX the Mmx2 form,
// for both the plain and the threshold RGB mixes. The Over and ARGB mixes, alpha scaling and byte
// reversal stay portable under both words.
TEST(RuleRowsMmx, Selection) {
    SetUpRasterLibrary();
    RasterRoutineTable p, m, e;
    FillPortableRasterRoutines(p);
    FillPortableRasterRoutines(m);
    FillPortableRasterRoutines(e);
    SelectRasterRoutinesFor(m, kMmx);
    SelectRasterRoutinesFor(e, kMmx | CPU_MMX_EXT);
    EXPECT_EQ(p.ruleRowMixRGB, &RuleRowMixRGB);
    EXPECT_EQ(m.ruleRowMixRGB, &RuleRowMixRGBMmx);
    EXPECT_EQ(e.ruleRowMixRGB, &RuleRowMixRGBMmx2);
    EXPECT_EQ(m.ruleRowMixRGBThreshold, &RuleRowMixRGBThresholdMmx);
    EXPECT_EQ(e.ruleRowMixRGBThreshold, &RuleRowMixRGBThresholdMmx2);
    for (const RasterRoutineTable* t : {&m, &e}) {
        EXPECT_EQ(t->ruleRowMixOver, &RuleRowMixOver);
        EXPECT_EQ(t->ruleRowMixOverThreshold, &RuleRowMixOverThreshold);
        EXPECT_EQ(t->ruleRowMixARGB, &RuleRowMixARGB);
        EXPECT_EQ(t->ruleRowMixARGBThreshold, &RuleRowMixARGBThreshold);
        EXPECT_EQ(t->scaleAlphaRow, &ScaleAlphaRow);
        EXPECT_EQ(t->reverseRow8, &ReverseRow8);
    }
}
