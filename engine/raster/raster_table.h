// The process-wide routine table of the raster library and its set-up.
//
// Every per-pixel operation is a row routine reached through one entry of
// RasterRoutineTable. InitRasterRoutines stores the portable routine of each
// entry and builds the lookup tables; SelectCpuRasterRoutines then swaps in
// processor-specific forms by the bits of CpuFeatures. SetUpRasterLibrary does
// the whole sequence once per process; after it the table is read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/raster/raster_types.h"

// Variants of a blend type.
enum BlendVariant : int { BLEND_PLAIN = 0, BLEND_HOLD = 1, BLEND_OPACITY = 2, BLEND_BOTH = 3 };

// Does the blend grid have an entry of its own at (type, variant)?
// Type 0 plain goes to a block move and type 0 hold is the copy entry
// copyRowKeepAlpha; types 1, 3, 12, 14 and 15 serve hold and both with their
// plain and opacity entries; type 15 plain is the entry of type 1 plain;
// type 13 has none.
constexpr bool BlendGridHasEntry(int type, int variant) {
    // Checked type by type, this is true for 111 of the 32 * 4 cells, so ForEachRasterEntry
    // reports 111 blend entries. A type outside 0..31 is false, matching the 32-slot arrays. Being
    // constexpr, the test can also run at compile time.
    if (type < 0 || type > 31 || type == 13) return false;
    // Only the two variants that take opacity have a grid cell for type 0.
    if (type == 0) return variant == BLEND_OPACITY || variant == BLEND_BOTH;
    if (type == 15) return variant == BLEND_OPACITY;
    if (type == 1 || type == 3 || type == 12 || type == 14)
        return variant == BLEND_PLAIN || variant == BLEND_OPACITY;
    // Types 2, 4 to 11 and 16 to 31 own all four variants.
    return true;
}

