// Coverage-mask rows: one solid colour k put down through a row of coverage
// bytes, on the 65-level (0..64) or the 256-level scale, and the operations on
// 65-level masks themselves. Mask bytes above 64 in a 65-level row count as
// 64. Counts of 0 or less do nothing.
#pragma once

#include <cstdint>

struct RasterRoutineTable;
void FillPortableCoverageMaskRows(RasterRoutineTable& table);
// secondForm: the extended-MMX forms (same results, prefetching).
void SelectMmxCoverageMaskRows(RasterRoutineTable& table, bool secondForm);

void MaskMix64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskMix64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskMixRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskMixOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskMix64NoAlphaRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskMix64NoAlphaOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskMixNoAlphaRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskMixNoAlphaOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskPremul64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskPremul64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskPremulRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskPremulOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskComposite64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskComposite64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
void MaskCompositeRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskCompositeOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);

// f has 18 fraction bits (0x40000 is 1.0); results are capped to 0..64.
void CoverageScaleRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t f);
void CoverageAccumulateRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t f);
// Cone blur of a width x height 65-level mask into dst, shifted by r right and
// down. Writes stay inside dstPitch x dstRows bytes: whatever would fall
// outside is dropped.
void CoverageBlurMask(uint8_t* dst, int32_t dstPitch, int32_t unused, int32_t dstRows, const uint8_t* src,
                      int32_t srcPitch, int32_t width, int32_t height, int32_t r, int32_t g);

// The MMX forms, in plain code: pairs of mask bytes 255 copy the colour, pairs
// of 0 leave the pixels, everything else goes through the formula.
void MaskMix64NoAlphaRowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskMix64NoAlphaRowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskComposite64RowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskComposite64RowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskPremul64RowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
void MaskPremul64RowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
