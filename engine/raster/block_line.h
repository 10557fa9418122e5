// Block line decoder: one line of 32-bit pixels rebuilt from blocks of eight
// pixels, each with a mode byte (predictor in bit 0, colour transform in bits
// 1 to 4) and a residual word per pixel added byte by byte to the prediction.
//
// Block k's residuals start at word k * stride (plus h * oddOffset words for
// odd k); flags bit 0 set reads them in pixel order, clear in reverse. The
// decoders read no residual word outside residualBytes and write no pixel at
// or past width; a block whose words fall outside, or whose mode byte is above
// 31, ends the decoding there.
#pragma once

#include <cstdint>

struct RasterRoutineTable;
void FillPortableBlockLineRows(RasterRoutineTable& table);
// MMX form with MMX; the extended form with MMX, extended MMX and SSE.
void SelectBlockLineRows(RasterRoutineTable& table, bool mmx, bool mmxExtAndSse);

// Per byte: the median edge predictor of left a, above b and above-left c.
uint32_t MedianEdgePredict(uint32_t left, uint32_t above, uint32_t aboveLeft);

// Decodes blocks 0 .. blocks - 1 through the range entry of the routine table
// and returns the last decoded pixel.
uint32_t BlockLineDecode(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks, const uint8_t* modes,
                         int32_t stride, const uint8_t* residuals, uint32_t left, int32_t oddOffset, uint32_t flags,
                         int32_t residualBytes);
// Decodes blocks first .. end - 1; returns the last decoded pixel, or the left
// value it started from when it decoded nothing.
uint32_t BlockLineDecodeRange(const uint32_t* above, uint32_t* out, int32_t width, int32_t first, int32_t end,
                              const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                              int32_t oddOffset, uint32_t flags, int32_t residualBytes);
// The MMX forms address every block, the last one included, as eight words
// (odd-block offset 8 * oddOffset), so a short last block read in reverse takes
// its words from the top of that eight-word window. Pixels past width are not
// written.
uint32_t BlockLineDecodeMMX(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks,
                            const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                            int32_t oddOffset, uint32_t flags, int32_t residualBytes);
uint32_t BlockLineDecodeMMXExt(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks,
                               const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                               int32_t oddOffset, uint32_t flags, int32_t residualBytes);
