/*
 * Tests the IGBg drawing calls: parallelogram and quad blits, FillQuad, FillRect, FillAlpha and
 * Blur, along with their blend modes, clipping and failure codes. The blit tests draw from
 * index-valued sources, so every destination pixel shows which source pixel it sampled. The last
 * test fills a picture with distinct opaque values and checks that calls with coordinates, sizes
 * or kernels at the ends of the int range leave every pixel as it was. Pictures come from the
 * ImageTest fixture and are compared by their pixel lists.
 */
#include <numeric>

#include "image_fixture.h"

namespace {

using Quad = ImageTest;

// A 3 x 3 (or n x n) source whose pixel is its own index + 1, so a
// destination pixel names the source pixel it sampled (0: untouched).
ref_ptr<IGBg> IndexSource(int n) {
    ref_ptr<IGBg> src;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, src.ReceiveUnknown());
    src->Create(n, n, false, false);
    std::iota(src->GetBits(), src->GetBits() + n * n, 1u);
    return src;
}

TEST_F(Quad, ParallelogramSamplingMap) {
    ref_ptr<IGBg> src = IndexSource(3);
    ref_ptr<IGBg> dst = MakeBg(3, 3, false);
    const POINT pts[3] = {{0, 0}, {3, 0}, {0, 3}};
    // The parallelogram covers the whole 3 x 3 destination, yet only the top-left 2 x 2 is
    // written; the last column and the last row stay 0.
    EXPECT_EQ(dst->PlgBlt(src.Get(), nullptr, pts, 255, nullptr, 0), S_OK);
    // Row y samples source row y + 1; columns 0, 1.5 (1), 3 (outside).
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{4, 5, 0, 7, 8, 0, 0, 0, 0}));
}

TEST_F(Quad, FullWidthDivisorStepsByOne) {
    ref_ptr<IGBg> src = IndexSource(3);
    ref_ptr<IGBg> dst = MakeBg(3, 3, false);
    const POINT s[4] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
    // Identical source and destination corners: the first two rows read source rows 1 and 2 across
    // all three columns, and the bottom row stays untouched.
    EXPECT_EQ(dst->QuadBlt(src.Get(), s, s, 255, nullptr, true, 0), S_OK);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST_F(Quad, FourWideReachesTheLastColumn) {
    ref_ptr<IGBg> src = IndexSource(4);
    ref_ptr<IGBg> dst = MakeBg(4, 4, false);
    const POINT pts[3] = {{0, 0}, {4, 0}, {0, 4}};
    dst->PlgBlt(src.Get(), nullptr, pts, 255, nullptr, 0);
    const std::vector<uint32_t> got = Pixels(dst);
    // With a 4-wide source the first destination row samples source row 1, columns 0 through 3, so
    // the last column is reached.
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 4), (std::vector<uint32_t>{5, 6, 7, 8}));
}

TEST_F(Quad, MirroredParallelogram) {
    ref_ptr<IGBg> src = IndexSource(3);
    ref_ptr<IGBg> dst = MakeBg(3, 3, false);
    // The first two corners are swapped, so the top edge runs from x 3 back to x 0 and source
    // column 0 lands at x 2.
    const POINT pts[3] = {{3, 0}, {0, 0}, {3, 3}};
    dst->PlgBlt(src.Get(), nullptr, pts, 255, nullptr, 0);
    // The same rows, read right to left.
    EXPECT_EQ(Pixels(dst)[0], 0u);
    EXPECT_EQ(Pixels(dst)[2], 4u);
    EXPECT_EQ(Pixels(dst)[1], 5u);
}

