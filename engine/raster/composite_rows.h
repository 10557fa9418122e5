// Blend type 3 (a straight-alpha source over a straight-alpha destination, through the
// composite tables) over whole vectors, for the rows the table takes under MMX, where the
// processor has AVX2 or AVX-512. The table entries come by gathers; with AVX-512 half of
// them are computed instead, the way the tables were built, so that the divisions run
// beside the gathers. A wide row blends the longest run of whole vectors from the start
// of the row and says how many pixels that was; the caller's narrower row does the rest.
#pragma once

#include <cstdint>

// The plain row in the MMX form's arithmetic: pairs of pixels from the first, a pair of
// opaque pixels copied, a pair of clear ones left, the alpha computed with a shift by 8.
int32_t AlphaCompositeWide(uint32_t* dst, const uint32_t* src, int32_t count);
// The opacity row in the portable arithmetic: colour and alpha both from the tables, at
// the source alpha scaled by the opacity.
int32_t AlphaCompositeOpacityWide(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity);

// The widest form the rows above may use where the processor has it: 1 none (the caller's
// SSE2 row does all), 2 AVX2, 3 AVX-512 (the default). For tests.
constexpr int kWidestCompositeForm = 3;
void LimitCompositeForm(int level);
// The form in use: what the processor and the limit both allow.
int CompositeForm();
