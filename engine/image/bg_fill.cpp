// FillRect, FillAlpha and Blur.
#include <algorithm>
#include <cstdint>

#include "engine/base/diagnostics.h"
#include "engine/image/bg_kernels.h"
#include "engine/raster/box_blur.h"

using namespace gear_bg;

namespace {

// Example: x = INT32_MAX - 10 with a width of 100 gives a right edge of INT32_MAX.
int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

HRESULT GearBg::FillRect(uint32_t colour, int opacity, const RECT* rect, const RECT* clip, int mode) {
    // Only the low byte of the opacity counts, as in Blt; 0 draws nothing.
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    // A destination without alpha accepts only the normal, add and smooth modes. A destination
    // with alpha accepts any mode and ignores it.
    if (!alpha_ && mode != GEAR_BLT_NORMAL && mode != GEAR_BLT_ADD && mode != GEAR_BLT_SMOOTH) return E_FAIL;
    // The area starts as the whole picture and is narrowed by clip and then by rect; a null for
    // either means no limit. Because it stays inside rect_, every row index into lines_ is valid.
    RECT area = rect_;
    if (clip && !GearRectIntersect(&area, &area, clip)) return S_OK;
    if (rect && !GearRectIntersect(&area, &area, rect)) return S_OK;
    if (area.left >= area.right || area.top >= area.bottom) return S_OK;
    // The colour's top byte is dropped; each branch below decides the alpha byte itself.
    const uint32_t C = colour & 0xFFFFFFu;
    auto run = [&](auto px) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint32_t* d = lines_[size_t(y)];
            for (int32_t x = area.left; x < area.right; ++x) d[x] = px(d[x]);
        }
    };
    auto fill = [&](uint32_t px) {
        for (int32_t y = area.top; y < area.bottom; ++y) RowFill(lines_[size_t(y)] + area.left, area.right - area.left, px);
    };
    // With alpha, opacity 255 writes the colour as opaque, and lower opacity blends it over the
    // pixel.
    if (alpha_) {
        if (op == 255)
            fill(C | 0xFF000000u);
        else
            run([C, op](uint32_t d) { return Over(d, C, op); });
    } else if (mode == GEAR_BLT_ADD) {
        run([C, op](uint32_t d) { return AddScaled(d, C, op); });
    } else if (op == 255) {
        fill(C);
    } else {
        run([C, op](uint32_t d) { return Mix(d, C, op); });
    }
    return S_OK;
}

// A mask with alpha gives coverage per pixel. A mask with a colour key is refused with a message.
// Any other mask only gives the size of the rectangle to fill, and maskRect is not used.
HRESULT GearBg::FillAlpha(IGBg* mask, int x, int y, uint32_t colour, int opacity, const RECT* maskRect,
                          const SIZE* size, const RECT* clip) {
    if (!mask) return E_FAIL;
    if (mask->HasAlpha()) return FillAlphaMask(mask, x, y, colour, opacity, maskRect, size, clip);
    if (mask->GetColorKey() != -1) {
        g_gearErrorMessage.Show("FillAlpha:Can't use  this method");
        return E_FAIL;
    }
    // A mask without pixels reports 0 x 0, so the rectangle is empty and nothing is filled.
    SIZE s;
    if (size)
        s = *size;
    else
        mask->GetWidthHeight(&s.cx, &s.cy);
    // The far edges saturate: past the 32-bit range lies nothing to fill.
    const RECT r{x, y, SaturateToInt32(int64_t{x} + s.cx), SaturateToInt32(int64_t{y} + s.cy)};
    // The fill always uses the normal mode.
    return FillRect(colour, opacity, &r, clip, GEAR_BLT_NORMAL);
}

HRESULT GearBg::FillAlphaMask(IGBg* mask, int x, int y, uint32_t colour, int opacity, const RECT* maskRect,
                              const SIZE* size, const RECT* clip) {
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    SurfaceBase dst(this), src(mask);
    // Shares the member geometry_ with the additive blit.
    if (!dst.CalcBltGeometry(&geometry_, src, x, y, maskRect, size, clip)) return S_OK;
    const uint32_t C = colour & 0xFFFFFFu;
    RunNearest(dst, src, geometry_, Stepping::SampleThenStep, [C, op](uint32_t d, uint32_t m) {
        // Example: mask alpha 128 at opacity 255 gives 32640 >> 8 = 127.
        uint32_t s = (Alpha(m) * op) >> 8;
        // 255 * 255 >> 8 is 254: full coverage at full opacity must still
        // give the colour exactly.
        if (s == 255 || Alpha(m) * op == 255u * 255u) s = 256;
        // Each channel's two terms are shifted separately before they are added.
        auto c = [&](int sh) { return ((Ch(C, sh) * s) >> 8) + ((Ch(d, sh) * (256 - s)) >> 8); };
        // The result is written with an alpha byte of 0.
        return Pack(0, c(16), c(8), c(0));
    });
    return S_OK;
}

// A picture without pixels succeeds unchanged. A null rect blurs the whole picture. left and top
// are negated, so Blur(2, 1, 2, 1) gives the kernel {-2, -1, 2, 1}.
HRESULT GearBg::Blur(int left, int top, int right, int bottom, const RECT* rect) {
    if (!bits_) return S_OK;
    const RECT r = rect ? *rect : rect_;
    const RasterSurface surface{bits_, pitch_, size_.cx, size_.cy};
    const RasterRect area{r.left, r.top, r.right, r.bottom};
    // -INT_MIN saturates; the kernel it gives is refused or too large either way.
    const RasterRect kernel{SaturateToInt32(-int64_t{left}), SaturateToInt32(-int64_t{top}), right, bottom};
    // The alpha flag chooses the ARGB or the XRGB blur.
    if (alpha_)
        BoxBlurARGB(surface, &area, &kernel);
    else
        BoxBlurXRGB(surface, &area, &kernel);
    return S_OK;
}
