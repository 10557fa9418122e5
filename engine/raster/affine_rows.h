// Affine sampling rows: one destination row while the source position moves
// along a straight line (u, v advance by du, dv per pixel, 16.16). The caller
// keeps every sampled position, and for bilinear rows its right and lower
// neighbour, inside the source. Also the colour-key row.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/raster/raster_types.h"

struct RasterRoutineTable;
void FillPortableAffineRows(RasterRoutineTable& table);
void SelectMmxAffineRows(RasterRoutineTable& table);
void SelectCmovColorKeyRow(RasterRoutineTable& table);

// Alpha 0 where the colour bytes equal the whole 32-bit key, 255 elsewhere.
void ColorKeyRow(uint32_t* row, int32_t count, uint32_t key);
// The same, comparing the colour bytes with the key's low 24 bits.
void ColorKeyRowCmov(uint32_t* row, int32_t count, uint32_t key);

// MMX forms and the exact scalar models the SSE2 bilinear forms follow, declared by the
// shapes of the table's entries.
using AffineRow = std::remove_pointer_t<AffineRowFn>;
using AffineRowOpacity = std::remove_pointer_t<AffineRowOpacityFn>;
AffineRow AffineType0PlainMmx, AffineBilinearType0PlainMmx, AffineBilinearType11PlainMmx,
    AffineBilinearType0PlainMmxModel, AffineBilinearType11PlainMmxModel;
AffineRowOpacity AffineType0OpacityMmx, AffineBilinearType0OpacityMmx, AffineBilinearType11OpacityMmx,
    AffineBilinearType0OpacityMmxModel, AffineBilinearType11OpacityMmxModel;
