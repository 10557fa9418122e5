// The colour of text, decorations and boxes.
#pragma once
#include <cstdint>

// Four bytes red, green, blue, alpha.
struct GearColor {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    // The 0xAARRGGBB word of the pixel routines.
    constexpr uint32_t Argb() const { return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b; }
    // From the word markup writes, 0xRRGGBBAA.
    static constexpr GearColor FromRgba(uint32_t v) {
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v)};
    }
    friend bool operator==(const GearColor&, const GearColor&) = default;
};
