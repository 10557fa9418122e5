/*
 * Implements the sepia overlay. SetToneTable builds a 256-entry colour table and flags the change.
 * UpdateState reports that flag once. Draw clips the dirty rectangle to the clip and lets
 * ApplyTone replace each pixel by the entry that its average channel value selects.
 */
#include "engine/stage/sepia_sprite.h"

#include <algorithm>

GearScSepiaSprite::GearScSepiaSprite(IGBg* toneImage) {
    SetFlags(GEAR_JOB_DRAW | GEAR_JOB_PAINT);
    SetToneTable(toneImage);
}

HRESULT GearScSepiaSprite::SetToneTable(IGBg* image) {
    // The grey ramp comes first, so entry 96 is 0x606060. An 8x8 picture then overwrites entries
    // 0..63 row by row, and entries 64..255 keep the ramp.
    for (uint32_t i = 0; i < 256; ++i) toneTable_[i] = i * 0x010101u;
    if (image && image->GetBitsConst()) {
        int w = 0, h = 0;
        image->GetWidthHeight(&w, &h);
        const int64_t n = std::min<int64_t>(int64_t(w) * h, 256);
        const uint32_t* const* rows = image->GetLineTableConst();
        for (int64_t i = 0; i < n; ++i) toneTable_[size_t(i)] = rows[i / w][i % w] & 0x00FFFFFFu;
    }
    toneChanged_ = true;
    Unsettle();
    return S_OK;
}

bool GearScSepiaSprite::UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
    // The flag is read and cleared here, so a new table forces one redraw even when the base class
    // reports no change.
    const bool toneChanged = toneChanged_;
    toneChanged_ = false;
    return GearSprite::UpdateState(parent, target) || toneChanged;
}

void GearScSepiaSprite::Draw(IGBg* dest, const GearSpriteState* state, const RECT* dirty) {
    if (!dest || !state || !dirty) return;
    RECT rect = *dirty;
    if (state->hasClip) {
        rect.left = std::max(rect.left, state->clip.left);
        rect.top = std::max(rect.top, state->clip.top);
        rect.right = std::min(rect.right, state->clip.right);
        rect.bottom = std::min(rect.bottom, state->clip.bottom);
        if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    }
    if (state->hasMatrix) return;
    ApplyTone(dest, rect);
}

void GearScSepiaSprite::ApplyTone(IGBg* dest, const RECT& r) const {
    int w = 0, h = 0;
    dest->GetWidthHeight(&w, &h);
    // A dirty rectangle past the picture's edge must not reach memory beyond it.
    const int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, w);
    const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, h);
    if (left >= right || top >= bottom) return;
    uint32_t* const* rows = dest->GetLineTable();
    for (int y = top; y < bottom; ++y) {
        uint32_t* p = rows[y];
        for (int x = left; x < right; ++x) {
            const uint32_t c = p[x];
            // The index is the average of the three low bytes, so it stays in 0..255. For example,
            // 0x00306090 gives (144+96+48)/3 = 96.
            p[x] = toneTable_[((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3];
        }
    }
}