// Named entries other than the blend grid, in family order.
#define RASTER_NAMED_ENTRIES(X)                                                     \
    /* copy rows */                                                                 \
    X(CopyRowFn, copyRowKeepAlpha)                                                  \
    X(CopyRowFn, copyRowAlphaOnly)                                                  \
    /* stretch rows, nearest */                                                     \
    X(StretchRowFn, stretchType0Plain)                                              \
    X(StretchRowFn, stretchType0Hold)                                               \
    X(StretchRowOpacityFn, stretchType0Opacity)                                     \
    X(StretchRowOpacityFn, stretchType0Both)                                        \
    X(StretchRowFn, stretchType1Plain)                                              \
    X(StretchRowOpacityFn, stretchType1Opacity)                                     \
    X(StretchRowFn, stretchType2Plain)                                              \
    X(StretchRowFn, stretchType2Hold)                                               \
    X(StretchRowOpacityFn, stretchType2Opacity)                                     \
    X(StretchRowOpacityFn, stretchType2Both)                                        \
    X(StretchRowFn, stretchType3Plain)                                              \
    X(StretchRowOpacityFn, stretchType3Opacity)                                     \
    X(StretchRowFn, stretchType11Plain)                                             \
    X(StretchRowFn, stretchType11Hold)                                              \
    X(StretchRowOpacityFn, stretchType11Opacity)                                    \
    X(StretchRowOpacityFn, stretchType11Both)                                       \
    X(StretchRowFn, stretchType12Plain)                                             \
    X(StretchRowOpacityFn, stretchType12Opacity)                                    \
    X(StretchRowFn, stretchType14Plain)                                             \
    X(StretchRowOpacityFn, stretchType14Opacity)                                    \
    X(StretchRowOpacityFn, stretchType15Opacity)                                    \
    /* stretch rows, bilinear */                                                    \
    X(BilinearRowFn, bilinearType0Plain)                                            \
    X(BilinearRowOpacityFn, bilinearType0Opacity)                                   \
    X(BilinearRowFn, bilinearType11Plain)                                           \
    X(BilinearRowOpacityFn, bilinearType11Opacity)                                  \
    /* box blur */                                                                  \
    X(BlurColumnUpdate16Fn, blurColumnUpdateSmall)                                  \
    X(BlurColumnUpdate16Fn, blurColumnUpdateSmallAlpha)                             \
    X(BlurColumnUpdate32Fn, blurColumnUpdateLarge)                                  \
    X(BlurColumnUpdate32Fn, blurColumnUpdateLargeAlpha)                             \
    X(BlurOutputRow16Fn, blurOutputSmall)                                           \
    X(BlurOutputRow16Fn, blurOutputSmallAlpha)                                      \
    X(BlurOutputRow32Fn, blurOutputLarge)                                           \
    X(BlurOutputRow32Fn, blurOutputLargeAlpha)                                      \
    /* affine rows, nearest */                                                      \
    X(AffineRowFn, affineType0Plain)                                                \
    X(AffineRowFn, affineType0Hold)                                                 \
    X(AffineRowOpacityFn, affineType0Opacity)                                       \
    X(AffineRowOpacityFn, affineType0Both)                                          \
    X(AffineRowFn, affineType1Plain)                                                \
    X(AffineRowOpacityFn, affineType1Opacity)                                       \
    X(AffineRowFn, affineType2Plain)                                                \
    X(AffineRowFn, affineType2Hold)                                                 \
    X(AffineRowOpacityFn, affineType2Opacity)                                       \
    X(AffineRowOpacityFn, affineType2Both)                                          \
    X(AffineRowFn, affineType3Plain)                                                \
    X(AffineRowOpacityFn, affineType3Opacity)                                       \
    X(AffineRowFn, affineType11Plain)                                               \
    X(AffineRowFn, affineType11Hold)                                                \
    X(AffineRowOpacityFn, affineType11Opacity)                                      \
    X(AffineRowOpacityFn, affineType11Both)                                         \
    X(AffineRowFn, affineType12Plain)                                               \
    X(AffineRowOpacityFn, affineType12Opacity)                                      \
    X(AffineRowFn, affineType14Plain)                                               \
    X(AffineRowOpacityFn, affineType14Opacity)                                      \
    X(AffineRowOpacityFn, affineType15Opacity)                                      \
    /* affine rows, bilinear */                                                     \
    X(AffineRowFn, affineBilinearType0Plain)                                        \
    X(AffineRowOpacityFn, affineBilinearType0Opacity)                               \
    X(AffineRowFn, affineBilinearType11Plain)                                       \
    X(AffineRowOpacityFn, affineBilinearType11Opacity)                              \
    /* colour key */                                                                \
    X(ColorKeyRowFn, colorKeyRow)                                                   \
    /* alpha scaling, reversal, ramps */                                            \
    X(ScaleAlphaRowFn, scaleAlphaRow)                                               \
    X(ScaleAlphaMaskRowFn, scaleAlphaMask64Row)                                     \
    X(ScaleAlphaMaskStrengthRowFn, scaleAlphaMask64StrengthRow)                     \
    X(ScaleAlphaMaskRowFn, scaleAlphaMaskRow)                                       \
    X(ScaleAlphaMaskStrengthRowFn, scaleAlphaMaskStrengthRow)                       \
    X(ReverseRow32Fn, reverseRow32)                                                 \
    X(ReverseRow8Fn, reverseRow8)                                                   \
    X(RampBuilderFn, buildRampTable)                                                \
    X(RampBuilderFn, buildRampTableB)                                               \
    X(RampBuilderFn, buildRampTableC)                                               \
    /* rule-image rows, in table order */                                           \
    X(RuleRowFn, ruleRowMixRGB)                                                     \
    X(RuleRowThresholdFn, ruleRowMixRGBThreshold)                                   \
    X(RuleRowFn, ruleRowMixOver)                                                    \
    X(RuleRowThresholdFn, ruleRowMixOverThreshold)                                  \
    X(RuleRowFn, ruleRowMixARGB)                                                    \
    X(RuleRowThresholdFn, ruleRowMixARGBThreshold)                                  \
    /* block line decoder */                                                        \
    X(BlockLineDecodeFn, blockLineDecode)                                           \
    X(BlockLineDecodeRangeFn, blockLineDecodeRange)                                 \
    /* coded data */                                                                \
    X(RiceChannelFn, decodeRiceChannel)                                             \
    X(RiceChannelFn, decodeRiceChannelPixels)                                       \
    X(LzssRingFn, lzssDecodeRing)                                                   \
    X(MergeDeltaFn, mergeDeltaChannels3)                                            \
    X(MergeDeltaFn, mergeDeltaChannels4)                                            \
    X(SwapRows32Fn, swapRows32)                                                     \
    X(SwapBlocksFn, swapBlocks)                                                     \
    /* coverage masks */                                                            \
    X(MaskRowFn, maskMix64Row)                                                      \
    X(MaskRowOpacityFn, maskMix64OpacityRow)                                        \
    X(MaskRowFn, maskMixRow)                                                        \
    X(MaskRowOpacityFn, maskMixOpacityRow)                                          \
    X(MaskRowFn, maskMix64NoAlphaRow)                                               \
    X(MaskRowOpacityFn, maskMix64NoAlphaOpacityRow)                                 \
    X(MaskRowFn, maskMixNoAlphaRow)                                                 \
    X(MaskRowOpacityFn, maskMixNoAlphaOpacityRow)                                   \
    X(MaskRowFn, maskPremul64Row)                                                   \
    X(MaskRowOpacityFn, maskPremul64OpacityRow)                                     \
    X(MaskRowFn, maskPremulRow)                                                     \
    X(MaskRowOpacityFn, maskPremulOpacityRow)                                       \
    X(MaskRowFn, maskComposite64Row)                                                \
    X(MaskRowOpacityFn, maskComposite64OpacityRow)                                  \
    X(MaskRowFn, maskCompositeRow)                                                  \
    X(MaskRowOpacityFn, maskCompositeOpacityRow)                                    \
    X(CoverageRowFn, coverageScaleRow)                                              \
    X(CoverageRowFn, coverageAccumulateRow)                                         \
    X(CoverageBlurFn, coverageBlurMask)                                             \
    /* dithering */                                                                 \
    X(DitherRow16Fn, ditherRowTo555)                                                \
    X(DitherRow16Fn, ditherRowTo565)                                                \
    X(DitherRow8Fn, ditherRowToPalette)                                             \
    /* copies, fills, conversions and the rest */                                   \
    X(CopyRowFn, copyRow)                                                           \
    X(CopyRowFn, copyRowOpaque)                                                     \
    X(MixRowsFn, mixRowsARGB)                                                       \
    X(MixRowsFn, mixRowsRGB)                                                        \
    X(MixRowsFn, mixRowsComposite)                                                  \
    X(FlattenRowFn, flattenOverColorRow)                                            \
    X(ColorRowFn, blendColorPremulRow)                                              \
    X(ColorRowFn, mixColorRow)                                                      \
    X(ColorRowFn, compositeColorRow)                                                \
    X(FillRowFn, fillRow)                                                           \
    X(FillRowFn, fillRowStream)                                                     \
    X(FillRowFn, fillColorKeepAlphaRow)                                             \
    X(FillRowFn, fillAlphaRow)                                                      \
    X(InPlaceRowFn, premultiplyRow)                                                 \
    X(InPlaceRowFn, unpremultiplyRow)                                               \
    X(CopyRowFn, unpremultiplyCopyRow)                                              \
    X(CurveRowFn, applyCurveRow)                                                    \
    X(CurveRowFn, applyCurvePremulRow)                                              \
    X(ToneCurveBuilderFn, buildToneCurveTable)                                      \
    X(ConvertRow16Fn, rgb555ToArgbRow)                                              \
    X(ConvertRow8Fn, rgb24ToArgbRow)                                                \
    X(ConvertRow8Fn, rgb24ToArgbRowB)                                               \
    X(ConvertRow8Fn, greyToArgbRow)                                                 \
    X(ExpandRowFn, expand1bppRow)                                                   \
    X(ExpandRowFn, expand4bppRow)                                                   \
    X(ExpandRowFn, expand8bppRow)                                                   \
    X(ConvertRow8Fn, setAlphaFromBytesRow)                                          \
    X(ToByteRow16Fn, rgb555ToGreyRow)                                               \
    X(ToByteRow8Fn, rgb24ToGreyRow)                                                 \
    X(ToByteRow32Fn, argbToGreyRow)                                                 \
    X(ExpandToByteRowFn, expand1bppToByteRow)                                       \
    X(ToByteRow8Fn, unpack1bppRow)                                                  \
    X(ExpandToByteRowFn, expand4bppToByteRow)                                       \
    X(ToByteRow8Fn, unpack4bppRow)                                                  \
    X(ExpandToByteRowFn, expand8bppToByteRow)                                       \
    X(InPlaceRowFn, greyscaleRow)                                                   \
    X(UpsampleRowFn, upsample2xRow)                                                 \
    X(UpsampleRowFn, upsample2xMirroredRow)                                         \
    X(AverageRowsFn, averageRows)                                                   \
    /* the empty routine */                                                         \
    X(EmptyRoutineFn, emptyRoutine)

