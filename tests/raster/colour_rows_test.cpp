// MMX and SSE forms of the fill, colour, conversion, averaging, up-sampling
// and two-row mix rows against the portable rows or their models.
#include <gtest/gtest.h>

#include "engine/raster/colour_rows_packed.h"
#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_lookup.h"
#include "raster_test_util.h"

namespace {

// Zero, single pixels and runs ending just before, on or just past multiples of 4, 8, 16 and 32
// put both full groups of pixels and short leftovers through every form.
constexpr int kColourLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 77, 130};

// The rows are written at a small offset into this 64-byte-aligned buffer, which varies the start
// alignment. The whole buffer is then compared, so any write outside the row also shows up.
struct Block {
    alignas(64) uint32_t buf[256];
};

using Fill = void (*)(uint32_t*, int32_t, uint32_t);

}  // namespace

// The buffer is pre-filled with 0x11111111, so only pixels off to off+n-1 may hold the colour.
// With n = -1 no index satisfies both i >= off and i < off - 1, so all 256 pixels must stay
// untouched. With off 3 and n 15, indices 3 to 17 change.
TEST(ColourRowsMmx, FillsWriteExactlyTheirPixels) {
    std::mt19937 rng(1);
    for (Fill fill : {FillRowMmx, FillRowSse, FillRowStreamSse}) {
        for (int n : {-1, 0, 1, 15, 16, 17, 40, 100, 200}) {
            for (int off : {0, 1, 3, 15}) {
                Block a;
                std::fill(std::begin(a.buf), std::end(a.buf), 0x11111111u);
                fill(a.buf + off, n, 0xA1B2C3D4);
                for (int i = 0; i < 256; ++i) {
                    const bool inside = i >= off && i < off + n;
                    ASSERT_EQ(a.buf[i], inside ? 0xA1B2C3D4u : 0x11111111u) << n << " " << off << " " << i;
                }
            }
        }
    }
    // Already aligned, fifteen pixels: no block, every pixel written singly.
    Block b{};
    // The block is zero-initialised, so a count of exactly fifteen 7s means nothing before or
    // after the row was written.
    FillRowSse(b.buf, 15, 7);
    EXPECT_EQ(std::count(b.buf, b.buf + 256, 7u), 15);
}

TEST(ColourRowsMmx, FormsWithThePortableResult) {
    SetUpRasterLibrary();
    std::mt19937 rng(2);
    uint8_t curves[768];
    for (auto& c : curves) c = static_cast<uint8_t>(rng());
    for (int n : kColourLengths) {
        for (int off : {0, 1, 5}) {
            auto row = RandomPixels(rng, 140), other = RandomPixels(rng, 140);
            // Premultiplied pixels and exact zeros for the curve row.
            auto premul = row;
            // Each channel is capped at the pixel's alpha, as premultiplied data needs. One draw
            // in three raises the cap by 9, and & 255 keeps the result in a byte, so channels
            // slightly above alpha are exercised as well.
            for (auto& p : premul) {
                uint32_t a = p >> 24;
                auto ch = [&](int sh) { return std::min<uint32_t>(((p >> sh) & 255), a + (rng() % 3 == 0 ? 9 : 0)) & 255; };
                // Roughly one pixel in six becomes exactly 0, the all-transparent case.
                p = rng() % 6 == 0 ? 0 : (a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0));
            }
            const uint32_t k = static_cast<uint32_t>(rng());
            // The tint weight covers 0 to 255, and k is any 32-bit colour.
            const int o = static_cast<int>(rng() % 256);
            // Both blocks start zeroed with the same pixels at the same offset. The first 150
            // pixels are compared, which reaches past the last copied pixel (at most 5 + 140), so
            // a write beyond the row also differs.
            auto check = [&](const char* what, auto form, auto portable, const std::vector<uint32_t>& start) {
                Block a{}, b{};
                std::copy(start.begin(), start.end(), a.buf + off);
                std::copy(start.begin(), start.end(), b.buf + off);
                form(a.buf + off);
                portable(b.buf + off);
                ASSERT_TRUE(std::equal(a.buf, a.buf + 150, b.buf)) << what << " n " << n << " off " << off;
            };
            check("keep alpha", [&](uint32_t* p) { FillColorKeepAlphaRowMmx(p, n, k); },
                  [&](uint32_t* p) { FillColorKeepAlphaRow(p, n, k); }, row);
            check("average", [&](uint32_t* p) { AverageRowsMmx(p, n, row.data(), other.data()); },
                  [&](uint32_t* p) { AverageRows(p, n, row.data(), other.data()); }, row);
            check("tint", [&](uint32_t* p) { MixColorRowMmx(p, n, k, o); }, [&](uint32_t* p) { MixColorRow(p, n, k, o); },
                  row);
            check("curve", [&](uint32_t* p) { ApplyCurvePremulRowMmx(p, n, curves); },
                  [&](uint32_t* p) { ApplyCurvePremulRow(p, n, curves); }, premul);
            // Sources of exactly the size read, so that reading past them would be caught.
            std::vector<uint8_t> rgb(static_cast<size_t>(3 * n));
            for (auto& c : rgb) c = static_cast<uint8_t>(rng());
            check("rgb24", [&](uint32_t* p) { Rgb24ToArgbRowMmx(p, rgb.data(), n); },
                  [&](uint32_t* p) { Rgb24ToArgbRow(p, rgb.data(), n); }, row);
            // Up-sampling n pixels reads (n + 1) / 2 source pixels, for example 4 for n = 7. The
            // vector holds exactly that many.
            std::vector<uint32_t> half(row.begin(), row.begin() + (n + 1) / 2);
            check("upsample", [&](uint32_t* p) { Upsample2xRowMmx(p, n, half.data()); },
                  [&](uint32_t* p) { Upsample2xRow(p, n, half.data()); }, other);
            // half is empty only for n = 0, when there is no last element to pass.
            if (!half.empty()) {
                const uint32_t* last = half.data() + half.size() - 1;
                check("upsample mirrored", [&](uint32_t* p) { Upsample2xMirroredRowMmx(p, n, last); },
                      [&](uint32_t* p) { Upsample2xMirroredRow(p, n, last); }, other);
            }
        }
    }
}

