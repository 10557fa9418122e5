// What the root job reads of an input sprite besides its state: the input flags of its
// state (GEAR_UI_FLAG) and its links for keyboard navigation (GearUINavigation).
#pragma once
#include <cstdint>

class GearJob;

// Input flags of a sprite state; any of them keeps the sprite from hits and the focus.
enum GEAR_UI_FLAG : int32_t {
    GEAR_UI_BLOCKED = 0x1,
    GEAR_UI_DISABLED = 0x2,
};

// Link values that are searches rather than sprites.
enum GEAR_UI_LINK : intptr_t {
    GEAR_UI_LINK_NONE = 0,
    GEAR_UI_LINK_SEARCH = -1,  // in the direction of the pressed key
    GEAR_UI_LINK_SEARCH_LEFT = -2,
    GEAR_UI_LINK_SEARCH_RIGHT = -3,
    GEAR_UI_LINK_SEARCH_UP = -4,
    GEAR_UI_LINK_SEARCH_DOWN = -5,
};

// Where the focus goes from a sprite on each direction key: 0 (stay), a sprite, or a
// GEAR_UI_LINK search. The last word is kept with the record for its owner.
struct GearUINavigation {
    intptr_t left = GEAR_UI_LINK_SEARCH;
    intptr_t right = GEAR_UI_LINK_SEARCH;
    intptr_t up = GEAR_UI_LINK_SEARCH;
    intptr_t down = GEAR_UI_LINK_SEARCH;
    int32_t extra = 0;
};

inline intptr_t GearUILink(GearJob* job) { return reinterpret_cast<intptr_t>(job); }