// A plain aggregate: every blend slot and named entry defaults to null, so RasterRoutineTable{} is
// an empty table and assigning it clears one, as FillPortableRasterRoutines does. Callers call an
// entry directly, so an entry left null by both the fill and the selection must not be called.
struct RasterRoutineTable {
    // Blend grid [type]; slots for which BlendGridHasEntry is false stay null.
    BlendRowFn blendPlain[32] = {};
    // Indexed by blend type 0..31. Hold rows share the BlendRowFn signature with plain rows.
    BlendRowFn blendHold[32] = {};
    // Opacity and both rows share the BlendRowOpacityFn signature.
    BlendRowOpacityFn blendOpacity[32] = {};
    BlendRowOpacityFn blendBoth[32] = {};

// Each X(type, name) of the list becomes a field of that type set to nullptr. ForEachRasterEntry
// expands the same list, so adding a line adds both the field and its visit. Fields follow the
// list's order in memory, after the blend grid.
#define RASTER_DECLARE_ENTRY(type, name) type name = nullptr;
    RASTER_NAMED_ENTRIES(RASTER_DECLARE_ENTRY)
#undef RASTER_DECLARE_ENTRY
};

// Calls fn(name, routine address) for each of the table's entries, blend grid
// first (named "blend<type><variant>"), then the named entries in order.
void ForEachRasterEntry(const RasterRoutineTable& table,
                        const std::function<void(std::string_view, const void*)>& fn);

