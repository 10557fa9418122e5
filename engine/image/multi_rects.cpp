/*
 * Keeps a dirty-rectangle set as a grid of cells over an area. Each added rectangle is clipped to
 * the area and cut at cell borders, and each piece widens its cell's area-relative box. A
 * used-cell range bounds the work of Clear and Merge. Reads merge lazily: while dirty, Merge joins
 * touching cells of equal height along each row. While the whole-area flag is set, reads answer
 * the area itself until Clear or Init.
 */
#include "engine/image/multi_rects.h"

#include <algorithm>
#include <cmath>
#include <limits>

GearMultiRects::GearMultiRects() { rects_.reserve(10000); }

void GearMultiRects::Init(const RECT* area, const SIZE* cell) {
    area_ = area ? *area : RECT{};
    cellWidth_ = cell ? std::max(1, cell->cx) : 1;
    cellHeight_ = cell ? std::max(1, cell->cy) : 1;
    const int64_t w = std::max<int64_t>(0, int64_t(area_.right) - area_.left);
    const int64_t h = std::max<int64_t>(0, int64_t(area_.bottom) - area_.top);
    // Ceiling division: an 800-pixel-wide area with 16-pixel cells gives 50 columns, while 801
    // gives 51 and the last cell is one pixel wide.
    columns_ = int((w + cellWidth_ - 1) / cellWidth_);
    rows_ = int((h + cellHeight_ - 1) / cellHeight_);
    cells_.assign(size_t(columns_) * size_t(rows_), Cell{});
    usedLeft_ = usedTop_ = usedRight_ = usedBottom_ = 0;
    rects_.clear();
    bounds_ = RECT{};
    dirty_ = true;
    all_ = false;
}

void GearMultiRects::Clear() {
    // Only the used range is reset, so clearing costs as much as the last frame's dirt rather than
    // the whole grid.
    for (int row = usedTop_; row < usedBottom_; ++row) {
        const auto first = cells_.begin() + ptrdiff_t(size_t(row) * size_t(columns_));
        std::fill(first + usedLeft_, first + usedRight_, Cell{});
    }
    usedLeft_ = usedTop_ = usedRight_ = usedBottom_ = 0;
    dirty_ = true;
    all_ = false;
}

void GearMultiRects::AddRect(const RECT* rect) {
    if (!rect) {
        all_ = true;
        dirty_ = true;
        return;
    }
    RECT c;
    if (!GearRectIntersect(&c, rect, &area_)) return;
    // A rectangle covering the whole area sets the all flag instead of filling every cell.
    if (c == area_) {
        all_ = true;
        dirty_ = true;
        return;
    }
    dirty_ = true;
    const int32_t areaW = area_.right - area_.left, areaH = area_.bottom - area_.top;
    // Cell math runs in area-relative coordinates. For example, with 16 x 32 cells, r = {10, 40,
    // 40, 60} spans columns 0 to 2 of row 1 only.
    const RECT r{c.left - area_.left, c.top - area_.top, c.right - area_.left, c.bottom - area_.top};
    const int firstCol = r.left / cellWidth_, lastCol = (r.right - 1) / cellWidth_;
    const int firstRow = r.top / cellHeight_, lastRow = (r.bottom - 1) / cellHeight_;
    if (usedLeft_ == usedRight_) {
        usedLeft_ = firstCol, usedRight_ = lastCol + 1, usedTop_ = firstRow, usedBottom_ = lastRow + 1;
    } else {
        usedLeft_ = std::min(usedLeft_, firstCol), usedRight_ = std::max(usedRight_, lastCol + 1);
        usedTop_ = std::min(usedTop_, firstRow), usedBottom_ = std::max(usedBottom_, lastRow + 1);
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        // Each piece is the rectangle's part inside one cell: its own edges in the first and last
        // row and column, and the cell borders in between.
        const int32_t top = row == firstRow ? r.top : row * cellHeight_;
        const int32_t bottom = row == lastRow ? r.bottom : std::min(areaH, (row + 1) * cellHeight_);
        for (int col = firstCol; col <= lastCol; ++col) {
            const int32_t left = col == firstCol ? r.left : col * cellWidth_;
            const int32_t right = col == lastCol ? r.right : std::min(areaW, (col + 1) * cellWidth_);
            Cell& cell = cells_[size_t(row) * size_t(columns_) + size_t(col)];
            const RECT piece{left, top, right, bottom};
            if (!cell.used) {
                cell.used = true;
                cell.part = piece;
            } else {
                cell.part = RECT{std::min(cell.part.left, left), std::min(cell.part.top, top),
                                 std::max(cell.part.right, right), std::max(cell.part.bottom, bottom)};
            }
        }
    }
}

