/*
 * Owns the process-wide routine table and feature word and fills them. The portable fill writes
 * entries into a freshly cleared table, and the selection step then overwrites entries with forms
 * chosen by the feature bits. The set-up runs the probe, the portable fill with the lookup-table
 * build, and the selection once under std::call_once. Order matters: the portable fill resets the
 * whole table, so a selection made before it would be lost. ForEachRasterEntry walks any table,
 * blend grid first, and reports each entry by name.
 */
#include "engine/raster/raster_table.h"

#include <mutex>
#include <string>

#include "engine/raster/affine_rows.h"
#include "engine/raster/blend_basic.h"
#include "engine/raster/blend_layer.h"
#include "engine/raster/block_line.h"
#include "engine/raster/box_blur.h"
#include "engine/raster/coded_channels.h"
#include "engine/raster/colour_rows_packed.h"
#include "engine/raster/coverage_mask.h"
#include "engine/raster/dither.h"
#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/rule_rows.h"
#include "engine/raster/stretch.h"

// InitRasterRoutines and SelectCpuRasterRoutines write it, and SetUpRasterLibrary runs both once.
RasterRoutineTable RasterRoutines;
// Stays 0 until the probe in SetUpRasterLibrary stores its result.
CpuFeatureWord CpuFeatures = 0;

void ForEachRasterEntry(const RasterRoutineTable& t, const std::function<void(std::string_view, const void*)>& fn) {
    // Indexed by BlendVariant, whose values run 0 to 3 in this order.
    static const char* const variantNames[4] = {"Plain", "Hold", "Opacity", "Both"};
    for (int type = 0; type < 32; ++type) {
        for (int v = 0; v < 4; ++v) {
            // Cells the grid does not own are skipped, so their null slots are never reported.
            if (!BlendGridHasEntry(type, v)) continue;
            const void* p = nullptr;
            switch (v) {
            case BLEND_PLAIN: p = reinterpret_cast<const void*>(t.blendPlain[type]); break;
            case BLEND_HOLD: p = reinterpret_cast<const void*>(t.blendHold[type]); break;
            case BLEND_OPACITY: p = reinterpret_cast<const void*>(t.blendOpacity[type]); break;
            default: p = reinterpret_cast<const void*>(t.blendBoth[type]); break;
            }
            // Joins type and variant into a name; for example, type 2 hold gives "blend2Hold".
            fn("blend" + std::to_string(type) + variantNames[v], p);
        }
    }
// Each named entry is reported under its field name, stringised by the macro, in the list's order.
#define RASTER_VISIT_ENTRY(type, name) fn(#name, reinterpret_cast<const void*>(t.name));
    RASTER_NAMED_ENTRIES(RASTER_VISIT_ENTRY)
#undef RASTER_VISIT_ENTRY
}

