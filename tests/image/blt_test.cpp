/*
 * Checks IGBg::Blt: one-pixel formulas per mode and opacity, a null source, stretch stepping,
 * clipping, scratch-row reuse, overlay tinting, smooth scaling, and a random comparison with a
 * plain reference model. RefPixel gives one pixel's result from the destination and source alpha
 * flags, mode and opacity, and RefBlt maps each destination pixel to a source column and row with
 * the same error stepping as the engine before masking by the clip.
 * NearestKernelsMatchTheReferenceModel runs identical random inputs through Blt and RefBlt and
 * compares whole pictures.
 */
#include <algorithm>
#include <climits>
#include <optional>
#include <random>

#include "image_fixture.h"

namespace {

using Blt = ImageTest;

// One row of the formula table: both pictures are 1 x 1, and expected is the single destination
// pixel after the blit.
struct Case {
    const char* name;
    bool dstAlpha;
    uint32_t dst;
    bool srcAlpha;
    uint32_t src;
    int opacity;
    int mode;
    uint32_t expected;
};

// One source pixel blitted 1:1 onto one destination pixel.
TEST_F(Blt, PixelFormulas) {
    // The F labels follow RefPixel's branches; for example F2 with op 128 gives 0 + 2 * floor(255
    // * 128 / 512) = 2 * 63 = 126, that is 0x7E in all four bytes.
    const Case cases[] = {
        {"opaque source into alpha picture", true, 0x40102030, false, 0x00A0B0C0, 255, 0, 0xFFA0B0C0},
        {"half coverage over transparent", true, 0x00000000, true, 0x80A0B0C0, 255, 0, 0x80A0B0C0},
        {"zero coverage leaves the pixel", true, 0x40102030, true, 0x00A0B0C0, 255, 0, 0x40102030},
        {"mode 1 into alpha draws as mode 0", true, 0x00000000, true, 0x80A0B0C0, 255, 1, 0x80A0B0C0},
        {"F1 mixes by coverage", true, 0xFF000000, false, 0x00FFFFFF, 128, 0, 0xFF808080},
        {"F3 copies the whole word", false, 0x11223344, false, 0x55667788, 255, 0, 0x55667788},
        {"F2 lerp 128 of 255 over 0", false, 0x00000000, false, 0xFFFFFFFF, 128, 0, 0x7E7E7E7E},
        {"F2 lerp downward clamps", false, 0xFFFFFFFF, false, 0x00000000, 254, 0, 0x01010101},
        {"F4 opaque source drops alpha", false, 0x00102030, true, 0xFFA0B0C0, 255, 0, 0x00A0B0C0},
        {"F4 transparent source keeps", false, 0x77102030, true, 0x00A0B0C0, 255, 0, 0x77102030},
        {"F4 half", false, 0x00000000, true, 0x80FF0000, 255, 0, 0x007F0000},
        {"F5 with opacity", false, 0x00000000, true, 0xFFFF0000, 128, 0, 0x007F0000},
        {"F6 adding black darkens by one", false, 0x00646464, false, 0x00000000, 255, 1, 0x00636363},
        {"F6 saturates", false, 0x00C8C8C8, false, 0x00FFFFFF, 255, 1, 0x00FFFFFF},
        {"F6 transparent source leaves", false, 0x33646464, true, 0x00FFFFFF, 255, 1, 0x33646464},
        {"F6 with source alpha", false, 0x00000000, true, 0x80FFFFFF, 255, 1, 0x007E7E7E},
        {"unknown mode draws nothing", false, 0x00646464, false, 0x00FFFFFF, 255, 5, 0x00646464},
        {"opacity 0 draws nothing", false, 0x00646464, false, 0x00FFFFFF, 256, 0, 0x00646464},
    };
    for (const Case& c : cases) {
        // Names the failing case in the failure output.
        SCOPED_TRACE(c.name);
        ref_ptr<IGBg> dst = MakeBg(1, 1, c.dstAlpha, {c.dst});
        ref_ptr<IGBg> src = MakeBg(1, 1, c.srcAlpha, {c.src});
        // No source rect, size or clip: a 1:1 blit at the origin.
        EXPECT_EQ(dst->Blt(src.Get(), 0, 0, c.opacity, nullptr, nullptr, nullptr, c.mode), S_OK);
        EXPECT_EQ(Pixels(dst)[0], c.expected);
    }
}

TEST_F(Blt, MissingSourceFailsInsteadOfEnding) {
    ref_ptr<IGBg> dst = MakeBg(1, 1, false, {5});
    // A null source fails and leaves the destination pixel as it was.
    EXPECT_EQ(dst->Blt(nullptr, 0, 0, 255, nullptr, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(Pixels(dst)[0], 5u);
}

TEST_F(Blt, StretchRulesDependOnDestinationAlpha) {
    ref_ptr<IGBg> src = MakeBg(2, 1, false, {0xA, 0xB});
    const SIZE four{4, 1};
    ref_ptr<IGBg> plain = MakeBg(4, 1, false);
    // Without alpha the column advances after sampling: 2 to 4 gives step 0, remainder 2, error
    // from -5 to -3, -1, then 1, which moves on only at the fourth pixel: A, A, A, B.
    plain->Blt(src.Get(), 0, 0, 255, nullptr, &four, nullptr, 0);
    EXPECT_EQ(Pixels(plain), (std::vector<uint32_t>{0xA, 0xA, 0xA, 0xB}));
    ref_ptr<IGBg> alpha = MakeBg(4, 1, true);
    // With alpha the error is added before sampling, so the move comes at the third pixel: A, A,
    // B, B, and the opaque source comes out with alpha 0xFF.
    alpha->Blt(src.Get(), 0, 0, 255, nullptr, &four, nullptr, 0);
    EXPECT_EQ(Pixels(alpha), (std::vector<uint32_t>{0xFF00000A, 0xFF00000A, 0xFF00000B, 0xFF00000B}));
}

TEST_F(Blt, ClippedStretchMatchesTheUnclippedColumns) {
    ref_ptr<IGBg> src = MakeBg(3, 1, false, {1, 2, 3});
    const SIZE size{11, 1};
    for (bool alpha : {false, true}) {
        ref_ptr<IGBg> whole = MakeBg(12, 1, alpha);
        whole->Blt(src.Get(), 1, 0, 255, nullptr, &size, nullptr, 0);
        // Each clip starts 1 + t pixels in; the columns drawn must match the unclipped stretch,
        // not a stretch restarted at the clip edge.
        for (int t = 1; t < 11; ++t) {
            ref_ptr<IGBg> cut = MakeBg(12, 1, alpha);
            const RECT clip{1 + t, 0, 12, 1};
            cut->Blt(src.Get(), 1, 0, 255, nullptr, &size, &clip, 0);
            std::vector<uint32_t> expected = Pixels(whole);
            // Both branches fill with 0, matching the zeroed pixels MakeBg gives here.
            std::fill(expected.begin(), expected.begin() + 1 + t, alpha ? 0u : 0u);
            EXPECT_TRUE(SamePicture(cut, expected)) << "t=" << t << " alpha=" << alpha;
        }
    }
}

// Scaled blits share their scratch rows: one after a larger one, of another picture and
// partly outside its source, draws the same as before it.
TEST_F(Blt, ScaledBlitAfterALargerOneDrawsTheSame) {
    ref_ptr<IGBg> small = MakeBg(3, 2, true, {0xFF102030, 0x80405060, 0xFF708090, 0x40A0B0C0, 0xFFD0E0F0, 0x20FFFFFF});
    ref_ptr<IGBg> large = MakeBg(8, 8, true, {0xFFFF0000});
    // The source rect starts one column left of the small picture.
    const RECT part{-1, 0, 3, 2};
    const SIZE grown{7, 5}, big{60, 50};
    auto drawSmall = [&] {
        ref_ptr<IGBg> dst = MakeBg(9, 6, false, {0x00112233});
        dst->Blt(small.Get(), 1, 1, 200, &part, &grown, nullptr, 0);
        return Pixels(dst);
    };
    const std::vector<uint32_t> before = drawSmall();
    ref_ptr<IGBg> wide = MakeBg(64, 64, false);
    // A 60 x 50 stretch, larger than the small one, between the two identical draws.
    wide->Blt(large.Get(), 0, 0, 255, nullptr, &big, nullptr, 0);
    EXPECT_EQ(drawSmall(), before);
}

TEST_F(Blt, RectanglesReachingOutsideStayInside) {
    ref_ptr<IGBg> src = MakeBg(4, 4, false, {0x01});
    // Modes 0, 1, 2 and 14, each with source rects, sizes and clips reaching far past both
    // pictures.
    for (int mode : {0, 1, 2, 14}) {
        ref_ptr<IGBg> dst = MakeBg(4, 4, false);
        const RECT bigSource{-8, -8, 12, 12};
        const RECT bigClip{-100, -100, 100, 100};
        const SIZE size{30, 30};
        dst->Blt(src.Get(), -3, -3, 255, &bigSource, nullptr, &bigClip, mode);
        dst->Blt(src.Get(), -3, -3, 255, &bigSource, &size, &bigClip, mode);
        dst->Blt(src.Get(), 2, 2, 200, nullptr, &size, &bigClip, mode);
        // The source is 0x01 everywhere; the loop only checks that colour stays at or below
        // 0x010101.
        for (uint32_t p : Pixels(dst)) EXPECT_LE(p & 0xFFFFFF, 0x010101u) << "mode " << mode;
    }
}

TEST_F(Blt, OverlayTintsThroughTheRasterLibrary) {
    // Red over grey 64 with the destination's alpha kept: d < 128 gives the
    // target s * d >> 7, mixed with weight 2 * floor(sA / 2).
    ref_ptr<IGBg> dst = MakeBg(2, 2, true, {0xFF404040});
    ref_ptr<IGBg> tint = MakeBg(2, 2, true, {0xFFFF0000});
    EXPECT_EQ(dst->Blt(tint.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_OVERLAY), S_OK);
    // Red's green and blue are 0, so s * d >> 7 is 0 there and those channels end at 0.
    for (uint32_t p : Pixels(dst)) EXPECT_EQ(p, 0xFF7E0000u);
    // A one-colour picture of another size still tints every pixel.
    ref_ptr<IGBg> big = MakeBg(5, 3, true, {0xFF404040});
    // The 2 x 2 tint is smaller than the 5 x 3 picture, yet every pixel changes.
    big->Blt(tint.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_OVERLAY);
    for (uint32_t p : Pixels(big)) EXPECT_EQ(p, 0xFF7E0000u);
}

TEST_F(Blt, SmoothSizeEqualToSourceIsMode0) {
    ref_ptr<IGBg> src = MakeBg(2, 2, true, {0x80FF0000, 0xFF00FF00, 0x00000000, 0x40102030});
    ref_ptr<IGBg> a = MakeBg(3, 3, false, {0x00203040});
    ref_ptr<IGBg> b = MakeBg(3, 3, false, {0x00203040});
    const SIZE same{2, 2};
    // Smooth scaling at the source's own size must give exactly the normal 1:1 blit.
    a->Blt(src.Get(), 1, 1, 200, nullptr, &same, nullptr, GEAR_BLT_SMOOTH);
    b->Blt(src.Get(), 1, 1, 200, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    EXPECT_TRUE(SamePicture(a, Pixels(b)));
}

TEST_F(Blt, SmoothInterpolation) {
    // Half-way columns: fx = 128 between 0 and 255 gives 126.
    ref_ptr<IGBg> src = MakeBg(2, 1, false, {0x00000000, 0x00FFFFFF});
    ref_ptr<IGBg> dst = MakeBg(4, 1, false);
    const SIZE four{4, 1};
    // 2 columns onto 4 is a source step of 0.5.
    dst->Blt(src.Get(), 0, 0, 255, nullptr, &four, nullptr, GEAR_BLT_SMOOTH);
    // step 0.5: the remainder is added before the first sample.
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x007E7E7E, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}));

    // A single source row: both interpolation rows are that row.
    ref_ptr<IGBg> row = MakeBg(1, 1, false, {0x11223344});
    ref_ptr<IGBg> tall = MakeBg(1, 3, false);
    const SIZE three{1, 3};
    tall->Blt(row.Get(), 0, 0, 255, nullptr, &three, nullptr, GEAR_BLT_SMOOTH);
    // Each of the three rows equals the one source pixel.
    for (uint32_t p : Pixels(tall)) EXPECT_EQ(p, 0x11223344u);

    // Sources with alpha leave alpha 0.
    ref_ptr<IGBg> alpha = MakeBg(2, 2, true, {0xFFFFFFFF});
    ref_ptr<IGBg> out = MakeBg(4, 4, false, {0x55000000});
    const SIZE big{4, 4};
    out->Blt(alpha.Get(), 0, 0, 255, nullptr, &big, nullptr, GEAR_BLT_SMOOTH);
    // The destination started with alpha 0x55; smooth blits from an alpha source write alpha 0 at
    // opacity 255 and at 100.
    for (uint32_t p : Pixels(out)) EXPECT_EQ(p >> 24, 0u);
    out->Blt(alpha.Get(), 0, 0, 100, nullptr, &big, nullptr, GEAR_BLT_SMOOTH);
    for (uint32_t p : Pixels(out)) EXPECT_EQ(p >> 24, 0u);
}

TEST_F(Blt, SmoothNegativeSizeMirrors) {
    ref_ptr<IGBg> src = MakeBg(4, 1, false, {1, 2, 3, 4});
    ref_ptr<IGBg> fwd = MakeBg(8, 1, false), rev = MakeBg(8, 1, false);
    const SIZE f{8, 1}, r{-8, 1};
    fwd->Blt(src.Get(), 0, 0, 255, nullptr, &f, nullptr, GEAR_BLT_SMOOTH);
    // A width of -8 with x at 8 draws the 8 pixels leftwards from there.
    rev->Blt(src.Get(), 8, 0, 255, nullptr, &r, nullptr, GEAR_BLT_SMOOTH);
    // Mirrored rows read the columns right to left.
    EXPECT_EQ(Pixels(rev).front() & 0xFF, 4u);
    EXPECT_EQ(Pixels(rev).back() & 0xFF, 1u);
    EXPECT_EQ(Pixels(fwd).front() & 0xFF, 1u);
}

TEST_F(Blt, SmoothFromFarOutsideDrawsNothing) {
    // Very wide and tall sources squeezed into one pixel at the ends of int: the start
    // positions lie past 64 bits of fixed point.
    ref_ptr<IGBg> wide = MakeBg(70000, 1, false, {0x00FFFFFF});
    ref_ptr<IGBg> tall = MakeBg(1, 70000, false, {0x00FFFFFF});
    ref_ptr<IGBg> dst = MakeBg(4, 4, false, {0x00102030});
    const SIZE one{1, 1}, mirrored{-1, -1};
    for (const SIZE* size : {&one, &mirrored}) {
        // Positions at INT_MIN and INT_MAX, each with size 1 x 1 and -1 x -1.
        dst->Blt(wide.Get(), INT_MIN, 0, 255, nullptr, size, nullptr, GEAR_BLT_SMOOTH);
        dst->Blt(tall.Get(), 0, INT_MIN, 255, nullptr, size, nullptr, GEAR_BLT_SMOOTH);
        dst->Blt(wide.Get(), INT_MAX, 0, 255, nullptr, size, nullptr, GEAR_BLT_SMOOTH);
    }
    // No pixel may change.
    for (uint32_t p : Pixels(dst)) EXPECT_EQ(p, 0x00102030u);
}

// ---- reference model: the rules written out plainly, pixel by pixel.

struct Pic {
    // A picture as a plain pixel vector, for the reference model.
    int w, h;
    bool alpha;
    std::vector<uint32_t> px;
};

// Byte i of a pixel counted from the low end; byte 3 is alpha.
uint32_t C(uint32_t p, int i) { return (p >> (8 * i)) & 255; }

// With an alpha destination, mode is ignored: coverage k comes from opacity and source alpha, the
// old alpha shrinks to da = d_alpha * (255 - k) / 255, the new alpha is A = k + da, and colours
// mix with weights 255 * k / A and 255 * da / A; A of 0 leaves d as it was.
uint32_t RefPixel(bool dA, bool sAlpha, int mode, uint32_t op, uint32_t d, uint32_t s) {
    uint32_t out = 0;
    const uint32_t sa = s >> 24;
    if (dA) {
        uint32_t k = sAlpha ? (op == 255 ? sa : sa * op / 255) : op;
        uint32_t da = (d >> 24) * (255 - k) / 255;
        uint32_t A = k + da;
        if (A == 0) return d;
        uint32_t ws = 255 * k / A, wd = 255 * da / A;
        for (int i = 0; i < 3; ++i) out |= (C(s, i) * ws / 255 + C(d, i) * wd / 255) << (8 * i);
        return out | A << 24;
    }
    // Scales source alpha by opacity over 256, except that full alpha gives op itself; e.g. alpha
    // 128 at op 255 gives 127.
    auto S = [&](uint32_t a) { return a < 255 ? a * op / 256 : op; };
    // Mode 1 adds: the destination is scaled by 255 >> 8, losing one step (100 becomes 99), then
    // the scaled source is added and clamped at 255.
    if (mode == 1) {
        if (sAlpha && sa == 0) return d;
        uint32_t f = sAlpha ? S(sa) : op;
        for (int i = 0; i < 3; ++i) out |= std::min(255u, (C(s, i) * f >> 8) + (C(d, i) * 255 >> 8)) << (8 * i);
        return out;
    }
    if (!sAlpha && op == 255) return s;
    // Opaque source below full opacity moves each of the four bytes toward the source in steps of
    // two: floor of difference * op / 512, doubled, then clamped.
    if (!sAlpha) {
        for (int i = 0; i < 4; ++i) {
            int v = int(C(d, i)) + 2 * int(std::floor((int(C(s, i)) - int(C(d, i))) * int(op) / 512.0));
            out |= uint32_t(std::clamp(v, 0, 255)) << (8 * i);
        }
        return out;
    }
    // Alpha source at full opacity: alpha 0 keeps d, alpha 255 copies the colour with alpha 0,
    // otherwise it weights by sa and 256 - sa with >> 8.
    if (sa == 0) return d;
    if (op == 255) {
        if (sa == 255) return s & 0xFFFFFF;
        for (int i = 0; i < 3; ++i) out |= ((C(s, i) * sa >> 8) + (C(d, i) * (256 - sa) >> 8)) << (8 * i);
        return out;
    }
    // Below full opacity the scaled alpha S(sa) replaces sa, and each channel is clamped at 255.
    for (int i = 0; i < 3; ++i)
        out |= std::min(255u, (C(s, i) * S(sa) >> 8) + (C(d, i) * (255 - S(sa)) >> 8)) << (8 * i);
    return out;
}

// Opacity 0 draws nothing, and a destination without alpha draws nothing for modes other than 0
// and 1, as with mode 7 below.
void RefBlt(Pic& dst, const Pic& src, int x, int y, uint32_t op, RECT sr, std::optional<SIZE> size, RECT clip,
            int mode) {
    if (op == 0 || (!dst.alpha && mode != 0 && mode != 1)) return;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // Alpha destinations add the error before sampling, others after, the split that
    // StretchRulesDependOnDestinationAlpha shows.
    const bool stepFirst = dst.alpha;
    std::vector<int> cols, rows;
    int dl = x, dt = y;
    if (!size || (size->cx == sw && size->cy == sh)) {
        for (int i = 0; i < sw; ++i) cols.push_back(sr.left + i);
        for (int j = 0; j < sh; ++j) rows.push_back(sr.top + j);
    } else {
        // Unclipped stepping over the whole destination; the clip only masks.
        auto axis = [&](int s0, int sn, int dn, std::vector<int>& out) {
            // pos starts at the rect edge; step is the whole part of source over destination and
            // rem the remainder, carried in err from -dn - 1.
            int pos = s0, err = -dn - 1, step = sn / dn, rem = sn % dn;
            for (int i = 0; i < dn; ++i) {
                if (stepFirst) {
                    err += rem;
                    if (err >= 0) ++pos, err -= dn;
                }
                out.push_back(pos);
                pos += step;
                if (!stepFirst) {
                    err += rem;
                    if (err >= 0) ++pos, err -= dn;
                }
            }
        };
        // A size with zero or negative width or height draws nothing in the model.
        if (size->cx <= 0 || size->cy <= 0) return;
        axis(sr.left, sw, size->cx, cols);
        axis(sr.top, sh, size->cy, rows);
    }
    // The clip only masks: rows and columns outside it still use up their mapped positions, so
    // clipped blits keep the unclipped stepping.
    for (size_t j = 0; j < rows.size(); ++j) {
        const int dy = dt + int(j);
        if (dy < clip.top || dy >= clip.bottom) continue;
        for (size_t i = 0; i < cols.size(); ++i) {
            const int dx = dl + int(i);
            if (dx < clip.left || dx >= clip.right) continue;
            uint32_t& d = dst.px[size_t(dy * dst.w + dx)];
            d = RefPixel(dst.alpha, src.alpha, mode, op, d, src.px[size_t(rows[j] * src.w + cols[i])]);
        }
    }
}

TEST_F(Blt, NearestKernelsMatchTheReferenceModel) {
    std::mt19937 rng(12345);
    // The fixed seed makes a failing iteration repeat.
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto pixel = [&]() {
        const uint32_t alphas[] = {0, 1, 127, 128, 254, 255};
        uint32_t a = rnd(0, 2) ? alphas[rnd(0, 5)] : uint32_t(rnd(0, 255));
        return a << 24 | uint32_t(rnd(0, 0xFFFFFF));
    };
    for (int iter = 0; iter < 3000; ++iter) {
        // Sizes from 1 to 9 with random alpha flags on each side.
        Pic d{rnd(1, 9), rnd(1, 9), rnd(0, 1) == 1, {}};
        Pic s{rnd(1, 9), rnd(1, 9), rnd(0, 1) == 1, {}};
        for (int i = 0; i < d.w * d.h; ++i) d.px.push_back(pixel());
        for (int i = 0; i < s.w * s.h; ++i) s.px.push_back(pixel());
        // The source rect is never empty and stays inside the source; the clip may be empty, since
        // its right may equal its left.
        RECT sr{rnd(0, s.w - 1), rnd(0, s.h - 1), 0, 0};
        sr.right = rnd(sr.left + 1, s.w);
        sr.bottom = rnd(sr.top + 1, s.h);
        RECT clip{rnd(0, d.w - 1), rnd(0, d.h - 1), 0, 0};
        clip.right = rnd(clip.left, d.w);
        clip.bottom = rnd(clip.top, d.h);
        std::optional<SIZE> size;
        // Two times in three a size from 1 to 14 in each direction is given.
        if (rnd(0, 2)) size = SIZE{rnd(1, 14), rnd(1, 14)};
        const int x = rnd(-6, 10), y = rnd(-6, 10);
        const int opChoices[] = {0, 1, 128, 254, 255};
        const uint32_t op = rnd(0, 1) ? uint32_t(opChoices[rnd(0, 4)]) : uint32_t(rnd(0, 255));
        // One case in six uses the unknown mode 7; the rest split between modes 0 and 1.
        const int mode = rnd(0, 5) == 0 ? 7 : rnd(0, 1);

        ref_ptr<IGBg> dst = MakeBg(d.w, d.h, d.alpha);
        ref_ptr<IGBg> src = MakeBg(s.w, s.h, s.alpha);
        std::copy(d.px.begin(), d.px.end(), dst->GetBits());
        std::copy(s.px.begin(), s.px.end(), src->GetBits());
        // A quarter of the calls pass no clip, for which the model clips to the whole destination.
        const RECT* clipArg = rnd(0, 3) ? &clip : nullptr;
        if (!clipArg) clip = RECT{0, 0, d.w, d.h};
        ASSERT_EQ(dst->Blt(src.Get(), x, y, int(op), &sr, size ? &*size : nullptr, clipArg, mode), S_OK);
        RefBlt(d, s, x, y, op, sr, size, clip, mode);
        // Every input is printed, so one failing iteration can be rebuilt by hand.
        ASSERT_TRUE(SamePicture(dst, d.px)) << "iteration " << iter << " dst " << d.w << "x" << d.h << " src " << s.w << "x" << s.h << " sr " << sr.left << "," << sr.top << "," << sr.right << "," << sr.bottom << " size " << (size ? size->cx : -1) << "x" << (size ? size->cy : -1) << " at " << x << "," << y << " clip " << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom << " op " << op << " mode " << mode << " alpha " << d.alpha << s.alpha;
    }
}

}  // namespace