TEST(ColourRowsMmx, WeightedRowBlendsAlphaToo) {
    SetUpRasterLibrary();
    std::mt19937 rng(3);
    for (int n : kColourLengths) {
        // Weights 0, 1, 127, 128, 200 and 255 cover both ends and the middle of the weight range.
        auto a = RandomPixels(rng, 130), b = RandomPixels(rng, 130);
        for (int w : {0, 1, 127, 128, 200, 255}) {
            std::vector<uint32_t> model(130), argb(130), rgb(130);
            MixRowsWeightedMmxModel(model.data(), a.data(), b.data(), n, w);
            MixRowsARGB(argb.data(), a.data(), b.data(), n, w);
            MixRowsRGB(rgb.data(), a.data(), b.data(), n, w);
            EXPECT_EQ(model, argb) << n << " " << w;
            // The RGB row must give the model's colour channels with a zero alpha byte.
            for (int i = 0; i < n; ++i) ASSERT_EQ(model[i] & 0x00FFFFFFu, rgb[i]);
            for (auto form : {MixRowsWeightedMmx, MixRowsWeightedMmx2}) {
                for (int off : {0, 1}) {
                    Block x{};
                    form(x.buf + off, a.data(), b.data(), n, w);
                    ASSERT_TRUE(std::equal(x.buf + off, x.buf + off + n, model.begin())) << n << " " << w;
                    // The block starts zeroed, so the zero count must be the 256 - n untouched
                    // pixels plus any zeros the model itself produced. A stray write outside the
                    // row would change the count.
                    ASSERT_EQ(std::count(x.buf, x.buf + 256, 0u), 256 - n - std::count(model.begin(), model.begin() + n, 0u));
                }
            }
        }
    }
    uint32_t d = 0;
    const uint32_t from = 0xFF000000, to = 0x00FFFFFF;
    // Mixing opaque black toward transparent white at weight 128 lands every channel, alpha
    // included, on 0x7F.
    MixRowsWeightedMmx(&d, &from, &to, 1, 128);
    EXPECT_EQ(d, 0x7F7F7F7Fu);
}

TEST(ColourRowsMmx, CompositeColourTakesTheAlphaTable) {
    SetUpRasterLibrary();
    std::mt19937 rng(4);
    auto row = RandomPixels(rng, 64);
    // Colour channels must match the portable row. Alpha is checked separately against
    // CompositeAlphaTable indexed by weight and destination alpha.
    for (int a : {0, 1, 64, 128, 200, 255}) {
        auto mmx = row, portable = row;
        CompositeColorRowMmx(mmx.data(), 64, 0x00123456, a);
        CompositeColorRow(portable.data(), 64, 0x00123456, a);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(mmx[i] & 0x00FFFFFFu, portable[i] & 0x00FFFFFFu);
            EXPECT_EQ(mmx[i] >> 24, CompositeAlphaTable[a][row[i] >> 24]);
        }
    }
    uint32_t p = 0x00000000;
    // Over a transparent black pixel, white at weight 128 gives colour 0xFE and the table's alpha
    // 0x80.
    CompositeColorRowMmx(&p, 1, 0x00FFFFFF, 128);
    EXPECT_EQ(p, 0x80FEFEFEu);  // the shifted portable alpha would be 0x81
    // Weights outside 0..255 stay inside the tables.
    p = 0x80000000;
    // With weight 999 and destination alpha 0x80, the alpha comes out as 255.
    CompositeColorRowMmx(&p, 1, 0x00FFFFFF, 999);
    EXPECT_EQ(p >> 24, 255u);
}

