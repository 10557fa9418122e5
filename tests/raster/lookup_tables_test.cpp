/*
 * These tests pin sample entries of the global lookup tables after the raster library's set-up.
 * They cover compositing, division, lowest-bit, blend-mode, dither and palette, and Rice-parameter
 * tables. A second group runs a blend row before the blend-mode tables exist, and checks that
 * building them on first use gives the same pixels as building them beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/blend_layer.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"
#include "raster_test_util.h"

class LookupTables : public ::testing::Test {
protected:
    // Every fixture test reads tables that this set-up fills, so it must run before each test.
    void SetUp() override { SetUpRasterLibrary(); }
};

TEST_F(LookupTables, CompositeTables) {
    EXPECT_EQ(CompositeAlphaTable[255][0], 255);
    EXPECT_EQ(CompositeAlphaTable[128][128], 192);
    EXPECT_EQ(CompositeAlphaTable[1][1], 2);
    EXPECT_EQ(CompositeAlphaTable[0][0], 0);
    EXPECT_EQ(CompositeShareTable[128][128], 170);
    EXPECT_EQ(CompositeShareTable[1][255], 1);
    EXPECT_EQ(CompositeShareTable[255][1], 255);
    EXPECT_EQ(CompositeShareTable[200][50], 241);
    EXPECT_EQ(CompositeShareTable[64][192], 78);
    EXPECT_EQ(CompositeShareTable[192][64], 235);
    // A transparent source takes no share of any non-transparent destination.
    for (int d = 1; d < 256; ++d) EXPECT_EQ(CompositeShareTable[0][d], 0) << d;
    // Over a transparent destination, the source takes the whole share (255) whatever its alpha.
    for (int s = 0; s < 256; ++s) EXPECT_EQ(CompositeShareTable[s][0], 255) << s;
    // The 64-level table at destination alpha 0 gives four times the coverage: 32 → 128 and 63 →
    // 252.
    EXPECT_EQ(CompositeAlphaTable64[32][0], 128);
    EXPECT_EQ(CompositeAlphaTable64[63][0], 252);
    EXPECT_EQ(CompositeShareTable64[32][128], 169);
    EXPECT_EQ(CompositeShareTable64[64][1], 255);
    EXPECT_EQ(CompositeShareTable64[0][7], 0);
}

TEST_F(LookupTables, DivisionTables) {
    // 64 out of alpha 128 unpremultiplies to 127. A channel above its alpha, 200 over 128,
    // saturates at 255, and alpha 0 gives 0.
    EXPECT_EQ(UnpremultiplyTable[128][64], 127);
    EXPECT_EQ(UnpremultiplyTable[128][200], 255);
    EXPECT_EQ(UnpremultiplyTable[0][99], 0);
    // 65536 / 3 rounds down to 21845 and 65536 / 255 to 257. Entry 0 holds 65536.
    EXPECT_EQ(ReciprocalTable[3], 21845u);
    EXPECT_EQ(ReciprocalTable[255], 257u);
    EXPECT_EQ(ReciprocalTable[0], 65536u);
    // The 16-bit reciprocals of 1 and 2 both stop at 32767, and 3 gives 21845.
    EXPECT_EQ(ReciprocalTable16[1], 32767);
    EXPECT_EQ(ReciprocalTable16[2], 32767);
    EXPECT_EQ(ReciprocalTable16[3], 21845);
    // The table gives the 1-based position of the lowest set bit, and 0 for 0. 2048 is bit 11, so
    // 12. 0xA0 has bit 5 as its lowest, so 6.
    EXPECT_EQ(LowestBitTable[0], 0);
    EXPECT_EQ(LowestBitTable[1], 1);
    EXPECT_EQ(LowestBitTable[2048], 12);
    EXPECT_EQ(LowestBitTable[0x0A0], 6);
}

TEST_F(LookupTables, BlendModeTables) {
    // The blend-mode tables must be built before any of them is read.
    EnsureBlendModeTables();
    EXPECT_EQ(OverlayTable[0][0], 0);
    EXPECT_EQ(OverlayTable[128][127], 127);
    EXPECT_EQ(OverlayTable[128][128], 129);
    EXPECT_EQ(OverlayTable[0][128], 1);
    EXPECT_EQ(OverlayTable[255][255], 255);
    EXPECT_EQ(ColorBurnTable[0][255], 0);
    EXPECT_EQ(ColorBurnTable[1][255], 255);
    EXPECT_EQ(ColorBurnTable[128][128], 2);
    EXPECT_EQ(ColorBurnTable[128][200], 146);
    EXPECT_EQ(ColorDodgeTable[255][0], 255);
    EXPECT_EQ(ColorDodgeTable[0][254], 254);
    EXPECT_EQ(ColorDodgeTable[0][255], 255);
    EXPECT_EQ(ColorDodgeTable[127][127], 253);
    EXPECT_EQ(ColorDodgeTable[200][50], 231);
    // These columns probe both ends, the quarter points and the values next to each end, for the
    // four soft-light rows listed.
    const int ks[8] = {0, 1, 16, 64, 128, 192, 254, 255};
    const struct {
        int row;
        int expect[8];
    } soft[] = {{0, {0, 0, 1, 16, 64, 144, 253, 255}},
                {127, {0, 0, 15, 63, 127, 191, 253, 255}},
                {128, {0, 1, 16, 64, 128, 192, 254, 255}},
                {255, {0, 15, 63, 127, 180, 221, 254, 255}}};
    for (const auto& r : soft)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(SoftLightTable[r.row][ks[i]], r.expect[i]) << r.row << "," << ks[i];
}

TEST_F(LookupTables, DitherTablesAndPalette) {
    // Cell 0 has threshold 0: any fraction rounds up.
    EXPECT_EQ(DitherTable16[0][8], 1);
    EXPECT_EQ(DitherTable16[0][9], 2);
    EXPECT_EQ(DitherTable16[0][247], 31);
    // Each of the 16 cells spans 512 bytes: 256 five-bit levels, then 256 six-bit levels. In every
    // cell, 255 maps to the top level and 0 to 0.
    for (int cell = 0; cell < 16; ++cell) {
        EXPECT_EQ(DitherTable16[0][cell * 512 + 255], 31);
        EXPECT_EQ(DitherTable16[0][cell * 512 + 256 + 255], 63);
        EXPECT_EQ(DitherTable16[0][cell * 512], 0);
    }
    // Tables 0 and 1 must hold identical bytes.
    EXPECT_EQ(0, std::memcmp(DitherTable16[0], DitherTable16[1], sizeof DitherTable16[0]));
    // 0xFF808080 at column 0, row 0 maps to palette index 147; at column 1 to 146.
    auto index = [](int x, int y, int v) {
        // Cell (x, y) starts at 1024·y + 256·x. The palette index is the sum of the three channel
        // tables' entries at that cell.
        int o = 1024 * y + 256 * x;
        return PaletteDitherTables[0][o + v] + PaletteDitherTables[1][o + v] + PaletteDitherTables[2][o + v];
    };
    EXPECT_EQ(index(0, 0, 0x80), 147);
    EXPECT_EQ(index(1, 0, 0x80), 146);
    EXPECT_EQ(index(0, 0, 0x40), 92);
    EXPECT_EQ(index(1, 0, 0x40), 55);
    EXPECT_EQ(index(0, 1, 0x40), 55);
    EXPECT_EQ(index(3, 3, 0x40), 50);
    EXPECT_EQ(index(2, 1, 255), 251);
    EXPECT_EQ(DitherPalette[0][147], 153);
    EXPECT_EQ(DitherPalette[1][147], 127);
    EXPECT_EQ(DitherPalette[2][147], 153);
    EXPECT_EQ(DitherPalette[1][6 * 5], 212);
    EXPECT_EQ(DitherPalette[0][252], 0);
    // 5-5-5 of 0xFF808080 at cell 0 is 0x4210; 5-6-5 is 0x8410.
    const uint8_t* c = DitherTable16[0];
    EXPECT_EQ((c[0x80] << 10) | (c[0x80] << 5) | c[0x80], 0x4210);
    EXPECT_EQ((c[0x80] << 11) | (c[256 + 0x80] << 5) | c[0x80], 0x8410);
    // Cell 1 starts 512 bytes in, which gives the column-1 value 0x7C0F.
    const uint8_t* c1 = DitherTable16[0] + 512;
    EXPECT_EQ((c1[0x80] << 11) | (c1[256 + 0x80] << 5) | c1[0x80], 0x7C0F);
}

TEST_F(LookupTables, RiceParameters) {
    // The parameter steps up at 3, 10 and 894: 0–2 give 0, 3–9 give 1, 10–24 give 2, 893 gives 7
    // and 894 gives 8. In column 3, the step from 7 to 8 falls between 512 and 513.
    EXPECT_EQ(RiceParamTable[0][0], 0);
    EXPECT_EQ(RiceParamTable[2][0], 0);
    EXPECT_EQ(RiceParamTable[3][0], 1);
    EXPECT_EQ(RiceParamTable[9][0], 1);
    EXPECT_EQ(RiceParamTable[10][0], 2);
    EXPECT_EQ(RiceParamTable[24][0], 2);
    EXPECT_EQ(RiceParamTable[893][0], 7);
    EXPECT_EQ(RiceParamTable[894][0], 8);
    EXPECT_EQ(RiceParamTable[1023][3], 8);
    EXPECT_EQ(RiceParamTable[512][3], 7);
    EXPECT_EQ(RiceParamTable[513][3], 8);
}

namespace {

// The tables are built on their first use, which the row given makes here before any other
// in its process (a suite runs as a process of its own): its pixels must come out as they do
// with the tables built beforehand, as the raster library's set-up built them before.
void ExpectFirstUseAsBuiltBeforehand(const LayerBlendRows& rows) {
    SetUpRasterLibrary();
    std::mt19937 rng(11);
    const std::vector<uint32_t> src = RandomPixels(rng, 4096), dst = RandomPixels(rng, 4096);
    std::vector<uint32_t> first = dst, opacity = dst;
    // Both rows run before BuildBlendModeTables, so this call is the tables' first use.
    rows.plain(first.data(), src.data(), static_cast<int32_t>(first.size()));
    rows.opacity(opacity.data(), src.data(), static_cast<int32_t>(opacity.size()), 200);
    // The rows are rebuilt here so the results can be compared with the first run.
    BuildBlendModeTables();
    std::vector<uint32_t> again = dst, opacityAgain = dst;
    rows.plain(again.data(), src.data(), static_cast<int32_t>(again.size()));
    rows.opacity(opacityAgain.data(), src.data(), static_cast<int32_t>(opacityAgain.size()), 200);
    EXPECT_EQ(first, again);
    EXPECT_EQ(opacity, opacityAgain);
    // Two known entries confirm the tables' contents after both routes.
    EXPECT_EQ(SoftLightTable[255][128], 180);
    EXPECT_EQ(ColorBurnTable[128][200], 146);
}

}  // namespace

// Portable rows of mode 23, the soft-light case named by the test, are the first use in this
// process.
TEST(BlendModeTablesFirstUse, PortableSoftLight) { ExpectFirstUseAsBuiltBeforehand(PortableLayerBlendRows(23)); }

// MMX rows of mode 26, the colour-burn case, are the first use in their own process.
TEST(BlendModeTablesFirstUseMmx, ColorBurn) { ExpectFirstUseAsBuiltBeforehand(MmxLayerBlendRows(26)); }
