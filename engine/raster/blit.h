// The 1:1 blits: clip a source rectangle against both surfaces and run one
// row routine of the routine table per row.
#pragma once

#include <cstdint>

#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_types.h"

// Blend types 0..31 at opacity 0..255. True when drawn, also for type 13 and
// types above 31 (nothing to draw); false for opacity 0 or nothing left after
// clipping.
bool BlendBlt(const RasterSurface& dst, int32_t x, int32_t y, const RasterSurface& src, RasterRect rect,
              int32_t blendType, int32_t opacity, uint8_t holdDestAlpha);

// Copy modes: 1 colour only, 2 alpha only, 3 whole pixels. Handles a surface
// copied onto itself.
bool CopyBlt(const RasterSurface& dst, int32_t x, int32_t y, const RasterSurface& src, RasterRect rect,
             int32_t mode);

// Clips rect (source coordinates) and the position (x, y) against both
// surfaces; false when nothing is left.
bool ClipBlitRect(const RasterSurface& dst, int32_t& x, int32_t& y, const RasterSurface& src, RasterRect& rect);