TEST(ColourRowsMmx, PremultipliedColourUsesTheWidenedWeight) {
    std::mt19937 rng(5);
    // a = 255 gives the colour and alpha 255 over anything; a = 0 changes nothing.
    auto row = RandomPixels(rng, 40);
    auto full = row, none = row;
    BlendColorPremulRowMmx(full.data(), 40, 0xAB123456, 255);
    BlendColorPremulRowMmx(none.data(), 40, 0xAB123456, 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(full[i], 0xFF123456u);
    EXPECT_EQ(none, row);
    // a = 128 widens to 129: white gives C = 128; colour 128 - 64 + 128, alpha 128 - 64 + 129.
    uint32_t p = 0x80808080;
    BlendColorPremulRowMmx(&p, 1, 0x00FFFFFF, 128);
    EXPECT_EQ(p, 0xC1C0C0C0u);
    // Weights 1 to 254 are compared against the model over 140 pixels at offsets 0 and 1, which
    // covers the bytes around each row.
    for (int n : kColourLengths) {
        for (int a : {1, 100, 127, 128, 200, 254}) {
            auto r = RandomPixels(rng, 130);
            for (int off : {0, 1}) {
                Block x{}, y{};
                std::copy(r.begin(), r.end(), x.buf + off);
                std::copy(r.begin(), r.end(), y.buf + off);
                BlendColorPremulRowMmx(x.buf + off, n, 0x5A6B7C8D, a);
                BlendColorPremulRowMmxModel(y.buf + off, n, 0x5A6B7C8D, a);
                ASSERT_TRUE(std::equal(x.buf, x.buf + 140, y.buf)) << n << " " << a;
            }
        }
    }
}

TEST(ColourRowsMmx, CurveRowReadsIndex255WhereAChannelMeetsItsAlpha) {
    SetUpRasterLibrary();
    // Every entry apart from the three set below is zero, so any other index read shows up as 0.
    // Red 0 reads entry 512 and stays 0.
    uint8_t curves[768] = {};
    curves[255] = 200;        // blue
    curves[256 + 255] = 100;  // green
    curves[512 + 10] = 50;    // red
    uint32_t p = 0x40000A40;  // alpha 64; blue 64, green 10, red 0
    ApplyCurvePremulRowMmx(&p, 1, curves);
    // blue: index 255 -> floor(200 * 64 / 256) = 50; green: index floor(10 * 1024 / 256) = 40 -> 0.
    EXPECT_EQ(p, 0x40000032u);
}

TEST(ColourRowsMmx, Selection) {
    SetUpRasterLibrary();
    // Each table starts as all portable routines and is then overwritten by the selection for one
    // feature word. The fill must come first.
    auto build = [](CpuFeatureWord w) {
        RasterRoutineTable t;
        FillPortableRasterRoutines(t);
        SelectRasterRoutinesFor(t, w);
        return t;
    };
    const RasterRoutineTable p = build(0), sseOnly = build(CPU_FPU | CPU_SSE), mmx = build(kMmx),
                             ext = build(kMmx | CPU_MMX_EXT), modern = build(kModernX86);
    EXPECT_EQ(p.fillRow, &FillRow);
    // With no features, the streaming fill falls back to the plain portable FillRow.
    EXPECT_EQ(p.fillRowStream, &FillRow);
    EXPECT_EQ(sseOnly.fillRow, &FillRowSse);
    EXPECT_EQ(sseOnly.fillRowStream, &FillRowStreamSse);
    // SSE without MMX replaces only the fills, so averaging stays portable.
    EXPECT_EQ(sseOnly.averageRows, &AverageRows);
    EXPECT_EQ(mmx.fillRow, &FillRowMmx);
    // MMX alone has no streaming fill, so that entry keeps FillRow.
    EXPECT_EQ(mmx.fillRowStream, &FillRow);
    EXPECT_EQ(modern.fillRow, &FillRowSse);
    EXPECT_EQ(modern.fillRowStream, &FillRowStreamSse);
    EXPECT_EQ(mmx.mixRowsRGB, &MixRowsWeightedMmx);
    // Adding CPU_MMX_EXT switches the weighted mix to the second MMX form.
    EXPECT_EQ(ext.mixRowsRGB, &MixRowsWeightedMmx2);
    for (const RasterRoutineTable* t : {&mmx, &ext, &modern}) {
        EXPECT_EQ(t->rgb24ToArgbRow, &Rgb24ToArgbRowMmx);
        EXPECT_EQ(t->rgb24ToArgbRowB, &Rgb24ToArgbRowMmx);
        EXPECT_EQ(t->fillColorKeepAlphaRow, &FillColorKeepAlphaRowMmx);
        EXPECT_EQ(t->upsample2xMirroredRow, &Upsample2xMirroredRowMmx);
        EXPECT_EQ(t->compositeColorRow, &CompositeColorRowMmx);
        EXPECT_EQ(t->blendColorPremulRow, &BlendColorPremulRowMmx);
        EXPECT_EQ(t->applyCurvePremulRow, &ApplyCurvePremulRowMmx);
        // Rows without a form of their own stay portable.
        EXPECT_EQ(t->mixRowsARGB, &MixRowsARGB);
        EXPECT_EQ(t->applyCurveRow, &ApplyCurveRow);
        EXPECT_EQ(t->fillAlphaRow, &FillAlphaRow);
    }
}
