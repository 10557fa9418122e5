// Box blur in place, in time independent of the window: column sums updated
// row by row and running sums along each row. BoxBlurXRGB averages all four
// channels alike; BoxBlurARGB weights colours by alpha.
#pragma once

#include <cstdint>

#include "engine/raster/raster_types.h"

// kernel: inclusive offsets left, top, right, bottom of the window around a
// pixel. The window must contain its own pixel (left <= 0 <= right and
// top <= 0 <= bottom after ordering); other kernels are refused (false).
bool BoxBlur(const RasterSurface& surface, RasterRect rect, RasterRect kernel, uint8_t alpha);
bool BoxBlurXRGB(const RasterSurface& surface, const RasterRect* rect, const RasterRect* kernel);
bool BoxBlurARGB(const RasterSurface& surface, const RasterRect* rect, const RasterRect* kernel);

struct RasterRoutineTable;
void FillPortableBlurRows(RasterRoutineTable& table);
// form 1: MMX, form 2: extended MMX, form 3: extended MMX with SSE.
void SelectMmxBlurRows(RasterRoutineTable& table, int form);

// Portable rows.
void BlurColumnUpdateSmall(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BlurColumnUpdateSmallAlpha(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BlurColumnUpdateLarge(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BlurColumnUpdateLargeAlpha(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
void BlurOutputSmall(uint32_t* dst, uint16_t* running, const uint16_t* entering, const uint16_t* leaving, int32_t n,
                     int32_t count);
void BlurOutputSmallAlpha(uint32_t* dst, uint16_t* running, const uint16_t* entering, const uint16_t* leaving,
                          int32_t n, int32_t count);
void BlurOutputLarge(uint32_t* dst, uint32_t* running, const uint32_t* entering, const uint32_t* leaving, int32_t n,
                     int32_t count);
void BlurOutputLargeAlpha(uint32_t* dst, uint32_t* running, const uint32_t* entering, const uint32_t* leaving,
                          int32_t n, int32_t count);
// Scalar models of the MMX large-window output rows (reciprocal 2^32 / n).
void BlurOutputLargeMmxModel(uint32_t* dst, uint32_t* running, const uint32_t* entering, const uint32_t* leaving,
                             int32_t n, int32_t count);
void BlurOutputLargeAlphaMmxModel(uint32_t* dst, uint32_t* running, const uint32_t* entering,
                                  const uint32_t* leaving, int32_t n, int32_t count);

// Premultiplied value of one colour channel as the alpha forms sum it.
inline uint32_t BlurPremultiply(uint32_t c, uint32_t a) { return (c * (a + (a >> 7))) >> 8; }
