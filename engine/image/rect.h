// Plain geometry records shared by pictures, sprites and the display: the
// rectangle (right and bottom exclusive), the size and the point.
#pragma once

#include <cstdint>

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const RECT&, const RECT&) = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;

    friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const POINT&, const POINT&) = default;
};

// out = a ∩ b; true when it is not empty, otherwise out becomes {0, 0, 0, 0}.
// Both inputs are read before out is written, so out may be a or b.
bool GearRectIntersect(RECT* out, const RECT* a, const RECT* b);
