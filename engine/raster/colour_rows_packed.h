// MMX and SSE forms of the fill, constant-colour, conversion, averaging,
// up-sampling and two-row mix rows. Each has the shape of the portable row
// whose entry it takes. Forms whose result differs from the portable row have
// an exact scalar model beside them (the ...Model functions); the others give the portable
// row's result.
#pragma once

#include <cstdint>

// Fills: single pixels up to a 64-byte boundary, then 64-byte blocks.
void FillRowMmx(uint32_t* row, int32_t count, uint32_t v);
void FillRowSse(uint32_t* row, int32_t count, uint32_t v);
// Non-temporal stores that bypass the cache; ends with a store fence.
void FillRowStreamSse(uint32_t* row, int32_t count, uint32_t v);
void FillColorKeepAlphaRowMmx(uint32_t* row, int32_t count, uint32_t k);

void Rgb24ToArgbRowMmx(uint32_t* dst, const uint8_t* src, int32_t count);
void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b);
void Upsample2xRowMmx(uint32_t* dst, int32_t count, const uint32_t* src);
void Upsample2xMirroredRowMmx(uint32_t* dst, int32_t count, const uint32_t* src);

// Two-source weighted row: all four channels lerp(a, b, w), alpha included.
void MixRowsWeightedMmxModel(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
void MixRowsWeightedMmx(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
void MixRowsWeightedMmx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);

// In-place colour rows.
void MixColorRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t o);
// Alpha from CompositeAlphaTable rather than a shift by 8; the weight is
// clamped to 0..255 so it always indexes the tables.
void CompositeColorRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t a);
// Premultiplied colour over the row with a widened to a + (a >> 7).
void BlendColorPremulRowMmxModel(uint32_t* row, int32_t count, uint32_t k, int32_t a);
void BlendColorPremulRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t a);

// Curves applied to premultiplied pixels.
void ApplyCurvePremulRowMmx(uint32_t* row, int32_t count, const uint8_t* curves);

struct RasterRoutineTable;
// The fills follow SSE (with or without MMX), everything else MMX; the
// two-row mix has a second form with extended MMX.
void SelectCpuColourRows(RasterRoutineTable& t, uint32_t features);
