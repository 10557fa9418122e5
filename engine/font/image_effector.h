// IGImageEffector: decorates any image with alpha the way glyphs are decorated: tinted
// with a colour or a vertical gradient, outlined around its opaque parts and given a
// drop shadow, into a new, larger image. Keeps no state.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/image/gear_color.h"

struct IGBg;

inline constexpr GUID CLSID_GearImageEffector = MakeGUID("{EDACA1CF-33FC-41E5-811A-EEB66541E0A7}");
inline constexpr HRESULT GEAR_E_EFFECT_NO_IMAGE = static_cast<HRESULT>(0x80010004u);

// Modes: 0 none (the image keeps its own colours), 1 one colour, 2 a gradient from the
// first colour to the second.
struct GearImageEffectParam {
    int32_t colorMode = 0;
    GearColor color, color2;
    int32_t outlineMode = 0;
    int32_t outlineSize = 0;
    GearColor outlineColor, outlineColor2;
    int32_t shadowMode = 0;
    int32_t shadowDx = 0, shadowDy = 0;
    GearColor shadowColor, shadowColor2;
};

struct IGImageEffector : IUnknown {
    // 0 with *out the new image (a reference for the caller); GEAR_E_EFFECT_NO_IMAGE when
    // it cannot be made.
    virtual HRESULT Apply(const GearImageEffectParam* param, IGBg* source, IGBg** out) = 0;
};
