// Shared value types of the software raster library: pixels, surfaces and
// the row-routine shapes that live in the routine table.
#pragma once

#include <cstdint>

// 0xAARRGGBB words; the library never owns the pixels a surface points at.
struct RasterSurface {
    // Pixel x of row y lies y * pitch + 4 * x bytes from this pointer. Step between rows through a
    // byte pointer, because adding pitch to a uint32_t* would move four times too far.
    uint32_t* bits = nullptr;  // first pixel of the top row
    // With a negative pitch each later row sits lower in memory, so the top row has the highest
    // address and the image is stored bottom-up.
    int32_t pitch = 0;         // bytes from one row to the next, may be negative
    // Counts pixels, not bytes. When pitch equals 4 * width the rows lie back to back in memory.
    int32_t width = 0;
    // Number of rows. The last row starts (height - 1) * pitch bytes from bits.
    int32_t height = 0;
};

// left, top, right, bottom; right and bottom exclusive.
struct RasterRect {
    // Right and bottom are exclusive, so the rectangle is right - left pixels wide and bottom -
    // top pixels tall: {2, 3, 10, 7} covers columns 2 to 9 and rows 3 to 6, eight by four pixels.
    int32_t left = 0;
    int32_t top = 0;
    // A rectangle with right <= left or bottom <= top covers no pixel, and a default-constructed
    // one is such an empty rectangle at the origin.
    int32_t right = 0;
    int32_t bottom = 0;
};

using CpuFeatureWord = uint32_t;

// A CpuFeatureWord packs two 4-bit fields into its low byte and one flag bit per feature from bit
// 16 up. No member uses bits 8 to 15, so the fields and flags never overlap, and each flag is
// tested with word & flag.
enum CpuFeatureBits : uint32_t {
    // Family field in bits 0 to 3: word & CPU_FAMILY_MASK gives a value from 0 to 15.
    CPU_FAMILY_MASK = 0xF,
    // Vendor field in bits 4 to 7: (word & CPU_VENDOR_MASK) >> 4 gives a value from 0 to 15.
    CPU_VENDOR_MASK = 0xF0,
    // Feature flags start here. Each is a single bit, so several combine with | into one word, and
    // a word with none set carries only its two fields.
    CPU_FPU = 0x10000,
    // CPU_MMX and CPU_MMX_EXT are separate bits, so the extended set has to be tested through
    // CPU_MMX_EXT itself; the plain bit says nothing about it.
    CPU_MMX = 0x20000,
    CPU_3DNOW = 0x40000,
    CPU_SSE = 0x80000,
    CPU_CMOV = 0x100000,
    CPU_3DNOW_EXT = 0x200000,
    CPU_MMX_EXT = 0x400000,
    CPU_SSE2 = 0x800000,
    // Highest flag, bit 24; no member uses the bits above it.
    CPU_TSC = 0x1000000,
};

// Blend rows.
using BlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
using BlendRowOpacityFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity);

// Stretch rows: pixel i samples src[(x + i * step) >> 16].
using StretchRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step);
using StretchRowOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x,
                                     int32_t step, int32_t opacity);
using BilinearRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* upper, const uint32_t* lower,
                               int32_t fy, int32_t x, int32_t step);
using BilinearRowOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* upper,
                                      const uint32_t* lower, int32_t fy, int32_t x, int32_t step,
                                      int32_t opacity);

// Box-blur rows. Sums are four per column in the order blue, green, red, alpha:
// 16-bit for windows below 256 pixels, 32-bit above.
using BlurColumnUpdate16Fn = void (*)(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving,
                                      int32_t count);
using BlurColumnUpdate32Fn = void (*)(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving,
                                      int32_t count);
using BlurOutputRow16Fn = void (*)(uint32_t* dst, uint16_t* running, const uint16_t* entering,
                                   const uint16_t* leaving, int32_t n, int32_t count);
using BlurOutputRow32Fn = void (*)(uint32_t* dst, uint32_t* running, const uint32_t* entering,
                                   const uint32_t* leaving, int32_t n, int32_t count);