void FillPortableRasterRoutines(RasterRoutineTable& t) {
    // Clears every entry to null first, so nothing from an earlier fill or selection survives.
    t = RasterRoutineTable{};

    t.copyRowKeepAlpha = CopyRowKeepAlpha;
    t.copyRowAlphaOnly = CopyRowAlphaOnly;
    t.blendPlain[1] = CopyRowOpaque;  // also type 15 plain

    // Layer blend types 16 to 31 take all four variants from the portable layer rows.
    for (int type = 16; type < 32; ++type) {
        LayerBlendRows rows = PortableLayerBlendRows(type);
        t.blendPlain[type] = rows.plain;
        t.blendHold[type] = rows.hold;
        t.blendOpacity[type] = rows.opacity;
        t.blendBoth[type] = rows.both;
    }

    // The family fills run before the assignments below. Any of these entries that a family fill
    // also sets therefore ends up with the value assigned below.
    FillPortableBasicBlendRows(t);
    FillPortableRuleAndRampRows(t);
    FillPortableStretchRows(t);
    FillPortableBlurRows(t);
    FillPortableAffineRows(t);
    FillPortableCoverageMaskRows(t);
    FillPortableDitherRows(t);
    FillPortableCodedRows(t);
    FillPortableBlockLineRows(t);

    t.copyRow = CopyRow;
    t.copyRowOpaque = CopyRowOpaque;
    t.mixRowsARGB = MixRowsARGB;
    t.mixRowsRGB = MixRowsRGB;
    t.mixRowsComposite = MixRowsComposite;
    t.flattenOverColorRow = FlattenOverColorRow;
    t.blendColorPremulRow = BlendColorPremulRow;
    t.mixColorRow = MixColorRow;
    t.compositeColorRow = CompositeColorRow;
    t.fillRow = FillRow;
    // The stream fill shares the portable fill routine.
    t.fillRowStream = FillRow;
    t.fillColorKeepAlphaRow = FillColorKeepAlphaRow;
    t.fillAlphaRow = FillAlphaRow;
    t.premultiplyRow = PremultiplyRow;
    t.unpremultiplyRow = UnpremultiplyRow;
    t.unpremultiplyCopyRow = UnpremultiplyCopyRow;
    t.applyCurveRow = ApplyCurveRow;
    t.applyCurvePremulRow = ApplyCurvePremulRow;
    t.buildToneCurveTable = BuildToneCurveTable;
    t.rgb555ToArgbRow = Rgb555ToArgbRow;
    t.rgb24ToArgbRow = Rgb24ToArgbRow;
    // The second 24-bit conversion shares the portable routine of the first.
    t.rgb24ToArgbRowB = Rgb24ToArgbRow;
    t.greyToArgbRow = GreyToArgbRow;
    t.expand1bppRow = Expand1bppRow;
    t.expand4bppRow = Expand4bppRow;
    t.expand8bppRow = Expand8bppRow;
    t.setAlphaFromBytesRow = SetAlphaFromBytesRow;
    t.rgb555ToGreyRow = Rgb555ToGreyRow;
    t.rgb24ToGreyRow = Rgb24ToGreyRow;
    t.argbToGreyRow = ArgbToGreyRow;
    t.expand1bppToByteRow = Expand1bppToByteRow;
    t.unpack1bppRow = Unpack1bppRow;
    t.expand4bppToByteRow = Expand4bppToByteRow;
    t.unpack4bppRow = Unpack4bppRow;
    t.expand8bppToByteRow = Expand8bppToByteRow;
    t.greyscaleRow = GreyscaleRow;
    t.upsample2xRow = Upsample2xRow;
    t.upsample2xMirroredRow = Upsample2xMirroredRow;
    t.averageRows = AverageRows;
    t.emptyRoutine = EmptyRasterRoutine;
}

void SelectRasterRoutinesFor(RasterRoutineTable& t, CpuFeatureWord features) {
    const bool mmx = features & CPU_MMX;
    const bool mmxExt = features & CPU_MMX_EXT;
    const bool sse = features & CPU_SSE;
    // Installed whatever the word, 0 included.
    SelectCodedRows(t, mmx, mmxExt);
    // The colour-key row is replaced only when the CMOV bit is set.
    if (features & CPU_CMOV) SelectCmovColorKeyRow(t);
    SelectCpuColourRows(t, features);  // the SSE fills need no MMX
    if (!mmx) return;  // everything below needs MMX

    // Layer blend types 16 to 31 switch to the MMX rows for all four variants.
    for (int type = 16; type < 32; ++type) {
        LayerBlendRows rows = MmxLayerBlendRows(type);
        t.blendPlain[type] = rows.plain;
        t.blendHold[type] = rows.hold;
        t.blendOpacity[type] = rows.opacity;
        t.blendBoth[type] = rows.both;
    }
    SelectMmxBasicBlendRows(t, mmxExt);
    SelectMmxRuleRows(t, mmxExt);
    SelectMmxStretchRows(t);
    // Blur level is 1 without the MMX extensions, 2 with them, and 3 with them and SSE.
    SelectMmxBlurRows(t, !mmxExt ? 1 : (sse ? 3 : 2));
    SelectMmxAffineRows(t);
    SelectMmxCoverageMaskRows(t, mmxExt);
    SelectMmxDitherRows(t);
    // The second flag is true only when both the MMX extensions and SSE are present.
    SelectBlockLineRows(t, mmx, mmxExt && sse);
}

void InitRasterRoutines() {
    FillPortableRasterRoutines(RasterRoutines);
    // Builds the lookup tables that the row routines read, such as CompositeShareTable and
    // UnpremultiplyTable.
    BuildRasterTables();
}

// Uses CpuFeatures as it stands, which is 0 before the probe has run.
void SelectCpuRasterRoutines() { SelectRasterRoutinesFor(RasterRoutines, CpuFeatures); }

void SetUpRasterLibrary() {
    // call_once makes concurrent first callers wait until one run finishes. Later calls return
    // without running the lambda.
    static std::once_flag once;
    std::call_once(once, [] {
        // On x86-64 the probe cannot fault and the system keeps SSE state, so
        // the guards of older platforms have nothing to catch here.
        CpuFeatures = ProbeCpuFeatures();
        // The probe runs first so the selection below reads the real feature word. The portable
        // fill runs before selection because it clears the table.
        InitRasterRoutines();
        SelectCpuRasterRoutines();
    });
}
