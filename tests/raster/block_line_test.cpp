/*
 * Checks the block-coded line decoders against a reference encoder and against hand-traced pixels.
 * Predict and Untransform reproduce the pixel predictor and invert the colour transforms. Encode
 * uses them to build a CodedLine of random modes and residual words, laid out by stride, odd
 * offset and direction, and Decode feeds that line to any decoder with the BlockLineDecodeFn
 * signature. The tests compare portable, MMX, extended MMX and ranged decoding, the early stops on
 * bad input, the median predictor, and the routine table chosen for each CPU feature word.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/raster/affine_rows.h"
#include "engine/raster/block_line.h"
#include "engine/raster/coded_channels.h"
#include "engine/raster/coverage_mask.h"
#include "raster_test_util.h"

namespace {

// Colour transforms as coefficient rows of r0, r1, r2 for blue, green and red.
const int kT[16][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
    {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 1}, {1, 1, 1}, {1, 1, 2}}, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}},
    {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}},
    {{2, 1, 1}, {1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
    {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}, {1, 1, 2}},
    {{1, 0, 0}, {2, 1, 0}, {2, 0, 1}},
};

// Byte i of a packed pixel, lowest first; bytes 0 to 2 are the blue, green and red that the kT
// rows transform, and byte 3 stays outside them.
uint8_t Byte(uint32_t p, int i) { return static_cast<uint8_t>(p >> (8 * i)); }

// Predicts each of the four bytes on its own from left a, above b and above-left c. It takes
// either the average of a and b rounded up, or the median edge choice: the smaller of a and b when
// c is at or above both, the larger when c is at or below both, and a + b - c otherwise. That
// gradient stays within 0..255 because in that case c lies strictly between a and b.
uint32_t Predict(bool average, uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        int x = Byte(a, i), y = Byte(b, i), z = Byte(c, i), p;
        if (average) p = (x + y + 1) >> 1;
        else if (z >= std::max(x, y)) p = std::min(x, y);
        else if (z <= std::min(x, y)) p = std::max(x, y);
        else p = x + y - z;
        // Bytes are joined by OR, so no carry passes from one byte into the next.
        out |= static_cast<uint32_t>(p) << (8 * i);
    }
    return out;
}

// The residual word that a transform turns into the wanted byte additions:
// the transforms have odd determinants, so the adjugate inverts them mod 256.
uint32_t Untransform(int t, uint32_t add) {
    const int(&m)[3][3] = kT[t];
    // Determinant by cofactor expansion along row 0; only an odd value has an inverse mod 256,
    // which the check demands of every table entry.
    const int det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    EXPECT_EQ(det & 1, 1) << t;
    // Searches for the inverse of det mod 256; C++ % keeps the sign of a negative product, so a
    // negative determinant reaches -255 instead of 1.
    int inv = 1;
    while ((inv * det) % 256 != 1 && (inv * det) % 256 != -255) ++inv;
    int adj[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cyclic picks of rows and columns give signed cofactors without a sign table, and
            // storing the cofactor of (j, i) at [i][j] transposes it, so adj times m equals det
            // times the identity.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            adj[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    // Only the three colour bytes are solved for; the alpha byte of add goes into the residual
    // unchanged.
    const int want[3] = {Byte(add, 0), Byte(add, 1), Byte(add, 2)};
    uint32_t out = add & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        for (int j = 0; j < 3; ++j) v += adj[i][j] * want[j];
        // Solves m·r = want as r = inv·adj·want mod 256, folded into 0..255 because v may be
        // negative; for transform 0, the identity, det and inv are 1 and r equals add.
        out |= static_cast<uint32_t>(((v * inv) % 256 + 256) % 256) << (8 * i);
    }
    return out;
}

// One encoded line: a mode byte per block of eight pixels, the residual bytes, the block stride
// and odd offset in words, and flags whose bit 0 chooses forward word order.
struct CodedLine {
    std::vector<uint8_t> modes, residuals;
    int32_t stride = 0, odd = 0;
    uint32_t flags = 1;
};

// Encodes line over above with the given layout (words per block, odd offset).
CodedLine Encode(const std::vector<uint32_t>& line, const std::vector<uint32_t>& above, uint32_t left,
                 std::mt19937& rng, uint32_t flags, int32_t stride, int32_t odd) {
    // Blocks hold eight pixels and the last may be short: width 13 gives two blocks, of 8 and 5.
    const int width = static_cast<int>(line.size()), blocks = (width + 7) / 8;
    CodedLine c;
    c.flags = flags;
    c.stride = stride;
    c.odd = odd;
    // Reserves stride words per block plus 8·|odd| + 8 further words; words no pixel uses stay
    // zero.
    c.residuals.assign(static_cast<size_t>(4 * (stride * blocks + 8 * std::abs(odd) + 8)), 0);
    // The left and above-left neighbours of the first column both start as left, and the round
    // trip only holds if the decoder starts the same way.
    uint32_t a = left, cc = left;
    for (int k = 0; k < blocks; ++k) {
        const int h = std::min(width - 8 * k, 8);
        // Bit 0 of the mode picks the average predictor and the upper four bits pick one of the 16
        // transforms, so 0..31 covers every valid mode.
        const uint8_t mode = static_cast<uint8_t>(rng() % 32);
        c.modes.push_back(mode);
        // Odd-numbered blocks move by odd·h words: block 1 of a full line with stride 24 and odd
        // -1 starts at word 16.
        const int base = k * stride + (k & 1 ? h * odd : 0);
        for (int j = 0; j < h; ++j) {
            const int x = 8 * k + j;
            const uint32_t p = Predict(mode & 1, a, above[x], cc);
            uint32_t add = 0;
            // Byte differences wrap mod 256, and the decoder's wrapping addition undoes them.
            for (int i = 0; i < 4; ++i) add |= static_cast<uint32_t>(static_cast<uint8_t>(Byte(line[x], i) - Byte(p, i))) << (8 * i);
            const uint32_t r = Untransform(mode >> 1, add);
            // With flags bit 0 clear, a block's words are stored last pixel first.
            const int w = (flags & 1) ? base + j : base + h - 1 - j;
            std::memcpy(&c.residuals[static_cast<size_t>(4 * w)], &r, 4);
            // The next prediction uses the original pixels, which a correct decoder reproduces
            // exactly.
            a = line[x];
            cc = above[x];
        }
    }
    return c;
}

// Passes the residual size in bytes and returns the decoder's result, which these tests expect to
// be the last pixel decoded, or left when nothing is decoded.
uint32_t Decode(BlockLineDecodeFn f, const std::vector<uint32_t>& above, std::vector<uint32_t>& out, const CodedLine& c,
                uint32_t left) {
    return f(above.data(), out.data(), static_cast<int32_t>(out.size()), static_cast<int32_t>(c.modes.size()), c.modes.data(),
             c.stride, c.residuals.data(), left, c.odd, c.flags, static_cast<int32_t>(c.residuals.size()));
}

}  // namespace

TEST(BlockLine, WorkedExamples) {
    const std::vector<uint32_t> above = {0x10203040, 0x50607080, 0x11111111};
    std::vector<uint32_t> out(3);
    const uint8_t zeros[12] = {};
    const uint8_t mode0[1] = {0};
    // Mode 0 with zero residuals copies the above row. At x = 0, c is the left pixel, which lies
    // at or below above[0] in every byte, so the larger value is taken. x = 1 repeats that. At x =
    // 2, c equals the left pixel and is at or above both, so the smaller value, 0x11, is taken.
    EXPECT_EQ(BlockLineDecode(above.data(), out.data(), 3, 1, mode0, 8, zeros, 0x01020304, 0, 1, 12), 0x11111111u);
    EXPECT_EQ(out, above);

    // Mode 3 is the average with transform 1, whose rows give blue r0+r1, green r1 and red r1+r2.
    // For pixel 0, the average of 0 and 0x80 rounds to 0x40, and residual bytes 05, 0A, 14 add 0F,
    // 0A, 1E and alpha 0, giving 0x405E4A4F.
    const uint32_t two[2] = {0x80808080, 0x80808080};
    const uint32_t words[2] = {0x00140A05, 0xFF0000FF};
    uint8_t res[8];
    std::memcpy(res, words, 8);
    uint32_t px[2];
    const uint8_t mode3[1] = {3}, mode2[1] = {2};
    EXPECT_EQ(BlockLineDecode(two, px, 2, 1, mode3, 8, res, 0, 0, 1, 8), 0x5F6F6567u);
    EXPECT_EQ(px[0], 0x405E4A4Fu);
    EXPECT_EQ(px[1], 0x5F6F6567u);
    // Mode 2 is the median predictor with the same transform: pixel 0 predicts 0x80 in each byte,
    // and pixel 1 adds 0xFF to blue and alpha, wrapping 0x8F to 0x8E and 0x80 to 0x7F.
    BlockLineDecode(two, px, 2, 1, mode2, 8, res, 0, 0, 1, 8);
    EXPECT_EQ(px[0], 0x809E8A8Fu);
    EXPECT_EQ(px[1], 0x7F9E8A8Eu);
    // Flags 0 reverses the words, so pixel 0 takes 0xFF0000FF: 0x80 plus 0xFF wraps to 0x7F in
    // blue and alpha. Pixel 1 lands on the same value as in forward order.
    BlockLineDecode(two, px, 2, 1, mode2, 8, res, 0, 0, 0, 8);
    EXPECT_EQ(px[0], 0x7F80807Fu);
    EXPECT_EQ(px[1], 0x7F9E8A8Eu);
}

TEST(BlockLine, RoundTripsEveryModeAndLayout) {
    std::mt19937 rng(51);
    for (int trial = 0; trial < 120; ++trial) {
        // Widths 1 to 70 give one to nine blocks, many with a short last block.
        const int width = 1 + static_cast<int>(rng() % 70);
        auto above = RandomPixels(rng, static_cast<size_t>(width)), line = RandomPixels(rng, static_cast<size_t>(width));
        const uint32_t left = static_cast<uint32_t>(rng()), flags = rng() & 1;
        // Odd blocks shifted by odd * h words, forward or back, without overlapping a neighbour.
        const int32_t odd = static_cast<int32_t>(rng() % 4) - 1;
        // Odd 2, for example, gives a stride of 24 to 26 words.
        const int32_t stride = 8 + 8 * std::abs(odd) + static_cast<int32_t>(rng() % 3);
        const CodedLine c = Encode(line, above, left, rng, flags, stride, odd);
        std::vector<uint32_t> out(static_cast<size_t>(width), 0);
        EXPECT_EQ(Decode(BlockLineDecode, above, out, c, left), line.back());
        // Position of the first wrong pixel, used only to name its block's mode in the failure
        // message.
        const auto miss = std::mismatch(out.begin(), out.end(), line.begin()).first - out.begin();
        ASSERT_EQ(out, line) << trial << " pixel " << miss << " mode " << int(c.modes[static_cast<size_t>(miss / 8)]) << " flags " << flags;
        // Decoding the first blocks, then the rest, gives the same line.
        const int blocks = static_cast<int>(c.modes.size());
        if (blocks >= 3) {
            std::vector<uint32_t> part(static_cast<size_t>(width), 0);
            const int32_t n = static_cast<int32_t>(c.residuals.size());
            BlockLineDecodeRange(above.data(), part.data(), width, 0, 2, c.modes.data(), stride, c.residuals.data(), left, odd, flags, n);
            // The second range starts at block 2 with a left argument of 0 and must still
            // reproduce the line.
            BlockLineDecodeRange(above.data(), part.data(), width, 2, blocks, c.modes.data(), stride, c.residuals.data(), 0, odd, flags, n);
            ASSERT_EQ(part, line);
        }
        // The MMX forms agree wherever the width is whole blocks of eight.
        if (width % 8 == 0 || flags == 1) {
            for (BlockLineDecodeFn f : {BlockLineDecodeMMX, BlockLineDecodeMMXExt}) {
                std::vector<uint32_t> m(static_cast<size_t>(width), 0);
                CodedLine c8 = c;
                // Lines with an odd-numbered short last block are left out of this comparison.
                if (width % 8 != 0 && (blocks - 1) % 2 == 1) continue;  // the odd offset of a short last block differs
                Decode(f, above, m, c8, left);
                ASSERT_EQ(m, line) << trial;
            }
        }
    }
}

TEST(BlockLine, StopsAtABadModeOrAtTheEndOfTheResiduals) {
    std::mt19937 rng(52);
    auto above = RandomPixels(rng, 24), line = RandomPixels(rng, 24);
    CodedLine c = Encode(line, above, 0, rng, 1, 8, 0);
    // Mode 32 lies past the 32 valid modes, so decoding halts at block 1: block 0 is written, the
    // other 16 pixels keep the 0xCD fill, and pixel 7 is returned.
    c.modes[1] = 32;
    for (BlockLineDecodeFn f : {BlockLineDecode, BlockLineDecodeMMX}) {
        std::vector<uint32_t> out(24, 0xCDCDCDCD);
        EXPECT_EQ(Decode(f, above, out, c, 0), line[7]);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, line.begin()));
        EXPECT_EQ(std::count(out.begin() + 8, out.end(), 0xCDCDCDCDu), 16);
    }
    c.modes[1] = 0;
    c.residuals.resize(4 * 20);  // block 2 reads words 16 to 23
    std::vector<uint32_t> out(24, 0xCDCDCDCD);
    // With 20 words, blocks 0 and 1 (words 0 to 15) decode and block 2 is never written.
    EXPECT_EQ(Decode(BlockLineDecode, above, out, c, 0), out[15]);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, line.begin()));
    EXPECT_EQ(std::count(out.begin() + 16, out.end(), 0xCDCDCDCDu), 8);
    // No blocks, or a width of 0: nothing.
    EXPECT_EQ(BlockLineDecode(above.data(), out.data(), 0, 3, c.modes.data(), 8, c.residuals.data(), 5, 0, 1, 80), 5u);
    EXPECT_EQ(BlockLineDecodeMMX(above.data(), out.data(), 24, 0, c.modes.data(), 8, c.residuals.data(), 5, 0, 1, 80), 5u);
}

// Width 13, reverse order: the portable form reads the second block's five
// words from its base + 4 down; the MMX forms read from base + 7 down and
// write nothing past the line.
TEST(BlockLine, ShortLastBlockInReverse) {
    std::vector<uint32_t> above(13, 0);
    std::vector<uint8_t> modes(2, 0);
    std::vector<uint32_t> words(16);
    for (int i = 0; i < 16; ++i) words[i] = static_cast<uint32_t>(i + 1);
    std::vector<uint8_t> res(64);
    std::memcpy(res.data(), words.data(), 64);
    std::vector<uint32_t> portable(16, 0xEEEEEEEE), mmx(16, 0xEEEEEEEE);
    // Mode 0 over a zero above row predicts the left pixel: small residuals add up.
    BlockLineDecode(above.data(), portable.data(), 13, 2, modes.data(), 8, res.data(), 0, 0, 0, 64);
    BlockLineDecodeMMX(above.data(), mmx.data(), 13, 2, modes.data(), 8, res.data(), 0, 0, 0, 64);
    // Each difference of neighbours recovers one residual word, because the running sums stay
    // below 256 in byte 0 and nothing carries.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(portable[8 + j] - portable[7 + j], words[8 + 4 - j]);
        EXPECT_EQ(mmx[8 + j] - mmx[7 + j], words[8 + 7 - j]);
    }
    // Entries 13 to 15 lie past the line and keep the fill.
    for (int x = 13; x < 16; ++x) {
        EXPECT_EQ(portable[x], 0xEEEEEEEEu);
        EXPECT_EQ(mmx[x], 0xEEEEEEEEu);
    }
    // Without room for the eight-word window the MMX form stops before that block.
    std::vector<uint32_t> cut(13, 0xEEEEEEEE);
    // 56 bytes hold 14 words, fewer than the 16 that block 1's eight-word window needs, so only
    // block 0 decodes; its reversed pixel 7 takes word 0.
    BlockLineDecodeMMX(above.data(), cut.data(), 13, 2, modes.data(), 8, res.data(), 0, 0, 0, 4 * 14);
    EXPECT_EQ(cut[8], 0xEEEEEEEEu);
    EXPECT_EQ(cut[7] - cut[6], words[0]);
}

TEST(BlockLine, MedianEdgePredictor) {
    // Each byte goes through the median rule separately; in the last case c is below both a and b
    // in all four bytes, so b is taken whole.
    EXPECT_EQ(MedianEdgePredict(0x10, 0x20, 0x30), 0x10u);
    EXPECT_EQ(MedianEdgePredict(0x10, 0x20, 0x05), 0x20u);
    EXPECT_EQ(MedianEdgePredict(0x10, 0x20, 0x18), 0x18u);
    EXPECT_EQ(MedianEdgePredict(0x10203040, 0x50607080, 0x01020304), 0x50607080u);
}

TEST(BlockLine, SelectionOfTheDecoderAndCodedRows) {
    auto pick = [](CpuFeatureWord w) {
        RasterRoutineTable t;
        // Each table starts portable, so every check shows what the selection for that one feature
        // word sets.
        FillPortableRasterRoutines(t);
        SelectRasterRoutinesFor(t, w);
        return t;
    };
    const RasterRoutineTable none = pick(0), mmx = pick(CPU_MMX), ext = pick(CPU_MMX | CPU_MMX_EXT),
                             modern = pick(kModernX86);
    EXPECT_EQ(none.blockLineDecode, BlockLineDecode);
    EXPECT_EQ(mmx.blockLineDecode, BlockLineDecodeMMX);
    EXPECT_EQ(ext.blockLineDecode, BlockLineDecodeMMX);  // the further form needs SSE as well
    EXPECT_EQ(modern.blockLineDecode, BlockLineDecodeMMXExt);
    for (const RasterRoutineTable* t : {&none, &mmx, &modern}) EXPECT_EQ(t->blockLineDecodeRange, BlockLineDecodeRange);
    // The channel decoders and the dictionary row never keep their portable routines.
    EXPECT_EQ(none.decodeRiceChannel, DecodeRiceChannelBitScan);
    EXPECT_EQ(mmx.decodeRiceChannelPixels, DecodeRiceChannelPixelsMmx);
    EXPECT_EQ(ext.decodeRiceChannel, DecodeRiceChannelMmxExt);
    EXPECT_EQ(none.lzssDecodeRing, LzssDecodeRingFast);
    EXPECT_EQ(modern.lzssDecodeRing, LzssDecodeRingFast);
    EXPECT_EQ(none.mergeDeltaChannels3, MergeDeltaChannels3);
    EXPECT_EQ(mmx.mergeDeltaChannels4, MergeDeltaChannels4Mmx);
    EXPECT_EQ(modern.swapRows32, SwapRows32);
    // Mask rows take their second forms with extended MMX.
    EXPECT_EQ(mmx.maskPremul64Row, MaskPremul64RowMmx);
    EXPECT_EQ(ext.maskPremul64Row, MaskPremul64RowMmxExt);
    EXPECT_EQ(none.maskPremul64Row, MaskPremul64Row);
    // CMOV alone selects the colour-key row, while MMX without CMOV leaves the portable one.
    EXPECT_EQ(pick(CPU_CMOV).colorKeyRow, ColorKeyRowCmov);
    EXPECT_EQ(mmx.colorKeyRow, ColorKeyRow);
}