TEST_F(Quad, ClipTopDrawsTheRestUnchanged) {
    ref_ptr<IGBg> src = IndexSource(4);
    const POINT s[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const POINT d[4] = {{1, 0}, {5, 1}, {0, 4}, {4, 5}};
    ref_ptr<IGBg> whole = MakeBg(6, 6, false), cut = MakeBg(6, 6, false);
    whole->QuadBlt(src.Get(), s, d, 255, nullptr, false, 0);
    const RECT clip{0, 2, 6, 6};
    cut->QuadBlt(src.Get(), s, d, 255, &clip, false, 0);
    std::vector<uint32_t> expected = Pixels(whole);
    // The clip starts at y 2, so rows 0 and 1 (12 pixels of a 6-wide picture) must be empty while
    // every other pixel matches the unclipped draw.
    std::fill(expected.begin(), expected.begin() + 12, 0u);
    EXPECT_TRUE(SamePicture(cut, expected));
    // Wholly above the clip: nothing.
    const RECT below{0, 5, 6, 6};
    ref_ptr<IGBg> none = MakeBg(6, 6, false);
    const POINT high[4] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
    // The quad high ends at y 3 and the clip begins at y 5.
    none->QuadBlt(src.Get(), s, high, 255, &below, false, 0);
    for (uint32_t p : Pixels(none)) EXPECT_EQ(p, 0u);
}

TEST_F(Quad, ModesAndFormulas) {
    ref_ptr<IGBg> src = MakeBg(2, 2, false, {0x00FF8000});
    const POINT s[4] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    ref_ptr<IGBg> dst = MakeBg(2, 2, false, {0x11F01010});
    EXPECT_EQ(dst->QuadBlt(src.Get(), s, s, 128, nullptr, false, 1), S_OK);
    // min(255, d + floor(s * 128 / 255)).
    EXPECT_EQ(Pixels(dst)[0], 0x11FF5010u);
    // Mode 5 fails on a picture without alpha but succeeds on one with alpha, where the result has
    // alpha 0xFF.
    EXPECT_EQ(dst->QuadBlt(src.Get(), s, s, 255, nullptr, false, 5), E_FAIL);
    // A null source fails.
    EXPECT_EQ(dst->QuadBlt(nullptr, s, s, 255, nullptr, false, 0), E_FAIL);
    ref_ptr<IGBg> withAlpha = MakeBg(2, 2, true);
    EXPECT_EQ(withAlpha->QuadBlt(src.Get(), s, s, 255, nullptr, false, 5), S_OK);
    EXPECT_EQ(Pixels(withAlpha)[0], 0xFFFF8000u);

    ref_ptr<IGBg> fill = MakeBg(2, 2, false, {0x7F000000});
    EXPECT_EQ(fill->FillQuad(s, 0x00123456, 255, nullptr, 0), S_OK);
    // FillQuad on a picture without alpha keeps the old alpha byte 0x7F and replaces only the
    // colour.
    for (uint32_t p : Pixels(fill)) EXPECT_EQ(p, 0x7F123456u);
}

TEST_F(Quad, HugeOrOutsideQuadsStayInside) {
    ref_ptr<IGBg> src = IndexSource(3);
    ref_ptr<IGBg> dst = MakeBg(4, 4, false);
    const POINT s[4] = {{-50, -50}, {5000, 0}, {0, 5000}, {99999, 99999}};
    const POINT d[4] = {{-100, -100}, {100, -90}, {-90, 100}, {120, 130}};
    const RECT clip{-10, -10, 40, 40};
    // Only the S_OK results are checked for these oversized and far-off quads.
    EXPECT_EQ(dst->QuadBlt(src.Get(), s, d, 255, &clip, false, 0), S_OK);
    const POINT far[4] = {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}, {5, 5}};
    EXPECT_EQ(dst->QuadBlt(src.Get(), s, far, 255, nullptr, false, 0), S_OK);
    EXPECT_EQ(dst->FillQuad(far, 1, 255, nullptr, 0), S_OK);
}

using Fill = ImageTest;

