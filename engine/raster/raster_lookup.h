// The raster library's shared lookup tables. BuildRasterTables fills them once
// during the library's set-up, but for the blend-mode tables, which
// EnsureBlendModeTables fills on their first use; they are read-only afterwards.
#pragma once

#include <cstdint>

// [source alpha][destination alpha]
extern uint8_t CompositeAlphaTable[256][256];
extern uint8_t CompositeShareTable[256][256];
// The two side by side, share in the low byte and alpha in the high one, at
// [source alpha * 256 + destination alpha]: one fetch gives both. One spare entry
// at the end lets a 32-bit fetch of the last one stay inside the table.
extern uint16_t CompositeShareAlphaTable[256 * 256 + 1];
// [coverage 0..64][destination alpha]
extern uint8_t CompositeAlphaTable64[65][256];
extern uint8_t CompositeShareTable64[65][256];
// [alpha][channel]
extern uint8_t UnpremultiplyTable[256][256];
extern uint32_t ReciprocalTable[256];
extern uint16_t ReciprocalTable16[256];
extern uint8_t LowestBitTable[4096];

// Dithering: 16 cells of 512 bytes, stored twice so readers may step past the end.
extern uint8_t DitherTable16[2][16 * 512];
// Blue, green and red tables of 16 cells of 256 bytes.
extern uint8_t PaletteDitherTables[3][4096];
// Blue, green and red arrays of the 252-colour palette.
extern uint8_t DitherPalette[3][256];
extern const uint8_t DitherMatrix[4][4];

// [running sum 0..1023][position counter 0..3]
extern uint8_t RiceParamTable[1024][4];

// Blend-mode tables of the layer blend types, [first][second]: a row that reads
// them calls EnsureBlendModeTables first.
extern uint8_t OverlayTable[256][256];
extern uint8_t SoftLightTable[256][256];
extern uint8_t ColorDodgeTable[256][256];
extern uint8_t ColorBurnTable[256][256];

void BuildRasterTables();
void BuildDitherTables();
void BuildRiceParamTable();
void BuildBlendModeTables();
// Builds the blend-mode tables on the first call, from any thread; later calls cost
// a test. Only layer blends read them, and their many powers need not come before
// the first picture.
void EnsureBlendModeTables();
