/*
 * Checks the blend row table for the sixteen basic blend types against fixed one-pixel results,
 * against each other, and across processor feature words. Blend1 runs a single pixel through the
 * installed table, using BlendBlt where the blit picks the requested variant. The Row buffer lets
 * a destination start 8-byte aligned or 4 bytes past that. The portable rows, the MMX model rows
 * and the MMX and MMX-second SIMD forms are compared in pairs: SIMD against model, and model
 * against portable where they are meant to agree. The grid test checks which table entry each
 * feature word installs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/raster/blend_basic.h"
#include "engine/raster/blit.h"
#include "engine/raster/composite_rows.h"
#include "raster_test_util.h"

namespace {

// A feature word that includes MMX_EXT, so SelectRasterRoutinesFor may install the second MMX form
// where the grid marks one.
constexpr CpuFeatureWord kMmxSecond = CPU_FPU | CPU_MMX | CPU_MMX_EXT;

// One pixel blended through the installed table by variant; an opacity of 255
// in the opacity variant calls that entry directly (the blit would not).
uint32_t Blend1(int type, int variant, int op, uint32_t s, uint32_t d) {
    // Reads whatever table the enclosing ScopedRasterTable or SetUpRasterLibrary installed, so
    // results depend on the feature word the caller chose.
    const auto& t = RasterRoutines;
    switch (variant) {
    case BLEND_PLAIN:
    case BLEND_HOLD: {
        // The blit is given opacity 255, so it reaches the plain entry, or the hold entry when its
        // flag is set.
        TestImage dst(1, 1, d), src(1, 1, s);
        EXPECT_TRUE(BlendBlt(dst.s, 0, 0, src.s, {0, 0, 1, 1}, type, 255, variant == BLEND_HOLD));
        return dst.px[0];
    }
    default:
        // At opacity 255 the blit would route to the plain or hold row, so the opacity or both
        // entry is called directly with a count of 1 and op 255.
        if (op == 255) {
            (variant == BLEND_OPACITY ? t.blendOpacity : t.blendBoth)[type](&d, &s, 1, op);
            return d;
        }
        TestImage dst(1, 1, d), src(1, 1, s);
        // Below 255 the blit uses the opacity row; passing the flag for BLEND_BOTH makes it take
        // the both entry instead.
        EXPECT_TRUE(BlendBlt(dst.s, 0, 0, src.s, {0, 0, 1, 1}, type, op, variant == BLEND_BOTH));
        return dst.px[0];
    }
}

// One worked example: blend type, variant, opacity, and source, destination and expected pixels as
// 0xAARRGGBB words.
struct Case {
    int type, variant, op;
    uint32_t src, dst, expected;
};

// A row of pixels at destination byte offset 0 or 4 modulo 8.
struct Row {
    // 140 words leave room for the 136-pixel rows used below plus a one-pixel offset. alignas(16)
    // makes buf 8-byte aligned, so at(0) is at 0 mod 8 and at(1) is 4 bytes further on.
    alignas(16) uint32_t buf[140] = {};
    uint32_t* at(int offset4) { return buf + offset4; }
};

}  // namespace

// Each case's expected pixel is what the portable rows produce. Opacity 255 in the opacity variant
// is called directly and can differ from the plain result: for type 2, white on opaque black gives
// 0x00FEFEFE plain but 0x00FDFDFD through the opacity row.
TEST(BlendBasic, PortableRowsGiveTheWorkedExamples) {
    ScopedRasterTable table(kPortable);
    const Case cases[] = {
        {2, BLEND_PLAIN, 255, 0xFFFFFFFF, 0xFF000000, 0x00FEFEFE},
        {2, BLEND_HOLD, 255, 0xFFFFFFFF, 0xFF000000, 0xFFFEFEFE},
        {2, BLEND_OPACITY, 255, 0xFFFFFFFF, 0xFF000000, 0x00FDFDFD},
        {2, BLEND_PLAIN, 255, 0xFF000000, 0xFFFFFFFF, 0x00000000},
        {0, BLEND_OPACITY, 128, 0x00FFFFFF, 0xFF000000, 0x007F7F7F},
        {0, BLEND_BOTH, 128, 0x00FFFFFF, 0x12000000, 0x127F7F7F},
        {1, BLEND_OPACITY, 128, 0x00FFFFFF, 0x00000000, 0x80FEFEFE},
        {1, BLEND_OPACITY, 128, 0x00FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {1, BLEND_PLAIN, 255, 0x00123456, 0x80FFFFFF, 0xFF123456},
        {3, BLEND_PLAIN, 255, 0x80FFFFFF, 0x00000000, 0x80FEFEFE},
        {3, BLEND_PLAIN, 255, 0x80FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {3, BLEND_PLAIN, 255, 0x80FFFFFF, 0x80000000, 0xC0A9A9A9},
        {3, BLEND_HOLD, 255, 0x80FFFFFF, 0x80000000, 0xC0A9A9A9},  // the flag is ignored
        {4, BLEND_PLAIN, 255, 0x80808080, 0x80C0C0C0, 0xFFFFFFFF},
        {4, BLEND_HOLD, 255, 0x80808080, 0x80C0C0C0, 0x80FFFFFF},
        {4, BLEND_OPACITY, 128, 0x80808080, 0x80101010, 0x80505050},
        {4, BLEND_BOTH, 128, 0x80808080, 0x80101010, 0x80505050},
        {5, BLEND_PLAIN, 255, 0xFF808080, 0xFF808080, 0xFF010101},
        {5, BLEND_OPACITY, 128, 0xFF000000, 0x80808080, 0x80010101},
        {6, BLEND_PLAIN, 255, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FEFEFE},
        {6, BLEND_PLAIN, 255, 0xFF808080, 0xFF808080, 0x00404040},
        {7, BLEND_PLAIN, 255, 0xFF000000, 0xFF404040, 0x00404040},
        {7, BLEND_PLAIN, 255, 0xFFFFFFFF, 0xFF010101, 0x00FFFFFF},
        {7, BLEND_PLAIN, 255, 0xFFFFFFFF, 0xFF000000, 0x00000000},
        {7, BLEND_HOLD, 255, 0xFFFFFFFF, 0x42010101, 0x42FFFFFF},
        {8, BLEND_PLAIN, 255, 0xFF504030, 0x80405060, 0x80404030},
        {9, BLEND_PLAIN, 255, 0xFF504030, 0x80405060, 0xFF505060},
        {8, BLEND_OPACITY, 128, 0xFF504030, 0x80405060, 0x00404848},
        {9, BLEND_OPACITY, 128, 0xFF504030, 0x80405060, 0x00485060},
        {9, BLEND_BOTH, 128, 0xFF504030, 0x80405060, 0x80485060},
        {10, BLEND_PLAIN, 255, 0x00000000, 0x00000000, 0xFF010101},
        {10, BLEND_PLAIN, 255, 0x00808080, 0x80808080, 0xFFC0C0C0},
        {10, BLEND_OPACITY, 128, 0x00808080, 0x80808080, 0xFFA1A1A1},
        {10, BLEND_BOTH, 128, 0x00808080, 0x80808080, 0x80A1A1A1},
        {11, BLEND_PLAIN, 255, 0x80404040, 0xFFFFFFFF, 0x80BEBEBE},
        {11, BLEND_HOLD, 255, 0x80404040, 0xFFFFFFFF, 0xFFBEBEBE},
        {11, BLEND_OPACITY, 128, 0x80404040, 0xFFFFFFFF, 0x40DEDEDE},
        {12, BLEND_PLAIN, 255, 0x80404040, 0xFFFFFFFF, 0xFFBEBEBE},
        {12, BLEND_PLAIN, 255, 0x80404040, 0x00000000, 0x80404040},
        {12, BLEND_OPACITY, 128, 0x80404040, 0x40000000, 0x70202020},
        {14, BLEND_PLAIN, 255, 0x80FFFFFF, 0x00000000, 0x807F7F7F},
        {14, BLEND_PLAIN, 255, 0x80FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {14, BLEND_OPACITY, 128, 0xFFFFFFFF, 0x00000000, 0x7F7E7E7E},
        {15, BLEND_OPACITY, 128, 0x00404040, 0xFF808080, 0xFF7F7F7F},
        {15, BLEND_OPACITY, 128, 0xFFFFFFFF, 0x00000000, 0x80FFFFFF},
        {15, BLEND_PLAIN, 255, 0x00404040, 0x00808080, 0xFF404040},
    };
    // The failure message prints type and variant in decimal and the pixels in hex, so the stream
    // is switched back and forth.
    for (const Case& c : cases)
        EXPECT_EQ(Blend1(c.type, c.variant, c.op, c.src, c.dst), c.expected)
            << std::hex << "type " << std::dec << c.type << " variant " << c.variant << " src " << std::hex << c.src
            << " dst " << c.dst;
}

// Checks the alpha of the type 12 result, and the coverage-union single-pixel helper.
TEST(BlendBasic, UnionAlphaAndTheCoveragePixel) {
    ScopedRasterTable table(kPortable);
    // Type 12 plain with colourless pixels shows the union alone.
    for (auto [da, a, u] : {std::tuple{255u, 255u, 255u}, {128u, 128u, 192u}, {1u, 1u, 2u}, {0u, 0u, 0u}, {255u, 1u, 255u}})
        EXPECT_EQ(Blend1(12, BLEND_PLAIN, 255, a << 24, da << 24) >> 24, u) << da << " " << a;
    EXPECT_EQ(BlendPixelCoverageUnion(0x80FFFFFF, 128, 127, 0x00404040), 0xC0BEBEBEu);
    // With the second weight at 255, the result's colour matches the last argument's colour,
    // 0xFFFFFF, and its alpha of 0 matches the first argument's alpha.
    EXPECT_EQ(BlendPixelCoverageUnion(0x00102030, 0, 255, 0xFFFFFFFF), 0x00FFFFFFu);  // c's alpha byte ignored
}

// For every table entry, every variant and three feature words, a row call must change exactly the
// first n destination pixels and leave the next ones alone. This includes n of zero or less, where
// nothing may be touched.
TEST(BlendBasic, RowsWriteExactlyCountPixels) {
    for (CpuFeatureWord word : {kPortable, kMmx, kModernX86}) {
        ScopedRasterTable table(word);
        for (int type = 0; type < 16; ++type) {
            for (int v = 0; v < 4; ++v) {
                // Cells with no entry of their own are skipped, because the table may hold no
                // callable row there.
                if (!BlendGridHasEntry(type, v)) continue;
                for (int n : {-3, 0, 1, 2, 3, 4, 5}) {
                    Row d;
                    // The filler differs from any result the source 0x7F00FF00 can produce here,
                    // so a changed word means it was written.
                    for (auto& p : d.buf) p = 0x80402010;
                    // Only six of the eight words are given; the rest are zero, but n is at most
                    // 5, so only given words are read.
                    const uint32_t src[8] = {0x7F00FF00, 0x7F00FF00, 0x7F00FF00, 0x7F00FF00, 0x7F00FF00, 0x7F00FF00};
                    const auto& t = RasterRoutines;
                    if (v < 2)
                        (v == 0 ? t.blendPlain : t.blendHold)[type](d.at(0), src, n);
                    else
                        (v == 2 ? t.blendOpacity : t.blendBoth)[type](d.at(0), src, n, 100);
                    // A second call with null pointers shows that a non-positive count neither
                    // dereferences the destination nor reads the source.
                    if (n <= 0) {  // nothing is read either
                        if (v < 2)
                            (v == 0 ? t.blendPlain : t.blendHold)[type](nullptr, nullptr, n);
                        else
                            (v == 2 ? t.blendOpacity : t.blendBoth)[type](nullptr, nullptr, n, 100);
                    }
                    // Words from max(n, 0) through index 7 must keep the filler. For n = 3 that is
                    // indices 3 to 7, which catches a SIMD body that writes a whole pair or quad
                    // past the count.
                    for (int i = std::max(n, 0); i < 8; ++i)
                        ASSERT_EQ(d.buf[i], 0x80402010u) << "type " << type << " v " << v << " n " << n << " i " << i;
                    for (int i = 0; i < n; ++i) EXPECT_NE(d.buf[i], 0x80402010u) << type << " " << v << " " << n;
                }
            }
        }
    }
}

// The stated MMX results, checked through the installed first and second
// forms and the models alike.
TEST(BlendBasicMmx, SinglePixelResults) {
    // Expected results of the MMX rows. They differ from the portable table where the row also
    // blends alpha, copies opaque pixels or treats lone pixels differently.
    const Case cases[] = {
        {0, BLEND_OPACITY, 128, 0x00FFFFFF, 0xFF000000, 0x7F7F7F7F},  // alpha blended too
        {2, BLEND_PLAIN, 255, 0x00FFFFFF, 0x80123456, 0x80123456},  // alpha 0 leaves d whole
        {2, BLEND_PLAIN, 255, 0xFF123456, 0x00FFFFFF, 0xFF123456},  // single opaque copies
        {2, BLEND_PLAIN, 255, 0x80FFFFFF, 0x00000000, 0x407F7F7F},
        {2, BLEND_OPACITY, 128, 0x80FFFFFF, 0x00000000, 0x203F3F3F},
        {2, BLEND_HOLD, 255, 0x80FFFFFF, 0x12000000, 0x127F7F7F},
        {3, BLEND_PLAIN, 255, 0x80FFFFFF, 0x00000000, 0x80FEFEFE},  // a lone pixel reads the alpha table
        {6, BLEND_PLAIN, 255, 0xFF808080, 0xFF808080, 0xFE404040},
        {6, BLEND_OPACITY, 128, 0x00000000, 0x80808080, 0x40404040},
        {10, BLEND_PLAIN, 255, 0x00000000, 0x00000000, 0x01010101},
        {10, BLEND_OPACITY, 128, 0x00808080, 0x80808080, 0x81A1A1A1},  // alpha screened too
        {10, BLEND_BOTH, 128, 0x00808080, 0x80808080, 0x80A1A1A1},
        {11, BLEND_PLAIN, 255, 0xFF102030, 0x01FF0201, 0xFF112131},  // +1 where d >= 1
        {11, BLEND_PLAIN, 255, 0x80404040, 0x00000000, 0x80404040},
        {11, BLEND_HOLD, 255, 0x80404040, 0x12FFFFFF, 0x12C0C0C0},
        {11, BLEND_OPACITY, 128, 0xFFFFFFFF, 0x00000000, 0x80808080},  // scaled by 129
        {12, BLEND_PLAIN, 255, 0x80404040, 0xFFFFFFFF, 0xFFC0C0C0},
        {4, BLEND_OPACITY, 128, 0x80808080, 0x80101010, 0x80505050},
        {5, BLEND_BOTH, 128, 0xFF000000, 0x80808080, 0x80010101},
    };
    // Both the MMX-only word and the word with MMX_EXT must give these same results, whichever
    // form each installs.
    for (CpuFeatureWord word : {kMmx, kMmxSecond}) {
        ScopedRasterTable table(word);
        for (const Case& c : cases)
            EXPECT_EQ(Blend1(c.type, c.variant, c.op, c.src, c.dst), c.expected)
                << "word " << std::hex << word << std::dec << " type " << c.type << " variant " << c.variant;
    }
    // The model rows are taken from the library directly, so the full library setup is needed
    // rather than a scoped table.
    SetUpRasterLibrary();
    for (const Case& c : cases) {
        BasicBlendRows m = MmxBasicBlendRows(c.type, BasicBlendForm::Model);
        uint32_t d = c.dst;
        // Only the function matching the case's variant is called. A model with no row for that
        // variant would be a null call, so the cases list only variants that exist.
        if (c.variant == BLEND_PLAIN) m.plain(&d, &c.src, 1);
        if (c.variant == BLEND_HOLD) m.hold(&d, &c.src, 1);
        if (c.variant == BLEND_OPACITY) m.opacity(&d, &c.src, 1, c.op);
        if (c.variant == BLEND_BOTH) m.both(&d, &c.src, 1, c.op);
        EXPECT_EQ(d, c.expected) << "model type " << c.type << " variant " << c.variant;
    }
}

// Pairs start at the first pixel whose destination address is a multiple of 8.
TEST(BlendBasicMmx, PairTestsFollowTheDestinationAddress) {
    // Each case blends c.count pixels into a Row at offset 0 or 1. At offset 1 the first pixel
    // sits at 4 mod 8, so it stands alone and pairs start at pixel 1; for example, the type 2
    // 'offset 4 pair' case pairs pixels 1 and 2, not 0 and 1.
    SetUpRasterLibrary();
    struct PairCase {
        const char* what;
        int type, count, offset;
        std::vector<uint32_t> src, dst, expected;
    };
    // Three fully opaque colours; pairs and single pixels built from them show when a pixel is
    // copied and when it goes through the formula.
    const uint32_t o1 = 0xFF102030, o2 = 0xFF405060, o3 = 0xFF708090;
    const std::vector<PairCase> cases = {
        // Type 11: an opaque pair is copied; a single opaque pixel gains 1 per channel.
        {"11 aligned", 11, 3, 0, {o1, o2, o3}, {0xFFFFFFFF, 0xFFFFFFFF, 0x01010101}, {o1, o2, 0xFF718191}},
        {"11 offset 4", 11, 3, 1, {o1, o2, o3}, {0x01010101, 0x01010101, 0x01010101},
         {0xFF112131, 0xFF415161, 0xFF718191}},
        {"11 two pixels", 11, 2, 0, {o1, o2}, {0x01010101, 0x01010101}, {0xFF112131, 0xFF415161}},
        {"12 aligned", 12, 4, 0, {o1, o2, o1, o2}, {0x01010101, 0x01010101, 0x01010101, 0x01010101},
         {o1, o2, 0xFF112131, 0xFF415161}},
        // Type 2: opaque paired with translucent goes through the formula; in the tail it is copied.
        {"2 mixed pair", 2, 6, 0, {0xFF804020, 0x80FFFFFF, 0, 0, 0, 0xFF804020},
         std::vector<uint32_t>(6, 0x00000000), {0xFE7F3F1F, 0x407F7F7F, 0, 0, 0, 0xFF804020}},
        {"2 opaque pair", 2, 6, 0, {o1, o2, 0, 0, 0, 0}, std::vector<uint32_t>(6, 0x11111111),
         {o1, o2, 0x11111111, 0x11111111, 0x11111111, 0x11111111}},
        {"2 offset 4", 2, 6, 1, {o1, o2, o3, o1, o2, o3}, std::vector<uint32_t>(6, 0x11111111),
         {o1, o2, o3, o1, o2, o3}},
        {"2 offset 4 pair", 2, 6, 1, {0x80FFFFFF, o1, 0x80FFFFFF, o2, o3, o1}, std::vector<uint32_t>(6, 0),
         {0x407F7F7F, 0xFE0F1F2F, 0x407F7F7F, o2, o3, o1}},
        // The same source at offsets 0 and 4: the opaque pixel 1 pairs with pixel 0 or with pixel 2.
        {"2 pairs at offset 0", 2, 6, 0, {o1, o2, 0x80FFFFFF, o3, o1, o2}, std::vector<uint32_t>(6, 0),
         {o1, o2, 0x407F7F7F, o3, o1, o2}},
        {"2 pairs at offset 4", 2, 6, 1, {o1, o2, 0x80FFFFFF, o3, o1, o2}, std::vector<uint32_t>(6, 0),
         {o1, 0xFE3F4F5F, 0x407F7F7F, o3, o1, o2}},
        // Type 3: transparent pairs stay; other pairs take a shifted alpha, a lone last pixel the table.
        {"3 transparent pair", 3, 2, 0, {0x00FFFFFF, 0x00FFFFFF}, {0x00123456, 0x00654321}, {0x00123456, 0x00654321}},
        {"3 pair and tail", 3, 3, 1, {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF}, {0, 0, 0},
         {0x81FEFEFE, 0x81FEFEFE, 0x80FEFEFE}},
        {"3 opaque pair", 3, 2, 0, {o1, o2}, {0x80FFFFFF, 0x00FFFFFF}, {o1, o2}},
    };
    // Every case must give the same pixels in the model and in both SIMD forms, so the model fixes
    // the pairing rule the SIMD code follows.
    for (BasicBlendForm form : {BasicBlendForm::Model, BasicBlendForm::Mmx, BasicBlendForm::MmxSecond}) {
        for (const auto& c : cases) {
            Row d;
            // The destination is copied at the case's offset, so row position and destination
            // alignment move together while the source array stays put.
            std::copy(c.dst.begin(), c.dst.end(), d.at(c.offset));
            MmxBasicBlendRows(c.type, form).plain(d.at(c.offset), c.src.data(), c.count);
            std::vector<uint32_t> got(d.at(c.offset), d.at(c.offset) + c.count);
            EXPECT_EQ(got, c.expected) << c.what << " form " << static_cast<int>(form);
        }
    }
}

// Lists the type and variant pairs whose MMX model is expected to match the portable row bit for
// bit. For each pair, both are run on the same random 300-pixel row, with an opacity drawn from 1
// to 254.
TEST(BlendBasicMmx, FormsWithTheSameResultAgreeWithThePortableRows) {
    SetUpRasterLibrary();
    std::mt19937 rng(7);
    struct Same {
        int type, variant;
    };
    // Entries are type and variant index: 0 plain, 1 hold, 2 opacity, 3 both. Other cells are left
    // out because their MMX results differ from the portable ones by design, as the single-pixel
    // cases show.
    const Same same[] = {{2, BLEND_HOLD}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1}, {5, 2}, {5, 3},
                         {6, 1},          {6, 3}, {8, 0}, {8, 1}, {9, 0}, {9, 1}, {10, 1}, {10, 3}};
    for (auto [type, v] : same) {
        BasicBlendRows m = MmxBasicBlendRows(type, BasicBlendForm::Model), p = PortableBasicBlendRows(type);
        // b is a copy of a, so both rows start from the same destination and any difference comes
        // from the blend.
        auto src = RandomPixels(rng, 300), a = RandomPixels(rng, 300), b = a;
        int op = 1 + static_cast<int>(rng() % 254);
        switch (v) {
        case 0: m.plain(a.data(), src.data(), 300); p.plain(b.data(), src.data(), 300); break;
        case 1: m.hold(a.data(), src.data(), 300); p.hold(b.data(), src.data(), 300); break;
        case 2: m.opacity(a.data(), src.data(), 300, op); p.opacity(b.data(), src.data(), 300, op); break;
        default: m.both(a.data(), src.data(), 300, op); p.both(b.data(), src.data(), 300, op); break;
        }
        EXPECT_EQ(a, b) << "type " << type << " variant " << v;
    }
}

// For all 16 types, both SIMD forms must match the MMX model bit for bit. Lengths cover 0, odd
// tails and values just around 2, 4, 8, 16 and longer runs. Each length starts at an aligned and a
// 4-mod-8 destination.
TEST(BlendBasicMmx, SimdFormsMatchTheirModels) {
    SetUpRasterLibrary();
    std::mt19937 rng(11);
    constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 31, 64, 77, 130};
    for (int type = 0; type < 16; ++type) {
        BasicBlendRows model = MmxBasicBlendRows(type, BasicBlendForm::Model);
        for (BasicBlendForm form : {BasicBlendForm::Mmx, BasicBlendForm::MmxSecond}) {
            BasicBlendRows simd = MmxBasicBlendRows(type, form);
            for (int n : kLengths) {
                for (int off : {0, 1}) {
                    auto src = RandomPixels(rng, 136), dst = RandomPixels(rng, 136);
                    // Runs of opaque and empty pixels so that pairs of each kind occur.
                    for (int i = 0; i + 1 < 136; i += 2) {
                        int k = static_cast<int>(rng() % 5);
                        // Kind 0 makes an opaque pair and kind 1 a fully transparent pair; kinds 2
                        // to 4 leave random pixels, so mixed pairs occur too.
                        if (k == 0) src[i] |= 0xFF000000u, src[i + 1] |= 0xFF000000u;
                        if (k == 1) src[i] = src[i + 1] = 0;
                    }
                    const int op = 1 + static_cast<int>(rng() % 254);
                    for (int v = 0; v < 4; ++v) {
                        Row a, b;
                        std::copy(dst.begin(), dst.end(), a.at(off));
                        std::copy(dst.begin(), dst.end(), b.at(off));
                        // A variant is tested only when the model has that row. Otherwise the loop
                        // continues, because the model supplies no reference for it.
                        if (v == 0 && model.plain) {
                            simd.plain(a.at(off), src.data(), n);
                            model.plain(b.at(off), src.data(), n);
                        } else if (v == 1 && model.hold) {
                            simd.hold(a.at(off), src.data(), n);
                            model.hold(b.at(off), src.data(), n);
                        } else if (v == 2 && model.opacity) {
                            simd.opacity(a.at(off), src.data(), n, op);
                            model.opacity(b.at(off), src.data(), n, op);
                        } else if (v == 3 && model.both) {
                            simd.both(a.at(off), src.data(), n, op);
                            model.both(b.at(off), src.data(), n, op);
                        } else {
                            continue;
                        }
                        // All 140 words are compared, not just n, so a SIMD write past the count
                        // or before the offset is caught as well as a wrong value.
                        ASSERT_TRUE(std::equal(a.buf, a.buf + 140, b.buf))
                            << "type " << type << " variant " << v << " n " << n << " off " << off;
                    }
                }
            }
        }
    }
}

// Type 3 at each vector form against its reference (the MMX model plain, the portable
// row at an opacity): every pair of source and destination alpha once, then rows of
// every length around the vector widths, starting off any alignment, with opaque and
// clear pairs and destinations of every alpha.
TEST(BlendBasicMmx, CompositeRowsAtEveryFormMatchTheirReferences) {
    // Tries each composite form from 1 up to kWidestCompositeForm, with the MMX model as
    // reference. op 0 in check means the plain row; any other value is the opacity.
    SetUpRasterLibrary();
    struct Widest {
        // The destructor restores the widest form even when an ASSERT leaves the test early, so
        // later tests do not run with a narrowed form.
        ~Widest() { LimitCompositeForm(kWidestCompositeForm); }
    } widest;
    const BasicBlendRows reference = MmxBasicBlendRows(BLEND_ALPHA_COMPOSITE, BasicBlendForm::Model);
    std::mt19937 rng(23);
    auto check = [&](const BasicBlendRows& rows, const std::vector<uint32_t>& src, const std::vector<uint32_t>& dst,
                     int offset, int n, int op) {
        // Four spare words cover the offsets 0, 1 and 3 used below, and the whole vectors are
        // compared, so writes outside the row also fail.
        std::vector<uint32_t> got(dst.size() + 4), want(dst.size() + 4);
        std::copy(dst.begin(), dst.end(), got.begin() + offset);
        std::copy(dst.begin(), dst.end(), want.begin() + offset);
        if (op == 0) {
            rows.plain(got.data() + offset, src.data(), n);
            reference.plain(want.data() + offset, src.data(), n);
        } else {
            rows.opacity(got.data() + offset, src.data(), n, op);
            reference.opacity(want.data() + offset, src.data(), n, op);
        }
        return got == want;
    };
    for (int form = 1; form <= kWidestCompositeForm; ++form) {
        LimitCompositeForm(form);
        // Taken after each LimitCompositeForm call, so rows reflects the form limit just set.
        const BasicBlendRows rows = MmxBasicBlendRows(BLEND_ALPHA_COMPOSITE, BasicBlendForm::Mmx);
        for (uint32_t da = 0; da < 256; ++da) {
            std::vector<uint32_t> src = RandomPixels(rng, 256), dst = RandomPixels(rng, 256);
            for (uint32_t sa = 0; sa < 256; ++sa) {
                // Source pixel sa gets alpha sa, and every destination pixel gets alpha da. Across
                // the da loop this covers all 256 by 256 alpha pairs with random colours.
                src[sa] = (src[sa] & 0x00FFFFFFu) | sa << 24;
                dst[sa] = (dst[sa] & 0x00FFFFFFu) | da << 24;
            }
            // Pixels take their table entries in two ways by their place in a block of
            // 32: each pair of alphas at both places.
            for (int turn : {0, 16}) {
                // The rotations add up: the first turn leaves the arrays alone, and the second
                // moves every pixel 16 places. Each alpha pair is therefore seen at two positions
                // 16 apart within a block of 32.
                std::rotate(src.begin(), src.begin() + turn, src.end());
                std::rotate(dst.begin(), dst.begin() + turn, dst.end());
                // Plain, and opacities at both ends and the middle of the range, including 255
                // through the opacity row.
                for (int op : {0, 1, 128, 254, 255})
                    ASSERT_TRUE(check(rows, src, dst, 0, 256, op)) << "form " << form << " dA " << da << " op " << op;
            }
        }
        for (int n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 47, 64, 77, 130}) {
            for (int offset : {0, 1, 3}) {
                std::vector<uint32_t> src = RandomPixels(rng, size_t(n)), dst = RandomPixels(rng, size_t(n));
                // Kinds 0, 1 and 2 force an opaque pair, a clear pair, and an opaque pixel then a
                // clear one. Kinds 3 and 4 keep random alpha.
                for (int i = 0; i + 1 < n; i += 2) {
                    const int kind = int(rng() % 5);
                    if (kind == 0) src[size_t(i)] |= 0xFF000000u, src[size_t(i) + 1] |= 0xFF000000u;
                    if (kind == 1) src[size_t(i)] &= 0x00FFFFFFu, src[size_t(i) + 1] &= 0x00FFFFFFu;
                    if (kind == 2) src[size_t(i)] |= 0xFF000000u, src[size_t(i) + 1] &= 0x00FFFFFFu;
                }
                for (int op : {0, 1, 77, 254})
                    EXPECT_TRUE(check(rows, src, dst, offset, n, op))
                        << "form " << form << " n " << n << " offset " << offset << " op " << op;
            }
        }
    }
}

// Builds tables from the portable fill and then selects for no features, for MMX, and for MMX with
// the extension. Each cell's function pointer is then compared against the grid.
TEST(BlendBasicMmx, SelectionFollowsTheGrid) {
    SetUpRasterLibrary();
    auto build = [](CpuFeatureWord w) {
        RasterRoutineTable t;
        FillPortableRasterRoutines(t);
        SelectRasterRoutinesFor(t, w);
        return t;
    };
    const RasterRoutineTable p = build(0), m = build(kMmx), e = build(kMmxSecond);
    // Function pointers are cast to const void* so entries from the four differently typed arrays
    // can be picked by variant index.
    auto addr = [](const RasterRoutineTable& t, int type, int v) {
        const void* a[4] = {reinterpret_cast<const void*>(t.blendPlain[type]), reinterpret_cast<const void*>(t.blendHold[type]),
                            reinterpret_cast<const void*>(t.blendOpacity[type]), reinterpret_cast<const void*>(t.blendBoth[type])};
        return a[v];
    };
    // 'p' portable, 'm' MMX, '2' MMX with a second form, '-' no entry of its own.
    const char* grid[16] = {"--2p", "p-p-", "222p", "2-m-", "mmmm", "mmmm", "mmmm", "pppp",
                            "mmpp", "mmpp", "mmmm", "222p", "2-p-", "----", "p-p-", "--p-"};
    for (int type = 0; type < 16; ++type) {
        for (int v = 0; v < 4; ++v) {
            const char g = grid[type][v];
            // The grid and BlendGridHasEntry must agree on which cells exist before their
            // addresses are compared.
            ASSERT_EQ(g != '-', BlendGridHasEntry(type, v)) << type << " " << v;
            if (g == '-') continue;
            EXPECT_NE(addr(p, type, v), nullptr) << type << " " << v;
            // A 'p' cell keeps the portable routine under MMX; any other existing cell must be
            // replaced.
            EXPECT_EQ(g == 'p', addr(m, type, v) == addr(p, type, v)) << type << " " << v;
            // Only '2' cells change again when MMX_EXT is added; every other cell must keep its
            // MMX-word routine.
            EXPECT_EQ(g == '2', addr(e, type, v) != addr(m, type, v)) << type << " " << v;
        }
    }
    // One routine serves the opacity and both entries of types 4 and 5.
    for (int type : {4, 5}) EXPECT_EQ(m.blendOpacity[type], m.blendBoth[type]);
}