TEST_F(Fill, FillRectCases) {
    ref_ptr<IGBg> plain = MakeBg(2, 2, false, {0x33000000});
    plain->FillRect(0xFF0000, 255, nullptr, nullptr, 0);
    // An opaque fill on a picture without alpha clears the alpha byte from 0x33 to 0; on the alpha
    // picture it sets 0xFF.
    for (uint32_t p : Pixels(plain)) EXPECT_EQ(p, 0x00FF0000u);
    ref_ptr<IGBg> alpha = MakeBg(2, 2, true);
    alpha->FillRect(0xFF0000, 255, nullptr, nullptr, 0);
    for (uint32_t p : Pixels(alpha)) EXPECT_EQ(p, 0xFFFF0000u);

    ref_ptr<IGBg> half = MakeBg(1, 1, false, {0x44000000});
    half->FillRect(0x0000FF, 128, nullptr, nullptr, 0);
    // Blue becomes 0xFF * 128 / 255 = 0x80, and this blended fill keeps the alpha byte 0x44 that
    // the opaque fill above cleared.
    EXPECT_EQ(Pixels(half)[0], 0x44000080u);
    ref_ptr<IGBg> add = MakeBg(1, 1, false, {0x00000064});
    add->FillRect(0x0000C8, 255, nullptr, nullptr, 1);
    // 0x64 + 0xC8 = 300, which clamps to 0xFF.
    EXPECT_EQ(Pixels(add)[0], 0x000000FFu);

    // Mode 7 is refused on a picture without alpha but accepted on one with alpha.
    EXPECT_EQ(plain->FillRect(0x00FF00, 255, nullptr, nullptr, 7), E_FAIL);
    EXPECT_EQ(alpha->FillRect(0x00FF00, 255, nullptr, nullptr, 7), S_OK);
    EXPECT_EQ(Pixels(alpha)[0], 0xFF00FF00u);
    const RECT outside{5, 5, 9, 9};
    // A rectangle wholly outside the picture still returns S_OK and changes nothing.
    EXPECT_EQ(alpha->FillRect(0x0000FF, 255, &outside, nullptr, 0), S_OK);
    EXPECT_EQ(Pixels(alpha)[3], 0xFF00FF00u);
    const RECT part{1, 0, 2, 1}, clip{0, 0, 2, 2};
    // part is the single pixel (1, 0), which is index 1 in the pixel list.
    alpha->FillRect(0x0000FF, 255, &part, &clip, 0);
    EXPECT_EQ(Pixels(alpha), (std::vector<uint32_t>{0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00}));
}

// Opaque fills of every width up to a few blocks of four, from every start within a block:
// the rectangle is filled whole and nothing beside it.
TEST_F(Fill, OpaqueFillsCoverTheirRectangleExactly) {
    for (const bool hasAlpha : {false, true})
        for (int left = 0; left < 4; ++left)
            for (int width = 0; width <= 11; ++width) {
                ref_ptr<IGBg> bg = MakeBg(16, 3, hasAlpha, {0x01020304});
                const RECT r{left, 1, left + width, 2};
                bg->FillRect(0xA0B0C0, 255, &r, nullptr, 0);
                const uint32_t filled = hasAlpha ? 0xFFA0B0C0u : 0x00A0B0C0u;
                std::vector<uint32_t> expected(48, 0x01020304u);
                // Row 1 of the 16-wide picture starts at index 16; width 0 expects no change, and
                // the widest case ends at x 14, inside the row.
                std::fill_n(expected.begin() + 16 + left, width, filled);
                EXPECT_EQ(Pixels(bg), expected) << "alpha " << hasAlpha << ", left " << left << ", width " << width;
            }
}

