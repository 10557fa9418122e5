// GearColor: a colour as four bytes red, green, blue, alpha. Read as one little-endian
// word the record is 0xAABBGGRR, the colour word of box sprites; text colours are
// written 0xRRGGBBAA and go through SetRGBA.
#pragma once
#include <cstdint>

struct GearColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;

    GearColor& SetRGBA(uint32_t v) {
        red = uint8_t(v >> 24);
        green = uint8_t(v >> 16);
        blue = uint8_t(v >> 8);
        alpha = uint8_t(v);
        return *this;
    }
    // The 0xAABBGGRR word.
    uint32_t Word() const { return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24; }
    static GearColor FromWord(uint32_t w) {
        GearColor c;
        c.red = uint8_t(w), c.green = uint8_t(w >> 8), c.blue = uint8_t(w >> 16), c.alpha = uint8_t(w >> 24);
        return c;
    }
    // 0x00RRGGBB, as the pixel routines take a colour.
    uint32_t Rgb() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue); }
};
