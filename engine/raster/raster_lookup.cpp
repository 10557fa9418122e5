/*
 * Defines the library's lookup tables as zero-initialised globals and fills them.
 * BuildRasterTables computes the composite, 64-step coverage, unpremultiply and lowest-bit tables
 * itself, then calls BuildDitherTables (which also fills both reciprocal tables) and
 * BuildRiceParamTable. The fills are plain writes with no locking. In this library
 * InitRasterRoutines runs them during SetUpRasterLibrary's once-only set-up, before the row
 * routines that read them.
 */
#include "engine/raster/raster_lookup.h"

#include <cmath>

uint8_t CompositeAlphaTable[256][256];
uint8_t CompositeShareTable[256][256];
uint16_t CompositeShareAlphaTable[256 * 256 + 1];
uint8_t CompositeAlphaTable64[65][256];
uint8_t CompositeShareTable64[65][256];
uint8_t UnpremultiplyTable[256][256];
uint32_t ReciprocalTable[256];
uint16_t ReciprocalTable16[256];
uint8_t LowestBitTable[4096];
uint8_t DitherTable16[2][16 * 512];
uint8_t PaletteDitherTables[3][4096];
uint8_t DitherPalette[3][256];
uint8_t RiceParamTable[1024][4];

// Thresholds 0..15, each appearing once. Quantise reads them as sixteenths of a level.
const uint8_t DitherMatrix[4][4] = {
    {0, 12, 2, 14},
    {8, 4, 10, 6},
    {3, 15, 1, 13},
    {11, 7, 9, 5},
};

namespace {

// The share recipe mixes float and double steps on purpose: each step rounds as
// written (float quotients, the mix in double, the scaled share truncated), and the
// table depends on every one of them.
uint8_t CompositeShare(float s, int da) {
    // Zero destination alpha gives the whole share, 255.
    if (da == 0) return 255;
    float d = static_cast<float>(da) / 255.0f;
    float q = s / d;
    // r = q / (1 - s + q) with q = s / d. Source alpha 255 (s = 1) gives r = 1 and a share of 255
    // for any nonzero destination. s = 0.5 at d = 1 gives 0.5, which truncates 127.5 to 127.
    double r = static_cast<double>(q) / (1.0 - static_cast<double>(s) + static_cast<double>(q));
    float v = static_cast<float>(r) * 255.0f;
    int out = static_cast<int>(v);
    return static_cast<uint8_t>(out > 255 ? 255 : out);
}

int Quantise(int v, int levels, int t) {
    // Scales v to 0..levels and rounds up only when the fraction exceeds t / 16. For example, v =
    // 128 and 31 levels give x of about 15.56, so t = 8 yields 16 and t = 12 yields 15. v = 255
    // gives exactly levels.
    double x = (v / 255.0) * levels;
    double f = std::floor(x);
    int q = static_cast<int>(f);
    if (x - f > t / 16.0) ++q;
    return q;
}

}  // namespace

void BuildDitherTables() {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Cell 4 * i + j holds 512 bytes: the 5-bit level at 0..255 and the 6-bit level at
            // 256..511. The second copy is identical.
            uint8_t* cell = DitherTable16[0] + (4 * i + j) * 512;
            uint8_t* copy = DitherTable16[1] + (4 * i + j) * 512;
            for (int v = 0; v < 256; ++v) {
                uint8_t five = static_cast<uint8_t>(Quantise(v, 31, DitherMatrix[i][j]));
                // The 6-bit level takes its threshold from only the first two rows and columns of
                // the matrix.
                uint8_t six = static_cast<uint8_t>(Quantise(v, 63, DitherMatrix[(i + 1) % 2][(j + 1) % 2]));
                cell[v] = copy[v] = five;
                cell[256 + v] = copy[256 + v] = six;
                // Places each cell's 256 bytes; the largest offset covers 3840..4095, the end of
                // the table.
                int o = 256 * i + 1024 * j;
                // The three results are weighted 42, 6 and 1, so their sum is the index 42 * b + 6
                // * g + r into DitherPalette, at most 42 * 5 + 6 * 6 + 5 = 251.
                PaletteDitherTables[0][o + v] = static_cast<uint8_t>(42 * Quantise(v, 5, DitherMatrix[i][j]));
                PaletteDitherTables[1][o + v] =
                    static_cast<uint8_t>(6 * Quantise(v, 6, DitherMatrix[i][(j + 1) % 2]));
                PaletteDitherTables[2][o + v] =
                    static_cast<uint8_t>(Quantise(v, 5, DitherMatrix[(i + 1) % 2][(j + 1) % 2]));
            }
        }
    }
    for (int b = 0; b < 6; ++b) {
        for (int g = 0; g < 7; ++g) {
            for (int r = 0; r < 6; ++r) {
                // 6 blue, 7 green and 6 red levels give the 252 entries 0..251. Blue and red step
                // by 51, and green by 255 * g / 6: 0, 42, 85, 127, 170, 212, 255.
                int n = 42 * b + 6 * g + r;
                DitherPalette[0][n] = static_cast<uint8_t>(51 * b);
                DitherPalette[1][n] = static_cast<uint8_t>(255 * g / 6);
                DitherPalette[2][n] = static_cast<uint8_t>(51 * r);
            }
        }
    }
    // The four spare entries are set to black.
    for (int n = 252; n < 256; ++n) DitherPalette[0][n] = DitherPalette[1][n] = DitherPalette[2][n] = 0;

    // Entry 0 is set apart because the division needs k > 0. The 16-bit table caps at 32767, so k
    // = 1 and k = 2 both give 32767, and k = 3 gives 21845.
    ReciprocalTable[0] = 65536;
    ReciprocalTable16[0] = 32767;
    for (int k = 1; k < 256; ++k) {
        ReciprocalTable[k] = static_cast<uint32_t>(65536 / k);
        ReciprocalTable16[k] = static_cast<uint16_t>(65536 / k > 32767 ? 32767 : 65536 / k);
    }
}

