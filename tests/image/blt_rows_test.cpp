// The SIMD row blends against the scalar pixel formulas they replace, over
// every width, alignment and tail, and the fast quad path against the
// pixels it samples.
#include <functional>
#include <random>

#include "engine/image/bg_kernels.h"
#include "image_fixture.h"

namespace {

using namespace gear_bg;

using RowFn = std::function<void(uint32_t*, const uint32_t*, int32_t)>;
using PxFn = std::function<uint32_t(uint32_t, uint32_t)>;

// Pairs a whole-row kernel with a scalar model of one pixel; the tests apply px to each pixel and
// expect row to give the same result over the run.
struct Kernel {
    const char* name;
    RowFn row;
    PxFn px;
};

// The scalar models, with the factor tables as the kernels once used them.
std::vector<Kernel> Kernels(uint32_t op) {
    // Entries 0 to 2 must stay source over, opacity over and add with alpha, because the loop at
    // the end wraps k[0] to k[2].
    std::vector<Kernel> k;
    k.push_back({"source over", RowSourceOver, SourceOver});
    k.push_back({"opacity over", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowOpacityOver(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) {
                     // op * 0x010101 puts op in each of the three colour bytes, e.g. 128 gives
                     // 0x808080; a source alpha of 0 leaves d untouched.
                     FactorTables& f = OpacityFactors();
                     f.Prepare((255 - op) * 0x010101u, op * 0x010101u);
                     return Alpha(s) == 0 ? d : FactorPixel(d, s, f.s[Alpha(s)], f.d[Alpha(s)]);
                 }});
    k.push_back({"add with alpha", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowAddAlpha(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) {
                     FactorTables& f = AddFactors();
                     // The destination factor is the full 0xFFFFFF, so only the source is scaled,
                     // by its alpha through the table.
                     f.Prepare(0xFFFFFFu, op * 0x010101u);
                     return Alpha(s) == 0 ? d : FactorPixel(d, s, f.s[Alpha(s)], 0xFFFFFFu);
                 }});
    k.push_back({"add", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowAdd(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) { return FactorPixel(d, s, op * 0x010101u, 0xFFFFFFu); }});
    k.push_back({"lerp", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowLerp(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) { return Lerp2Pixel(d, s, op); }});
    k.push_back({"straight over", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowStraightOver(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) { return Over(d, s, op == 255 ? Alpha(s) : T1(op, Alpha(s))); }});
    k.push_back({"opaque over", [op](uint32_t* d, const uint32_t* s, int32_t n) { RowOpaqueOver(d, s, n, op); },
                 [op](uint32_t d, uint32_t s) { return Over(d, s, op); }});
    // The narrower forms too, where the processor would take a wider one.
    for (int level : {1, 2}) {
        k.push_back({level == 1 ? "straight over, SSE2" : "straight over, AVX2",
                     [op, level](uint32_t* d, const uint32_t* s, int32_t n) {
                         // The vector level is capped for this call only and set back to
                         // kWidestVectorLevel afterwards, so kernels run later in the list still
                         // take the widest path.
                         SetVectorLimit(level);
                         RowStraightOver(d, s, n, op);
                         SetVectorLimit(kWidestVectorLevel);
                     },
                     [op](uint32_t d, uint32_t s) { return Over(d, s, op == 255 ? Alpha(s) : T1(op, Alpha(s))); }});
        k.push_back({level == 1 ? "opaque over, SSE2" : "opaque over, AVX2",
                     [op, level](uint32_t* d, const uint32_t* s, int32_t n) {
                         SetVectorLimit(level);
                         RowOpaqueOver(d, s, n, op);
                         SetVectorLimit(kWidestVectorLevel);
                     },
                     [op](uint32_t d, uint32_t s) { return Over(d, s, op); }});
    }
    // Four pixels at a time where eight would be taken.
    auto sse2 = [](RowFn row) {
        return [row](uint32_t* d, const uint32_t* s, int32_t n) {
            SetVectorLimit(1);
            row(d, s, n);
            SetVectorLimit(kWidestVectorLevel);
        };
    };
    // Reuses the rows and models of entries 0 to 2 under SSE2 names.
    for (size_t i = 0; i < 3; ++i) {
        static const char* const names[] = {"source over, SSE2", "opacity over, SSE2", "add with alpha, SSE2"};
        k.push_back({names[i], sse2(k[i].row), k[i].px});
    }
    // Takes no op: the model lerps by the source's own alpha.
    k.push_back({"lerp by alpha", RowLerpAlpha, [](uint32_t d, uint32_t s) { return Lerp2Pixel(d, s, Alpha(s)); }});
    return k;
}

class BltRows : public ImageTest {};

// Random rows of every width up to 37 at every start offset; rows with runs
// of transparent and opaque pixels reach the kernels' block shortcuts.
TEST_F(BltRows, MatchTheScalarFormulasOnRandomRows) {
    // A fixed seed makes a failing width, offset and op repeat from run to run.
    std::mt19937 rng(2024);
    auto rnd = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    // Alphas at the ends of the range and around half, where rounding differs most.
    const uint32_t alphas[] = {0, 1, 2, 127, 128, 129, 254, 255};
    for (uint32_t op : {1u, 2u, 127u, 128u, 200u, 254u, 255u}) {
        for (const Kernel& k : Kernels(op)) {
            for (int32_t n = 0; n <= 37; ++n) {
                for (int32_t off = 0; off < 4; ++off) {
                    // Rows get off pixels in front and 8 after; want starts as a copy of d, so any
                    // write outside [off, off + n) also fails the comparison.
                    std::vector<uint32_t> s(size_t(n + off + 8)), d(s.size());
                    // About a third of rows are all transparent, a third all opaque and a third
                    // mixed; 999 stands for mixed and is never used as an alpha.
                    const uint32_t runAlpha = rnd(0, 2) == 0 ? 0u : (rnd(0, 1) ? 255u : 999u);
                    for (size_t i = 0; i < s.size(); ++i) {
                        uint32_t a = rnd(0, 1) ? alphas[rnd(0, 7)] : rnd(0, 255);
                        if (runAlpha != 999u) a = runAlpha;
                        s[i] = a << 24 | rnd(0, 0xFFFFFF);
                        // Three times in four the destination is random; otherwise it is all zeros
                        // or all ones.
                        d[i] = rnd(0, 3) ? rnd(0, 0xFFFFFFFF) : (rnd(0, 1) ? 0u : 0xFFFFFFFFu);
                    }
                    std::vector<uint32_t> want = d;
                    // want is computed from d before the row call modifies it.
                    for (int32_t i = 0; i < n; ++i) want[size_t(off + i)] = k.px(d[size_t(off + i)], s[size_t(off + i)]);
                    k.row(d.data() + off, s.data() + off, n);
                    ASSERT_EQ(d, want) << k.name << " op " << op << " width " << n << " offset " << off;
                }
            }
        }
    }
}

// Every source alpha against every destination byte, for source bytes at
// and near the ends of the range.
TEST_F(BltRows, MatchTheScalarFormulasOverAllAlphaAndDestinationBytes) {
    // Source bytes at and near 0, 128 and 255.
    const uint32_t sourceBytes[] = {0, 1, 2, 63, 127, 128, 129, 200, 253, 254, 255};
    std::vector<uint32_t> s(256), d(256), want(256);
    for (uint32_t op : {1u, 128u, 254u, 255u}) {
        for (const Kernel& k : Kernels(op)) {
            for (uint32_t a = 0; a < 256; ++a) {
                for (uint32_t sb : sourceBytes) {
                    for (uint32_t i = 0; i < 256; ++i) {
                        // The source's three colour bytes take sb, 255 - sb and sb ^ 0x55, so they
                        // differ; across i the destination covers every byte value in each
                        // channel, with its alpha set to i * 7 & 255.
                        s[i] = a << 24 | sb << 16 | (255 - sb) << 8 | (sb ^ 0x55);
                        d[i] = (i * 7 & 255) << 24 | i << 16 | (255 - i) << 8 | (i ^ 0xA5);
                        want[i] = k.px(d[i], s[i]);
                    }
                    k.row(d.data(), s.data(), 256);
                    ASSERT_EQ(d, want) << k.name << " op " << op << " alpha " << a << " source byte " << sb;
                }
            }
        }
    }
}

// The quad blit's run of pixels inside the source is found from its ends;
// an index source copied through the same quad shows which pixel each
// destination pixel samples, and the blend of an alpha source must be the
// lerp of exactly that pixel, with every other pixel untouched.
TEST_F(BltRows, QuadLerpSamplesWhatTheCopySamples) {
    std::mt19937 rng(99);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iter = 0; iter < 400; ++iter) {
        // Pictures of up to 9 x 9 sources and 30 x 20 destinations, with quad corners up to 6 or 8
        // pixels outside them.
        const int sw = rnd(1, 9), sh = rnd(1, 9), dw = rnd(1, 30), dh = rnd(1, 20);
        POINT sp[4], dp[4];
        for (POINT& p : sp) p = POINT{rnd(-6, sw + 6), rnd(-6, sh + 6)};
        for (POINT& p : dp) p = POINT{rnd(-8, dw + 8), rnd(-8, dh + 8)};
        const bool full = rnd(0, 3) == 0;

        ref_ptr<IGBg> index = MakeBg(sw, sh, false);
        // Pixel i holds i + 1, so a map value of 0 means the quad left that destination pixel
        // alone.
        for (int i = 0; i < sw * sh; ++i) index->GetBits()[i] = uint32_t(i + 1);
        ref_ptr<IGBg> map = MakeBg(dw, dh, false);
        // Opacity 255 and no alpha on either side, so each covered map pixel takes the index of
        // the source pixel it sampled.
        ASSERT_EQ(map->QuadBlt(index.Get(), sp, dp, 255, nullptr, full, GEAR_BLT_NORMAL), S_OK);

        ref_ptr<IGBg> src = MakeBg(sw, sh, true);
        for (int i = 0; i < sw * sh; ++i)
            src->GetBits()[i] = uint32_t(rnd(0, 255)) << 24 | uint32_t(rnd(0, 0xFFFFFF));
        ref_ptr<IGBg> dst = MakeBg(dw, dh, false);
        // Every destination pixel is odd.
        for (int i = 0; i < dw * dh; ++i) dst->GetBits()[i] = uint32_t(rnd(0, 0x7FFFFFFF)) * 2 + 1;
        const std::vector<uint32_t> before = Pixels(dst);
        ASSERT_EQ(dst->QuadBlt(src.Get(), sp, dp, 255, nullptr, full, GEAR_BLT_NORMAL), S_OK);

        const std::vector<uint32_t> m = Pixels(map);
        std::vector<uint32_t> want(m.size());
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = m[i] == 0 ? before[i] : Lerp2Pixel(before[i], src->GetBits()[m[i] - 1], src->GetBits()[m[i] - 1] >> 24);
        ASSERT_TRUE(SamePicture(dst, want)) << "iteration " << iter;
    }
}

}  // namespace

