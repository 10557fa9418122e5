// GearColor: a colour as four bytes red, green, blue, alpha. Read as one little-endian
// word the record is 0xAABBGGRR, the colour word of box sprites; markup and font-style
// tags write colours as 0xRRGGBBAA (SetRGBA); the pixel routines take 0xAARRGGBB (Argb).
#pragma once
#include <cstdint>

struct GearColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;

    GearColor& SetRGBA(uint32_t v) {
        *this = FromRgba(v);
        return *this;
    }
    static constexpr GearColor FromRgba(uint32_t v) {
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v)};
    }
    // The 0xAABBGGRR word.
    constexpr uint32_t Word() const {
        return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16 | uint32_t{alpha} << 24;
    }
    static constexpr GearColor FromWord(uint32_t w) {
        return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                static_cast<uint8_t>(w >> 24)};
    }
    // 0x00RRGGBB.
    constexpr uint32_t Rgb() const { return uint32_t{red} << 16 | uint32_t{green} << 8 | blue; }
    // 0xAARRGGBB.
    constexpr uint32_t Argb() const { return uint32_t{alpha} << 24 | Rgb(); }
    friend bool operator==(const GearColor&, const GearColor&) = default;
};
