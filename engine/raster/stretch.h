// Scaled blits: a source rectangle drawn into a destination rectangle of any
// size, mirrored when a rectangle runs right to left or bottom to top, with
// nearest or bilinear sampling. Equal sizes go to BlendBlt.
#pragma once

#include <cstdint>

#include "engine/raster/raster_types.h"

enum StretchFilterFlags : uint32_t {
    STRETCH_FILTER_MASK = 0xF,         // 0 nearest, otherwise bilinear where a bilinear row exists
    STRETCH_CLAMP_TO_SURFACE = 0x10,   // bilinear neighbours may come from the whole source surface
};

bool StretchBlendBlt(const RasterSurface& dst, RasterRect clip, RasterRect dstRect, const RasterSurface& src,
                     RasterRect srcRect, int32_t blendType, int32_t opacity, uint8_t holdDestAlpha,
                     uint32_t filter);

// Portable stretch rows (21 nearest, 4 bilinear) and the MMX forms.
struct RasterRoutineTable;
void FillPortableStretchRows(RasterRoutineTable& table);
void SelectMmxStretchRows(RasterRoutineTable& table);

// The eight MMX forms, and the exact scalar models the SSE2 ones are checked against.
void StretchType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step);
void StretchType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step, int32_t op);
void StretchType2PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step);
void StretchType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step);
void BilinearType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                           int32_t x, int32_t step);
void BilinearType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                             int32_t x, int32_t step, int32_t op);
void BilinearType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                            int32_t x, int32_t step);
void BilinearType11OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                              int32_t x, int32_t step, int32_t op);
void BilinearType0PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                                int32_t x, int32_t step);
void BilinearType0OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                  int32_t fy, int32_t x, int32_t step, int32_t op);
void BilinearType11PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                 int32_t fy, int32_t x, int32_t step);
void BilinearType11OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                   int32_t fy, int32_t x, int32_t step, int32_t op);
