// GearMultiRects: the set of rectangles that changed during a frame. Added
// rectangles are spread over a grid of cells (each cell keeps the bounding box
// of what fell into it); readers get the cells merged row by row into a short
// list and its bounding rectangle. The cycle each frame: Clear, adds, reads.
#pragma once

#include <vector>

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

class GearMultiRects final : public GearUnknownImpl<IGMultiRects> {
public:
    GearMultiRects();

    void Clear() override;
    void AddRect(const RECT* rect) override;
    void AddRects(IGMultiRects* other) override;
    void AddQuad(const float points[4][3]) override;
    void AddSpriteBounds(const GearSpriteState* state) override;
    int GetCount() override;
    const RECT* GetRects() override;
    const RECT* GetBounds() override;
    void Init(const RECT* area, const SIZE* cell) override;

    bool IsDirty() const { return dirty_; }

private:
    struct Cell {
        bool used = false;
        RECT part;  // relative to the area's top-left corner
    };
    void Merge();
    void Emit(const RECT& run);

    bool dirty_ = true;
    bool all_ = false;
    RECT area_;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
    std::vector<RECT> rects_;
    RECT bounds_;
};

// Float to int as the engine converts coordinates: toward zero, and the
// smallest 32-bit integer for anything out of range.
int32_t GearTruncateCoord(float v);
