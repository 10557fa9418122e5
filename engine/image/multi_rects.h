// GearMultiRects, the dirty-rectangle set (IGMultiRects) over a grid of cells, and the
// engine's float-to-coordinate conversion.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "engine/image/i_multi_rects.h"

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
    // The columns and rows that hold used cells (right and bottom exclusive; empty when
    // none): clearing and merging look at these alone, so a small change costs little.
    int usedLeft_ = 0, usedTop_ = 0, usedRight_ = 0, usedBottom_ = 0;
    std::vector<RECT> rects_;
    RECT bounds_;
};

// Float to int as the engine converts coordinates: toward zero, and the
// smallest 32-bit integer for anything out of range.
// Inline: painting sprites convert their corners for every dirty rectangle of a frame.
inline int32_t GearTruncateCoord(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The area a sprite of that state covers, as its painting touches it: false when it is
// hidden or its clip leaves nothing.
bool GearSpriteBounds(const GearSpriteState* state, RECT* out);
