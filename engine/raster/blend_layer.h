// Layer blend types 16..31: portable rows, their MMX-form models and the
// SSE2 versions of those forms.
#pragma once

#include <cstdint>

#include "engine/raster/raster_types.h"

enum LayerBlendType : int32_t {
    LAYER_BLEND_NORMAL = 16,
    LAYER_BLEND_ADD = 17,
    LAYER_BLEND_LINEAR_BURN = 18,
    LAYER_BLEND_MULTIPLY = 19,
    LAYER_BLEND_SCREEN = 20,
    LAYER_BLEND_OVERLAY = 21,
    LAYER_BLEND_HARD_LIGHT = 22,
    LAYER_BLEND_SOFT_LIGHT = 23,
    LAYER_BLEND_COLOR_DODGE = 24,
    LAYER_BLEND_COLOR_DODGE_SCALED = 25,
    LAYER_BLEND_COLOR_BURN = 26,
    LAYER_BLEND_LIGHTEN = 27,
    LAYER_BLEND_DARKEN = 28,
    LAYER_BLEND_DIFFERENCE = 29,
    LAYER_BLEND_DIFFERENCE_SCALED = 30,
    LAYER_BLEND_EXCLUSION = 31,
};

// The four rows of one type, by variant (plain, hold, opacity, both).
struct LayerBlendRows {
    BlendRowFn plain;
    BlendRowFn hold;
    BlendRowOpacityFn opacity;
    BlendRowOpacityFn both;
};

// Portable rows of type 16..31.
LayerBlendRows PortableLayerBlendRows(int type);
// MMX forms as exact scalar models of their 16-bit word arithmetic.
LayerBlendRows MmxModelLayerBlendRows(int type);
// The forms the table takes under MMX: SSE2 versions where they pay, the
// models otherwise (table lookups per byte gain nothing from SIMD).
LayerBlendRows MmxLayerBlendRows(int type);