namespace {

// SmoothSample must equal two lerps across by fx followed by one lerp down by fy.
TEST(SmoothSample, MatchesTheScalarLerpsAcrossThenDown) {
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t tl = random(), tr = random(), bl = random(), br = random();
        // Both weights span the full 0 to 255 range.
        const uint32_t fx = random() & 255u, fy = random() & 255u;
        const uint32_t want = gear_bg::Lerp2Pixel(gear_bg::Lerp2Pixel(tl, tr, fx), gear_bg::Lerp2Pixel(bl, br, fx), fy);
        ASSERT_EQ(gear_bg::SmoothSample(tl, tr, bl, br, fx, fy), want) << std::hex << tl << " " << tr << " " << bl
                                                                        << " " << br << " " << fx << " " << fy;
    }
    // The end weights 0, 1, 254 and 255, with fy as 255 - f, and fixed corner pixels.
    for (uint32_t f : {0u, 1u, 254u, 255u})
        EXPECT_EQ(gear_bg::SmoothSample(0xFF00FF00u, 0x00FF00FFu, 0x12345678u, 0xFEDCBA98u, f, 255u - f),
                  gear_bg::Lerp2Pixel(gear_bg::Lerp2Pixel(0xFF00FF00u, 0x00FF00FFu, f),
                                      gear_bg::Lerp2Pixel(0x12345678u, 0xFEDCBA98u, f), 255u - f));
}

}  // namespace
