// Rule-image transition rows: a from row and a to row mixed pixel by pixel
// with the weight a ramp table gives for the pixel's rule byte.
//
// Portable rows read 256 32-bit weights (0 = from, 256 = to; larger entries
// act as 256). The MMX forms of the two RGB rows read the 16-bit ramp of
// BuildRampTable16 instead (0 = to, 32640 = about from) and mix all four
// channels. The destination may be the from or the to row.
#pragma once

#include <cstdint>

void RuleRowMixARGB(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                    int32_t count);
void RuleRowMixRGB(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                   int32_t count);
void RuleRowMixOver(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                    int32_t count);
// Rule bytes at or above upper keep the from pixel, those below lower take the to pixel.
void RuleRowMixARGBThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                             const void* ramp, int32_t count, int32_t upper, int32_t lower);
void RuleRowMixRGBThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                            const void* ramp, int32_t count, int32_t upper, int32_t lower);
void RuleRowMixOverThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                             const void* ramp, int32_t count, int32_t upper, int32_t lower);

struct RasterRoutineTable;
// The six rule rows, the five alpha rows, the two reversal rows and the three
// ramp builders.
void FillPortableRuleAndRampRows(RasterRoutineTable& t);
// With MMX: the two RGB rule rows and the first ramp builder, which makes the
// 16-bit ramp they read.
void SelectMmxRuleRows(RasterRoutineTable& t, bool secondForms);

// MMX forms over the 16-bit ramp: exact scalar models, the SSE2 form the table
// takes under MMX, and its second form (prefetch hints) under extended MMX.
// The threshold form decides by pairs of pixels from the first one.
void RuleRowMixRGBMmxModel(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                           const void* ramp16, int32_t count);
void RuleRowMixRGBThresholdMmxModel(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                                    const void* ramp16, int32_t count, int32_t upper, int32_t lower);
void RuleRowMixRGBMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                      const void* ramp16, int32_t count);
void RuleRowMixRGBMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                       const void* ramp16, int32_t count);
void RuleRowMixRGBThresholdMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                               const void* ramp16, int32_t count, int32_t upper, int32_t lower);
void RuleRowMixRGBThresholdMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                                const void* ramp16, int32_t count, int32_t upper, int32_t lower);
