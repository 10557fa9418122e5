// Glyph decoration: a white, alpha-only glyph image becomes the decorated glyph text
// shows (colour or vertical gradient, outline, two shadows, blur) in a larger image
// whose margins hold the decorations. Also the pixel routines the image effector uses.
//
// The pixel routines composite a colour over rows of 0xAARRGGBB pixels (straight
// colour, source over destination, 8-bit fixed point; every look of text depends on
// their exact rounding). Each covers w × h destination pixels from dst with a row pitch
// in bytes; the colour moves from c1 on the top row toward c2. The caller keeps the
// rectangle inside the destination.
#pragma once
#include <cstdint>

#include "engine/font/font_maker.h"

// Coverage from a byte map of exactly w bytes per row.
void GearBlendCoverage(uint32_t* dst, int pitch, const uint8_t* coverage, int w, int h, uint32_t c1, uint32_t c2);
// Coverage from the alpha of source pixels, w per row; pixels whose source alpha or
// colour alpha is 0 stay as they are.
void GearBlendAlpha(uint32_t* dst, int pitch, const uint32_t* source, int w, int h, uint32_t c1, uint32_t c2);
// Full coverage.
void GearBlendFill(uint32_t* dst, int pitch, int w, int h, uint32_t c1, uint32_t c2);

// Margins of a style around a glyph of size {w, h} as {left, top, right + w, bottom + h}.
void GearGetStyleMargins(const int size[2], const GearFontStyle& style, RECT* out);
// The decorated glyph: 0, or E_FAIL when the image cannot be made.
HRESULT GearApplyGlyphStyle(IGBg* glyph, const GearFontStyle& style, IGBg** out, RECT* rect);
