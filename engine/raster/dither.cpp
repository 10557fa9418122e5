// Dither rows over the tables BuildDitherTables makes.
#include "engine/raster/dither.h"

#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

namespace {

// Cell n of the 16-bit table; cells 16 to 31 are the second copy.
inline const uint8_t* Cell(int32_t n) { return &DitherTable16[0][0] + static_cast<size_t>(n) * 512; }

// c is one 512-byte cell. Each of the three channels indexes its first 256 bytes, with red shifted
// to bit 10 and green to bit 5.
inline uint16_t To555(const uint8_t* c, uint32_t p) {
    return static_cast<uint16_t>(c[(p >> 16) & 255] << 10 | c[(p >> 8) & 255] << 5 | c[p & 255]);
}
inline uint16_t To565(const uint8_t* c, uint32_t p) {
    // Green reads the cell's second 256 bytes, which allows its six-bit range.
    return static_cast<uint16_t>(c[(p >> 16) & 255] << 11 | c[256 + ((p >> 8) & 255)] << 5 | c[p & 255]);
}

template <uint16_t (*Px)(const uint8_t*, uint32_t)>
void Portable(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    // The cell is 4 * (y & 3) + ((x + i) & 3). For x 6, y 1, the cells run 6, 7, 4, 5.
    const int32_t row = 4 * (y & 3);
    for (int32_t i = 0; i < count; ++i) dst[i] = Px(Cell(row + ((x + i) & 3)), src[i]);
}

template <uint16_t (*Px)(const uint8_t*, uint32_t)>
void Mmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    const int32_t row = 4 * (y & 3), phase = x & 3;
    int32_t i = 0;
    // Within a block of four, the cells are row + phase + k without wrapping. With phase 2 they
    // are 6, 7, 8, 9, and in dither row 3 they reach cells 16 to 19 of the second copy.
    for (; i + 4 <= count; i += 4)
        for (int32_t k = 0; k < 4; ++k) dst[i + k] = Px(Cell(row + phase + k), src[i + k]);
    // The tail wraps like the portable row.
    for (; i < count; ++i) dst[i] = Px(Cell(row + ((x + i) & 3)), src[i]);
}

}  // namespace

void DitherRowTo555(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    Portable<To555>(dst, src, count, x, y);
}
void DitherRowTo565(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    Portable<To565>(dst, src, count, x, y);
}
void DitherRowToPalette(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    const int32_t row = 1024 * (y & 3);
    for (int32_t i = 0; i < count; ++i) {
        // Each dither row spans 1024 entries and each column 256. The three channel lookups add up
        // to the palette index; for example, y 2 and x 1 give an o of 2304.
        const int32_t o = row + 256 * ((x + i) & 3);
        const uint32_t p = src[i];
        dst[i] = static_cast<uint8_t>(PaletteDitherTables[0][o + (p & 255)] + PaletteDitherTables[1][o + ((p >> 8) & 255)] +
                                      PaletteDitherTables[2][o + ((p >> 16) & 255)]);
    }
}
void DitherRowTo555Mmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    Mmx<To555>(dst, src, count, x, y);
}
void DitherRowTo565Mmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y) {
    Mmx<To565>(dst, src, count, x, y);
}

void FillPortableDitherRows(RasterRoutineTable& t) {
    t.ditherRowTo555 = DitherRowTo555;
    t.ditherRowTo565 = DitherRowTo565;
    t.ditherRowToPalette = DitherRowToPalette;
}
// Only the two 16-bit rows are replaced; the palette row stays portable.
void SelectMmxDitherRows(RasterRoutineTable& t) {
    t.ditherRowTo555 = DitherRowTo555Mmx;
    t.ditherRowTo565 = DitherRowTo565Mmx;
}