void GearMultiRects::AddRects(IGMultiRects* other) {
    // Self and null are ignored. The other set's merged list, or its whole area, is re-added
    // rectangle by rectangle and clipped to this set's area.
    if (!other || other == this) return;
    const int n = other->GetCount();
    const RECT* list = other->GetRects();
    for (int i = 0; i < n; ++i) AddRect(&list[i]);
}

void GearMultiRects::AddQuad(const float points[4][3]) {
    int64_t left = std::numeric_limits<int64_t>::max(), top = left;
    int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
    for (int i = 0; i < 4; ++i) {
        const int64_t x = GearTruncateCoord(points[i][0]), y = GearTruncateCoord(points[i][1]);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const int64_t kMax = std::numeric_limits<int32_t>::max();
    // Right and bottom are one past the largest coordinate, capped at INT32_MAX. Truncated x
    // values of 3 and 10 give left 3 and right 11.
    const RECT r{int32_t(left), int32_t(top), int32_t(std::min(right + 1, kMax)), int32_t(std::min(bottom + 1, kMax))};
    AddRect(&r);
}

// Writes the box a sprite state covers into out. Returns false for a null or invisible state, or
// when the box misses the clip.
bool GearSpriteBounds(const GearSpriteState* state, RECT* out) {
    if (!state || !state->visible) return false;
    RECT box;
    if (state->hasMatrix) {
        int64_t left = std::numeric_limits<int64_t>::max(), top = left;
        int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
        for (const float* p : state->corners) {
            const int64_t x = GearTruncateCoord(p[0]), y = GearTruncateCoord(p[1]);
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        const int64_t kMax = std::numeric_limits<int32_t>::max();
        box = RECT{int32_t(left), int32_t(top), int32_t(std::min(right + 1, kMax)), int32_t(std::min(bottom + 1, kMax))};
    } else {
        // The same corner the painting sprites draw at.
        const int32_t left = GearTruncateCoord(state->position[0] - state->origin[0]);
        const int32_t top = GearTruncateCoord(state->position[1] - state->origin[1]);
        box = RECT{left, top, left + state->size[0], top + state->size[1]};
    }
    if (state->hasClip) return GearRectIntersect(out, &box, &state->clip);
    *out = box;
    return true;
}

void GearMultiRects::AddSpriteBounds(const GearSpriteState* state) {
    RECT box;
    if (GearSpriteBounds(state, &box)) AddRect(&box);
}

void GearMultiRects::Emit(const RECT& run) {
    // Turns an area-relative run back into absolute coordinates and grows bounds_, which starts
    // from the first rectangle of the list.
    const RECT r{run.left + area_.left, run.top + area_.top, run.right + area_.left, run.bottom + area_.top};
    if (rects_.empty()) {
        bounds_ = r;
    } else {
        bounds_ = RECT{std::min(bounds_.left, r.left), std::min(bounds_.top, r.top), std::max(bounds_.right, r.right),
                       std::max(bounds_.bottom, r.bottom)};
    }
    rects_.push_back(r);
}

void GearMultiRects::Merge() {
    rects_.clear();
    for (int row = usedTop_; row < usedBottom_; ++row) {
        bool open = false;
        RECT run;
        for (int col = usedLeft_; col < usedRight_; ++col) {
            const Cell& cell = cells_[size_t(row) * size_t(columns_) + size_t(col)];
            if (!cell.used) {
                if (open) Emit(run), open = false;
                continue;
            }
            // A used cell extends the open run only when it touches the run and has the same top
            // and bottom; otherwise the run is emitted and a new one starts.
            if (open && run.right == cell.part.left && run.top == cell.part.top && run.bottom == cell.part.bottom) {
                run.right = cell.part.right;
                continue;
            }
            if (open) Emit(run);
            run = cell.part;
            open = true;
        }
        if (open) Emit(run);
    }
    dirty_ = false;
}

int GearMultiRects::GetCount() {
    // While the whole area is marked, the list is the single area rectangle and no merge is done.
    if (all_) return 1;
    if (dirty_) Merge();
    return int(rects_.size());
}

const RECT* GearMultiRects::GetRects() {
    if (all_) return &area_;
    if (dirty_) Merge();
    return rects_.data();
}

const RECT* GearMultiRects::GetBounds() {
    if (all_) return &area_;
    if (dirty_) Merge();
    return rects_.empty() ? nullptr : &bounds_;
}
