// Coverage of a glyph cell (one byte per pixel) from the glyph's n-times oversampled
// 1-bit bitmap: each pixel counts the set bits of its n x n block, 256 / (n x n) each,
// at most 255.
#pragma once
#include <cstdint>

#include "platform/glyph_source.h"

// Adds the coverage of the bitmap into out (width x height bytes, usually zero): bitmap row
// r lies at cell row r + originY - ascentN, bitmap column c at cell column c + originX.
void GearGlyphCoverage(const plat::GlyphBitmap& bitmap, int n, int ascentN, int width, int height, uint8_t* out);
// The same, bit by bit: the plain form the one above is held to.
void GearGlyphCoveragePlain(const plat::GlyphBitmap& bitmap, int n, int ascentN, int width, int height,
                            uint8_t* out);