TEST_F(Fill, FillAlphaThroughAMask) {
    ref_ptr<IGBg> mask = MakeBg(2, 1, true, {0xFF000000, 0x00000000});
    ref_ptr<IGBg> dst = MakeBg(2, 1, false, {0x55102030});
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 0, 0, 0xA0B0C0, 255, nullptr, nullptr, nullptr), S_OK);
    // Mask alpha 0xFF gives the full fill colour with alpha byte 0; mask alpha 0 leaves the pixel
    // as it was.
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x00A0B0C0, 0x00102030}));

    ref_ptr<IGBg> flat = MakeBg(2, 2, false);
    ref_ptr<IGBg> big = MakeBg(3, 3, false);
    EXPECT_EQ(big->FillAlpha(flat.Get(), 1, 1, 0x010203, 255, nullptr, nullptr, nullptr), S_OK);
    // A mask without alpha fills its whole 2 x 2 size at (1, 1), which is indexes 4, 5, 7 and 8 of
    // the 3 x 3 picture.
    EXPECT_EQ(Pixels(big), (std::vector<uint32_t>{0, 0, 0, 0, 0x010203, 0x010203, 0, 0x010203, 0x010203}));

    flat->SetColorKey(0);
    // Once the mask has a colour key, FillAlpha fails and writes nothing.
    EXPECT_EQ(big->FillAlpha(flat.Get(), 0, 0, 0xFFFFFF, 255, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(Pixels(big)[0], 0u);
}

TEST_F(Fill, Blur) {
    ref_ptr<IGBg> bg = MakeBg(3, 3, false, {0, 0, 0, 0, 0x00090909, 0, 0, 0, 0});
    const std::vector<uint32_t> before = Pixels(bg);
    EXPECT_EQ(bg->Blur(0, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(Pixels(bg), before);
    EXPECT_EQ(bg->Blur(1, 1, 1, 1, nullptr), S_OK);
    // The centre averages nine pixels, a corner four.
    EXPECT_EQ(Pixels(bg)[4], 0x00010101u);
    EXPECT_EQ(Pixels(bg)[0], 0x00020202u);
}

TEST_F(Fill, ExtremeArgumentsDrawNothingAndStayInRange) {
    constexpr int lo = INT32_MIN, hi = INT32_MAX;
    ref_ptr<IGBg> bg = MakeBg(7, 5, true);
    // Each pixel gets a distinct opaque value; the largest, 34 * 0x010305 = 0x2266AA, still fits
    // in 24 bits, so any stray write would show.
    for (size_t i = 0; i < 35; ++i) bg->GetBits()[i] = 0xFF000000u | uint32_t(i * 0x010305u);
    const std::vector<uint32_t> before = Pixels(bg);

    // Blur kernels of 2^24 pixels or more, however large, change nothing.
    for (int v : {lo, hi})
        for (int w : {lo, hi}) EXPECT_EQ(bg->Blur(v, w, v, w, nullptr), S_OK);
    EXPECT_EQ(bg->Blur(hi, hi, hi, hi, nullptr), S_OK);
    // The left edge is INT32_MAX and the right edge is -2, so the rectangle is inverted.
    const RECT inverted{hi, 0, -2, 5};
    EXPECT_EQ(bg->Blur(1, 1, 1, 1, &inverted), S_OK);

    // A mask without alpha fills its size at x, y: far edges past the range fill nothing here.
    ref_ptr<IGBg> flat = MakeBg(2, 2, false);
    const SIZE huge{hi, hi}, negative{lo, lo};
    // The far edge at x + cx lies past the int range for both the huge and the negative size.
    EXPECT_EQ(bg->FillAlpha(flat.Get(), hi, hi, 0xFFFFFF, 255, nullptr, &huge, nullptr), S_OK);
    EXPECT_EQ(bg->FillAlpha(flat.Get(), lo, lo, 0xFFFFFF, 255, nullptr, &negative, nullptr), S_OK);

    // Quads and parallelograms with corners at the ends of the range are not drawn.
    ref_ptr<IGBg> src = MakeBg(3, 3, false, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const POINT far[4] = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    const POINT s[4] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
    EXPECT_EQ(bg->QuadBlt(src.Get(), s, far, 255, nullptr, false, 0), S_OK);
    EXPECT_EQ(bg->QuadBlt(src.Get(), far, s, 255, nullptr, false, 0), S_OK);
    EXPECT_EQ(bg->FillQuad(far, 0xFFFFFF, 255, nullptr, 0), S_OK);
    // Two of the three corners coincide, so the parallelogram has no area.
    const POINT plg[3] = {{lo, 0}, {hi, hi}, {hi, hi}};
    EXPECT_EQ(bg->PlgBlt(src.Get(), nullptr, plg, 255, nullptr, 0), S_OK);
    const POINT plg2[3] = {{hi, hi}, {lo, lo}, {lo, lo}};
    EXPECT_EQ(bg->PlgBlt(src.Get(), nullptr, plg2, 255, nullptr, 0), S_OK);

    // Stretching from a source rectangle far outside the source.
    const RECT outside{lo, lo, lo + 3, lo + 3};
    const SIZE twice{6, 6};
    // The source rectangle lies far outside the 3 x 3 source, both when stretched to 6 x 6 and
    // when drawn at INT32_MIN.
    EXPECT_EQ(bg->Blt(src.Get(), 0, 0, 255, &outside, &twice, nullptr, 0), S_OK);
    const RECT outside2{hi - 3, hi - 3, hi, hi};
    EXPECT_EQ(bg->Blt(src.Get(), lo, lo, 255, &outside2, nullptr, nullptr, 0), S_OK);
    // None of the calls above may change any pixel.
    EXPECT_EQ(Pixels(bg), before);
}

}  // namespace