void BuildRiceParamTable() {
    static const int counts[4][9] = {
        {3, 7, 15, 27, 63, 108, 223, 448, 130},
        {3, 5, 13, 24, 51, 95, 192, 384, 257},
        {2, 5, 12, 21, 39, 86, 155, 320, 384},
        {2, 3, 9, 18, 33, 61, 129, 258, 511},
    };
    for (int c = 0; c < 4; ++c) {
        int row = 0;
        // Column c gets counts[c][k] rows of value k, in order. Each column's counts sum to
        // exactly 1024, so every row is filled and the row < 1024 bound never stops early. Column
        // 0, for example, starts with 3 zeros then 7 ones.
        for (int k = 0; k < 9; ++k)
            for (int n = 0; n < counts[c][k] && row < 1024; ++n) RiceParamTable[row++][c] = static_cast<uint8_t>(k);
    }
}

void BuildRasterTables() {
    for (int sa = 0; sa < 256; ++sa) {
        float s = static_cast<float>(sa) / 255.0f;
        for (int da = 0; da < 256; ++da) {
            // Integer form of 1 - (1 - s)(1 - d). For example, sa = da = 128 gives 255 - 16129 /
            // 255 = 192.
            CompositeAlphaTable[sa][da] = static_cast<uint8_t>(255 - (255 - sa) * (255 - da) / 255);
            CompositeShareTable[sa][da] = CompositeShare(s, da);
            // Share goes in the low byte and alpha in the high one. The spare entry 65536 is never
            // written and stays 0.
            CompositeShareAlphaTable[sa * 256 + da] =
                static_cast<uint16_t>(CompositeShareTable[sa][da] | CompositeAlphaTable[sa][da] << 8);
        }
    }
    for (int m = 0; m <= 64; ++m) {
        // s = m / 64, and the alpha formula uses 4 * m as the source alpha, so m = 32 behaves as
        // alpha 128.
        float s = static_cast<float>(m) * 0.015625f;
        for (int da = 0; da < 256; ++da) {
            // Full coverage is set to 255 directly, since 4 * 64 = 256 lies past the top alpha of
            // 255.
            if (m == 64) {
                CompositeAlphaTable64[m][da] = 255;
                CompositeShareTable64[m][da] = 255;
            } else {
                CompositeAlphaTable64[m][da] = static_cast<uint8_t>(255 - (255 - 4 * m) * (255 - da) / 255);
                CompositeShareTable64[m][da] = CompositeShare(s, da);
            }
        }
    }
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            UnpremultiplyTable[a][c] = static_cast<uint8_t>(a == 0 ? 0 : (255 * c / a > 255 ? 255 : 255 * c / a));
    BuildDitherTables();
    LowestBitTable[0] = 0;
    // Stores 1 plus the count of trailing zeros, so 1 gives 1 and 8 gives 4. Zero is set apart
    // because __builtin_ctz has no defined result for 0.
    for (int v = 1; v < 4096; ++v) LowestBitTable[v] = static_cast<uint8_t>(1 + __builtin_ctz(static_cast<unsigned>(v)));
    BuildRiceParamTable();
}
