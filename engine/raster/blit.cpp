/*
 * Clips and runs the 1:1 blits and defines the out-of-line blend pixel functions declared beside
 * the inline ones. ClipBlitRect trims the source rectangle and moves the destination position so
 * both fit their surfaces. CopyBlt and BlendBlt clip first, then step one row pointer per surface
 * by its pitch in bytes and run one RasterRoutines routine per row, chosen by copy mode, or by
 * blend type, hold flag and opacity.
 */
#include "engine/raster/blit.h"

#include <cstring>

#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_table.h"

namespace {

// Offsets are computed in intptr_t, so y * pitch does not overflow int.
uint32_t* RowAt(const RasterSurface& s, int32_t x, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s.bits) + static_cast<intptr_t>(y) * s.pitch +
                                       4 * static_cast<intptr_t>(x));
}

// A negative pitch walks rows upward.
uint32_t* Step(uint32_t* p, int32_t pitch) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p) + pitch);
}

}  // namespace

uint32_t BlendPixelPremulOpacity(uint32_t d, uint32_t s, int32_t o) {
    using namespace raster_px;
    // sA = 255 at o = 128 gives a scaled alpha of 127, a destination factor of 128 and alpha 127
    // in the result.
    uint32_t sp = ScaleArgb(s, static_cast<uint32_t>(o));
    return OverColour(d, sp, 255 - A(sp), A(sp));
}
uint32_t BlendPixelPremulHold(uint32_t d, uint32_t s) { return raster_px::BlendPixelPremulHold(d, s); }
uint32_t BlendPixelPremulUnion(uint32_t d, uint32_t s) { return raster_px::BlendPixelPremulUnion(d, s); }
uint32_t BlendPixelAlphaUnionOpacity(uint32_t d, uint32_t s, int32_t o) {
    return raster_px::BlendPixelAlphaUnionOpacity(d, s, static_cast<uint32_t>(o));
}

bool ClipBlitRect(const RasterSurface& dst, int32_t& x, int32_t& y, const RasterSurface& src, RasterRect& r) {
    // 64-bit edges: positions far outside the surfaces must not overflow.
    int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom, px = x, py = y;
    if (left < 0) {
        // Skipping a negative source edge shifts the destination by the same amount, keeping
        // pixels aligned: left -5 with x = 0 becomes left 0, x = 5.
        px -= left;
        left = 0;
    }
    if (right > src.width) right = src.width;
    if (left >= right) return false;
    if (top < 0) {
        py -= top;
        top = 0;
    }
    if (bottom > src.height) bottom = src.height;
    if (top >= bottom) return false;

    // Computed once: raising left by -px while setting px to 0 leaves px + (right - left)
    // unchanged.
    int64_t dstRight = px + (right - left), dstBottom = py + (bottom - top);
    if (px < 0) {
        left -= px;
        px = 0;
    }
    // If px is at or past dst.width, this pulls right to left or below, and the test returns
    // false.
    if (dstRight > dst.width) right -= dstRight - dst.width;
    if (left >= right) return false;
    if (py < 0) {
        top -= py;
        py = 0;
    }
    if (dstBottom > dst.height) bottom -= dstBottom - dst.height;
    if (top >= bottom) return false;

    r = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
         static_cast<int32_t>(bottom)};
    x = static_cast<int32_t>(px);
    y = static_cast<int32_t>(py);
    return true;
}

bool CopyBlt(const RasterSurface& dst, int32_t x, int32_t y, const RasterSurface& src, RasterRect rect,
             int32_t mode) {
    if (!ClipBlitRect(dst, x, y, src, rect)) return false;
    const int32_t width = rect.right - rect.left, rows = rect.bottom - rect.top;
    uint32_t* d = RowAt(dst, x, y);
    uint32_t* s = RowAt(src, rect.left, rect.top);
    int32_t dPitch = dst.pitch, sPitch = src.pitch;
    // With the destination below the source in the same pixels, copying bottom-up with negated
    // pitches reads each source row before it is overwritten.
    if (dst.bits == src.bits && y > rect.top) {
        d = RowAt(dst, x, y + rows - 1);
        s = RowAt(src, rect.left, rect.bottom - 1);
        dPitch = -dPitch;
        sPitch = -sPitch;
    }
    for (int32_t row = 0; row < rows; ++row) {
        switch (mode) {
        case 1: RasterRoutines.copyRowKeepAlpha(d, s, width); break;
        case 2: RasterRoutines.copyRowAlphaOnly(d, s, width); break;
        case 3: std::memmove(d, s, static_cast<size_t>(width) * 4); break;
        // Other modes step through the rows without copying and still return true.
        default: break;
        }
        d = Step(d, dPitch);
        s = Step(s, sPitch);
    }
    return true;
}

bool BlendBlt(const RasterSurface& dst, int32_t x, int32_t y, const RasterSurface& src, RasterRect rect,
              int32_t blendType, int32_t opacity, uint8_t holdDestAlpha) {
    // An opaque normal blend without hold is a whole-pixel copy; CopyBlt does its own clipping.
    if (opacity == 255 && blendType == 0 && !holdDestAlpha) return CopyBlt(dst, x, y, src, rect, 3);
    // Tested before clipping, so opacity 0 returns false even for a visible rectangle.
    if (opacity == 0) return false;
    if (!ClipBlitRect(dst, x, y, src, rect)) return false;
    if (blendType < 0 || blendType > 31 || blendType == 13) return true;

    const int32_t width = rect.right - rect.left, rows = rect.bottom - rect.top;
    uint32_t* d = RowAt(dst, x, y);
    const uint32_t* s = RowAt(src, rect.left, rect.top);
    // For these types the hold flag is dropped, so they always use the plain or opacity entries.
    const bool flagIgnored = blendType == 1 || blendType == 3 || blendType == 12 || blendType == 14 || blendType == 15;
    const bool hold = holdDestAlpha && !flagIgnored;
    const auto& t = RasterRoutines;

    if (opacity == 255) {
        BlendRowFn fn;
        // Type 0 without hold was handled at the top, so here it keeps the destination alpha; type
        // 15 at full opacity borrows type 1's plain row.
        if (blendType == 0)
            fn = t.copyRowKeepAlpha;
        else if (blendType == 15)
            fn = t.blendPlain[1];
        else
            fn = hold ? t.blendHold[blendType] : t.blendPlain[blendType];
        // An empty entry draws nothing rather than calling through null.
        if (!fn) return true;
        for (int32_t row = 0; row < rows; ++row, d = Step(d, dst.pitch),
                     s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + src.pitch))
            fn(d, s, width);
    } else {
        // Below full opacity, hold picks the both variant; the opacity reaches the routine
        // unchanged.
        BlendRowOpacityFn fn = hold ? t.blendBoth[blendType] : t.blendOpacity[blendType];
        if (!fn) return true;
        for (int32_t row = 0; row < rows; ++row, d = Step(d, dst.pitch),
                     s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + src.pitch))
            fn(d, s, width, opacity);
    }
    return true;
}
