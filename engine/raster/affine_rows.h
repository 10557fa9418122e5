// Affine sampling rows: one destination row while the source position moves
// along a straight line (u, v advance by du, dv per pixel, 16.16). The caller
// keeps every sampled position, and for bilinear rows its right and lower
// neighbour, inside the source. Also the colour-key row.
#pragma once

#include <cstdint>

struct RasterRoutineTable;
void FillPortableAffineRows(RasterRoutineTable& table);
void SelectMmxAffineRows(RasterRoutineTable& table);
void SelectCmovColorKeyRow(RasterRoutineTable& table);

// Alpha 0 where the colour bytes equal the whole 32-bit key, 255 elsewhere.
void ColorKeyRow(uint32_t* row, int32_t count, uint32_t key);
// The same, comparing the colour bytes with the key's low 24 bits.
void ColorKeyRowCmov(uint32_t* row, int32_t count, uint32_t key);

// MMX forms and the exact scalar models the SSE2 bilinear forms follow.
void AffineType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                         int32_t dv, int32_t pitch);
void AffineType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                           int32_t dv, int32_t pitch, int32_t op);
void AffineBilinearType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                 int32_t du, int32_t dv, int32_t pitch);
void AffineBilinearType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                   int32_t du, int32_t dv, int32_t pitch, int32_t op);
void AffineBilinearType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                  int32_t du, int32_t dv, int32_t pitch);
void AffineBilinearType11OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                    int32_t du, int32_t dv, int32_t pitch, int32_t op);
void AffineBilinearType0PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                      int32_t du, int32_t dv, int32_t pitch);
void AffineBilinearType0OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                        int32_t du, int32_t dv, int32_t pitch, int32_t op);
void AffineBilinearType11PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                       int32_t du, int32_t dv, int32_t pitch);
void AffineBilinearType11OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                         int32_t du, int32_t dv, int32_t pitch, int32_t op);