// Affine rows.
using AffineRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                             int32_t du, int32_t dv, int32_t pitch);
using AffineRowOpacityFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u,
                                    int32_t v, int32_t du, int32_t dv, int32_t pitch, int32_t opacity);

// Copies, fills, conversions.
using CopyRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
using MixRowsFn = void (*)(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
using ColorRowFn = void (*)(uint32_t* row, int32_t count, uint32_t k, int32_t o);
using FlattenRowFn = void (*)(uint32_t* row, uint32_t k, int32_t count);
using FillRowFn = void (*)(uint32_t* row, int32_t count, uint32_t v);
using InPlaceRowFn = void (*)(uint32_t* row, int32_t count);
using CurveRowFn = void (*)(uint32_t* row, int32_t count, const uint8_t* curves);
// Only declared here: the builders take their parameters by pointer, so this incomplete type is
// enough for the signature, and only code that reads the fields needs the full definition.
struct ToneCurveParams;
using ToneCurveBuilderFn = void (*)(uint8_t* curves, const ToneCurveParams* params);
using ConvertRow16Fn = void (*)(uint32_t* dst, const uint16_t* src, int32_t count);
using ConvertRow8Fn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count);
using ExpandRowFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
using ToByteRow16Fn = void (*)(uint8_t* dst, const uint16_t* src, int32_t count);
using ToByteRow8Fn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count);
using ToByteRow32Fn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count);
using ExpandToByteRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
using UpsampleRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* src);
using AverageRowsFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b);

// Colour key, alpha scaling, reversal, ramps, rule images, coded data, masks, dithering.
using ColorKeyRowFn = void (*)(uint32_t* row, int32_t count, uint32_t key);
using ScaleAlphaRowFn = void (*)(uint32_t* row, int32_t count, int32_t amount);
using ScaleAlphaMaskRowFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count);
using ScaleAlphaMaskStrengthRowFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count,
                                             int32_t strength);
using ReverseRow32Fn = void (*)(uint32_t* row, int32_t count);
using ReverseRow8Fn = void (*)(uint8_t* row, int32_t count);
using RampBuilderFn = int32_t (*)(void* table, int32_t level, int32_t width);
using RuleRowFn = void (*)(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                           const void* ramp, int32_t count);
using RuleRowThresholdFn = void (*)(uint32_t* dst, const uint32_t* from, const uint32_t* to,
                                    const uint8_t* rule, const void* ramp, int32_t count, int32_t upper,
                                    int32_t lower);
// Decoders of coded data also take the size of what they read (residual bytes,
// stream bytes) or write (output bytes) and never touch memory past it.
using BlockLineDecodeFn = uint32_t (*)(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks,
                                       const uint8_t* modes, int32_t stride, const uint8_t* residuals,
                                       uint32_t left, int32_t oddOffset, uint32_t flags, int32_t residualBytes);
using BlockLineDecodeRangeFn = uint32_t (*)(const uint32_t* above, uint32_t* out, int32_t width,
                                            int32_t first, int32_t end, const uint8_t* modes, int32_t stride,
                                            const uint8_t* residuals, uint32_t left, int32_t oddOffset,
                                            uint32_t flags, int32_t residualBytes);
using RiceChannelFn = void (*)(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
using LzssRingFn = int32_t (*)(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t inLength, uint8_t* ring,
                               int32_t ringPos);
using MergeDeltaFn = void (*)(uint32_t* out, const uint32_t* above, const uint8_t* const* channels,
                              int32_t count);
using SwapRows32Fn = void (*)(uint32_t* a, uint32_t* b, int32_t count);
using SwapBlocksFn = void (*)(void* a, void* b, int32_t size);
using MaskRowFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k);
using MaskRowOpacityFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o);
using CoverageRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, int32_t factor);
using CoverageBlurFn = void (*)(uint8_t* dst, int32_t dstPitch, int32_t unused, int32_t dstRows,
                                const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                                int32_t radius, int32_t gain);
using DitherRow16Fn = void (*)(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using DitherRow8Fn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using EmptyRoutineFn = void (*)();
