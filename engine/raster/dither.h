// Ordered 4 x 4 dithering of 32-bit pixels to 16-bit 5-5-5 and 5-6-5 pixels
// and to indices of the 252-colour palette. x and y are the position of the
// row's first pixel; the source alpha is ignored.
#pragma once

#include <cstdint>

struct RasterRoutineTable;
void FillPortableDitherRows(RasterRoutineTable& table);
void SelectMmxDitherRows(RasterRoutineTable& table);

void DitherRowTo555(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void DitherRowTo565(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void DitherRowToPalette(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);

// MMX forms: four pixels per step read the cells x & 3 .. (x & 3) + 3 counted
// on from the start of dither row y & 3, into the next row, without wrapping.
void DitherRowTo555Mmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void DitherRowTo565Mmx(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