// The process-wide table and feature word.
extern RasterRoutineTable RasterRoutines;
// Stays 0 until SetUpRasterLibrary stores the probe's result. With 0, SelectRasterRoutinesFor
// still installs the coded rows and the CPU colour rows, then stops before the MMX forms.
extern CpuFeatureWord CpuFeatures;

// Probe (cpu_probe.cpp).
CpuFeatureWord ProbeCpuFeatures();
uint64_t ReadTimeStampCounter();

// Leaf values the probe reads, so that the word's composition can be checked
// for any processor.
struct CpuidSnapshot {
    // A default snapshot reports CPUID present, with every leaf value 0.
    bool hasCpuid = true;
    uint32_t maxLeaf = 0;
    uint32_t vendor[3] = {};  // leaf 0 in the order ebx, edx, ecx
    uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Edx = 0;
    uint32_t maxExtLeaf = 0;
    uint32_t ext1Edx = 0;
};
CpuFeatureWord ComposeCpuFeatureWord(const CpuidSnapshot& cpu);

// Stores the portable routine of every built entry.
void FillPortableRasterRoutines(RasterRoutineTable& table);
// Replaces entries by the forms the feature word selects; a pure function of
// the word, so tests can build the table for any processor.
void SelectRasterRoutinesFor(RasterRoutineTable& table, CpuFeatureWord features);

// The process-wide steps, in the order the set-up runs them.
void InitRasterRoutines();       // portable fill of RasterRoutines, then BuildRasterTables
// Must follow InitRasterRoutines, whose portable fill assigns a cleared table and would wipe any
// earlier selection. On its own it only overwrites, so entries it does not touch keep their
// portable routines.
void SelectCpuRasterRoutines();  // SelectRasterRoutinesFor(RasterRoutines, CpuFeatures)

// Runs probe, InitRasterRoutines and SelectCpuRasterRoutines once per process.
// Safe to call from every image construction; later calls return at once.
void SetUpRasterLibrary();
