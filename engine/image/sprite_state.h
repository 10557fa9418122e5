// GearSpriteState: the look of a sprite in one frame, as the job tree computes it (its
// own values, or the absolute ones derived from its parent). The dirty-rectangle sets
// read it to mark the area a sprite covers, so it lives beside them.
#pragma once
#include <cstdint>

#include "engine/base/win_types.h"

struct IGDrawTarget;

struct GearSpriteState {
    IGDrawTarget* target = nullptr;  // the target the state was computed for; not owned
    bool valid = false;              // filled by UpdateState
    bool dirty = false;              // the next change test reports a change
    bool visible = true;
    uint8_t alpha = 255;
    float position[3] = {0, 0, 0};  // where the origin point is placed, in the parent's space
    float origin[3] = {0, 0, 0};    // the sprite's own point placed at the position; matrix pivot
    int32_t size[2] = {0, 0};
    bool hasClip = false;
    RECT clip{0, 0, 0, 0};  // right and bottom exclusive
    bool hasMatrix = false;
    float matrix[16] = {};
    // Top-left, top-right, bottom-left, bottom-right through the matrix (only with one).
    float corners[4][3] = {};
    int32_t inputFlags = 0;    // GEAR_UI_FLAG
    int32_t anchorMode = 0x22;  // GEAR_SPRITE_ANCHOR
    float anchorPoint[3] = {0, 0, 0};
};
