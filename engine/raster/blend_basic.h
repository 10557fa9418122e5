// Blend types 0..15: portable rows, the MMX forms as exact scalar models of
// their 16-bit word arithmetic, and the SSE2 versions of those forms.
//
// Every row blends count source pixels into the destination in place; a count
// of 0 or less touches nothing. The MMX forms of types 2, 3, 11 and 12 plain
// test source pixels in pairs; for types 2, 11 and 12 where the pairs start
// depends on the destination address, so their results depend on it too.
#pragma once

#include <cstdint>

#include "engine/raster/raster_types.h"

enum BlendType : int32_t {
    BLEND_COPY = 0,
    BLEND_COPY_OPAQUE = 1,
    BLEND_ALPHA = 2,
    BLEND_ALPHA_COMPOSITE = 3,
    BLEND_ADD = 4,
    BLEND_LINEAR_BURN = 5,
    BLEND_MULTIPLY = 6,
    BLEND_COLOR_DODGE = 7,
    BLEND_DARKEN = 8,
    BLEND_LIGHTEN = 9,
    BLEND_SCREEN = 10,
    BLEND_PREMUL = 11,
    BLEND_PREMUL_COMPOSITE = 12,
    BLEND_ALPHA_OVER_PREMUL = 14,
    BLEND_PREMUL_OPAQUE = 15,
};

// Entries of one type by variant; an entry the grid does not have is null
// (type 0 plain and hold, the hold and both slots of 1, 3, 12, 14 and 15,
// every slot of 13). Type 1 plain is CopyRowOpaque, shared with type 15.
struct BasicBlendRows {
    BlendRowFn plain = nullptr;
    BlendRowFn hold = nullptr;
    BlendRowOpacityFn opacity = nullptr;
    BlendRowOpacityFn both = nullptr;
};

BasicBlendRows PortableBasicBlendRows(int type);

// Which form of an MMX-selected entry: the models, the MMX form the table
// takes, or its second form (prefetch hints, same results). Entries that keep
// their portable routine under MMX are null in all three.
enum class BasicBlendForm { Model, Mmx, MmxSecond };
BasicBlendRows MmxBasicBlendRows(int type, BasicBlendForm form);

struct RasterRoutineTable;
// Stores the portable rows of types 0..15 (type 0 hold is the copy entry
// that the table's own fill stores).
void FillPortableBasicBlendRows(RasterRoutineTable& t);
// The MMX forms, or their second forms with extended MMX.
void SelectMmxBasicBlendRows(RasterRoutineTable& t, bool secondForms);
