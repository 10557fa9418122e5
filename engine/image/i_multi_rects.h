// A dirty-rectangle set: the rectangles that changed during a frame. Added
// rectangles are spread over a grid of cells (each cell keeps the bounding box
// of what fell into it); readers get the cells merged row by row into a short
// list and its bounding rectangle. The cycle each frame: Clear, adds, reads.
// Whoever makes a set holds it: a draw target keeps its own, the root job three more.
#pragma once

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "engine/image/sprite_state.h"

struct IGMultiRects : IUnknown {
    virtual void Clear() = 0;
    // Null marks the whole area.
    virtual void AddRect(const RECT* rect) = 0;
    virtual void AddRects(IGMultiRects* other) = 0;
    // Bounding box of four {x, y, z} points, right and bottom one past the largest.
    virtual void AddQuad(const float points[4][3]) = 0;
    // The area a sprite state covers (its quad through the matrix, else its rectangle),
    // inside its clip; nothing for an invisible state.
    virtual void AddSpriteBounds(const GearSpriteState* state) = 0;
    virtual int GetCount() = 0;
    // The merged list; the area itself while the whole area is marked.
    virtual const RECT* GetRects() = 0;
    // Bounding rectangle of the list; null when it is empty.
    virtual const RECT* GetBounds() = 0;
    virtual void Init(const RECT* area, const SIZE* cell) = 0;
};
