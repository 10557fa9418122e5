/*
 * Intersects two rectangles by their inner edges; touching ones, such as right 5 meeting left 5,
 * give an empty, zeroed result.
 */
#include "engine/base/win_types.h"

#include <algorithm>

bool GearRectIntersect(RECT* out, const RECT* a, const RECT* b) {
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.left < r.right && r.top < r.bottom) {
        *out = r;
        return true;
    }
    *out = RECT{};
    return false;
}
