/*
 * Decorates any image that has alpha. The new image is larger than the source by the outline size
 * on every side and by the shadow offset. The shadow and the outline use one coverage map: each
 * pixel is the source alpha summed over the square within s, clamped to 255, and with s = 0 it is
 * the plain alpha. Drawing goes in this order: shadow, then outline, then the source and/or its
 * tint. Example: a 20×10 source with outline 2 and shadow (3, -1) gives a 27×15 image, with the
 * source placed at (2, 3).
 */
#include "engine/font/gear_image_effector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/font/glyph_decoration.h"
#include "engine/image/bg.h"

HRESULT GearImageEffector::Apply(const GearImageEffectParam* param, IGBg* source, IGBg** out) {
    if (!param || !source || !out) return E_FAIL;
    int w = 0, h = 0;
    source->GetWidthHeight(&w, &h);
    // A negative outline size counts as 0.
    const int s = param->outlineMode != 0 ? std::max(param->outlineSize, 0) : 0;
    int64_t ow = w, oh = h;
    int px = 0, py = 0;
    if (param->outlineMode != 0) {
        ow += 2 * int64_t{s};
        oh += 2 * int64_t{s};
        px = py = s;
    }
    const int dx = param->shadowMode != 0 ? param->shadowDx : 0, dy = param->shadowMode != 0 ? param->shadowDy : 0;
    if (param->shadowMode != 0) {
        ow += std::abs(int64_t{dx});
        oh += std::abs(int64_t{dy});
        // A negative offset moves the source right or down instead, so the shadow still starts at
        // 0.
        if (dx < 0) px -= dx;
        if (dy < 0) py -= dy;
    }
    constexpr int64_t kMaxSide = 0x4000;
    // An empty source is refused as well.
    if (w <= 0 || h <= 0 || ow > kMaxSide || oh > kMaxSide) return GEAR_E_EFFECT_NO_IMAGE;

    ref_ptr<IGBg> o(new GearBg());
    if (FAILED(o->Create(static_cast<int>(ow), static_cast<int>(oh), true, false))) return GEAR_E_EFFECT_NO_IMAGE;
    const int pitch = o->GetPitch();
    auto at = [&](int x, int y) { return o->GetLineTable()[y] + x; };

    // The coverage map: the source's alpha, or with an outline the clamped sum of the
    // alphas within s pixels.
    const uint32_t* const* lines = source->GetLineTableConst();
    const int mw = w + 2 * s, mh = h + 2 * s;
    // With no outline, s is 0 and the map is just w×h copies of the source alpha.
    std::vector<uint8_t> map(static_cast<size_t>(mw) * mh, 0);
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            uint32_t sum = 0;
            // The alphas are summed, not merged: two half-covered neighbours at 128 each already
            // reach the 255 clamp.
            for (int sy = std::max(y - 2 * s, 0); sy <= std::min(y, h - 1); ++sy)
                for (int sx = std::max(x - 2 * s, 0); sx <= std::min(x, w - 1); ++sx) sum += lines[sy][sx] >> 24;
            map[static_cast<size_t>(y) * mw + x] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
        }
    }
    auto pair = [](int mode, const GearColor& c1, const GearColor& c2) {
        // Mode 2 sets the gradient's bottom colour to the second colour; any other mode uses the
        // first colour at both ends.
        return std::make_pair(c1.Argb(), (mode == 2 ? c2 : c1).Argb());
    };
    if (param->shadowMode == 1 || param->shadowMode == 2) {
        auto [c1, c2] = pair(param->shadowMode, param->shadowColor, param->shadowColor2);
        // The shadow map is placed at the positive part of the offset.
        GearBlendCoverage(at(std::max(dx, 0), std::max(dy, 0)), pitch, map.data(), mw, mh, c1, c2);
    }
    if (param->outlineMode == 1 || param->outlineMode == 2) {
        auto [c1, c2] = pair(param->outlineMode, param->outlineColor, param->outlineColor2);
        const bool shadow = param->shadowMode != 0;
        // With a shadow, the outline moves by the negative part of the offset, which keeps it
        // around the source placed at (px, py).
        GearBlendCoverage(at(shadow ? std::max(-dx, 0) : 0, shadow ? std::max(-dy, 0) : 0), pitch, map.data(), mw, mh,
                          c1, c2);
    }
    const int mode = param->colorMode;
    // The source itself is copied when there is no tint, or when a tint colour is not fully
    // opaque; otherwise only the tint is drawn over the outline and shadow.
    if (mode == 0 || (mode == 1 && param->color.alpha != 255) ||
        (mode == 2 && (param->color.alpha != 255 || param->color2.alpha != 255)))
        o->Blt(source, px, py, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    if (mode == 1 || mode == 2) {
        auto [c1, c2] = pair(mode, param->color, param->color2);
        // A source with alpha is tinted through its own alpha; a source without alpha has its
        // whole rectangle filled.
        if (source->HasAlpha())
            GearBlendAlpha(at(px, py), pitch, source->GetBitsConst(), w, h, c1, c2);
        else
            GearBlendFill(at(px, py), pitch, w, h, c1, c2);
    }
    *out = o.Get();
    (*out)->AddRef();
    return S_OK;
}
