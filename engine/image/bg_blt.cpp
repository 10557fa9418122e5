// Blt: dispatch, the nearest kernels and the overlay hand-over to the raster
// library.
#include <algorithm>
#include <vector>

#include "engine/image/bg_kernels.h"
#include "engine/raster/stretch.h"

using namespace gear_bg;

namespace {

// F4: source with alpha at full opacity over a picture without alpha.
inline uint32_t SourceOver(uint32_t d, uint32_t s) {
    const uint32_t a = Alpha(s);
    if (a == 0) return d;
    if (a == 255) return s & 0x00FFFFFFu;
    const uint32_t ia = 256 - a;
    auto c = [&](int sh) { return ((Ch(s, sh) * a) >> 8) + ((Ch(d, sh) * ia) >> 8); };
    return Pack(0, c(16), c(8), c(0));
}

// hi(s * fs) + hi(d * fd) per channel, byte-saturated; alpha byte 0.
inline uint32_t FactorPixel(uint32_t d, uint32_t s, uint32_t fs, uint32_t fd) {
    auto c = [&](int sh) {
        return std::min(255u, ((Ch(s, sh) * Ch(fs, sh)) >> 8) + ((Ch(d, sh) * Ch(fd, sh)) >> 8));
    };
    return Pack(0, c(16), c(8), c(0));
}

RasterSurface ToRaster(const SurfaceBase& s) {
    return RasterSurface{s.bits, s.pitch, s.size.cx, s.size.cy};
}
RasterRect ToRaster(const RECT& r) { return RasterRect{r.left, r.top, r.right, r.bottom}; }

// Mode 14: the raster library's overlay (blend type 21). It only draws 1:1,
// so a differently sized destination first gets a stretched copy of the
// source.
void OverlayBlt(IGBg* dest, IGBg* source, int x, int y, int op, const RECT* sourceRect, const SIZE* size,
                const RECT* clip) {
    SurfaceBase dst(dest), src(source);
    if (!dst.bits || !src.bits) return;
    RECT c = clip ? *clip : dst.rect;
    if (!GearRectIntersect(&c, &c, &dst.rect)) return;
    RECT s = sourceRect ? *sourceRect : src.rect;
    const int64_t dw = size ? size->cx : dst.size.cx;
    const int64_t dh = size ? size->cy : dst.size.cy;
    const RasterSurface rd = ToRaster(dst);
    const uint8_t hold = dest->HasAlpha() ? 1 : 0;
    if (dw == int64_t(s.right) - s.left && dh == int64_t(s.bottom) - s.top) {
        // BlendBlt clips against both surfaces itself.
        StretchBlendBlt(rd, ToRaster(c), RasterRect{x, y, int32_t(x + dw), int32_t(y + dh)}, ToRaster(src),
                        ToRaster(s), 21, op, hold, 0);
        return;
    }
    RECT d{x, y, int32_t(x + dw), int32_t(y + dh)};
    RECT visible;
    if (dw <= 0 || dh <= 0 || !GearRectIntersect(&visible, &d, &c)) return;
    if (!GearRectIntersect(&s, &s, &src.rect)) return;
    // Only the visible part is stretched, sampled as the whole would be.
    const int32_t vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    std::vector<uint32_t> tmp(size_t(vw) * size_t(vh));
    RasterSurface rt{tmp.data(), vw * 4, vw, vh};
    StretchBlendBlt(rt, RasterRect{0, 0, vw, vh},
                    RasterRect{d.left - visible.left, d.top - visible.top, d.right - visible.left,
                               d.bottom - visible.top},
                    ToRaster(src), ToRaster(s), 0, 255, 0, 0);
    StretchBlendBlt(rd, ToRaster(c), ToRaster(visible), rt, RasterRect{0, 0, vw, vh}, 21, op, hold, 0);
}

}  // namespace

HRESULT GearBg::CalcBltGeometry(GearBltGeometry* out, IGBg* source, int x, int y, const RECT* sourceRect,
                                const SIZE* size, const RECT* clip) {
    if (!source) return E_FAIL;
    SurfaceBase dst(this), src(source);
    return dst.CalcBltGeometry(out, src, x, y, sourceRect, size, clip) ? S_OK : E_FAIL;
}

HRESULT GearBg::Blt(IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
                    const RECT* clip, int mode) {
    // A missing source is a caller's fault the program survives.
    if (!source) return E_FAIL;
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    if (mode == GEAR_BLT_OVERLAY) {
        OverlayBlt(this, source, x, y, int(op), sourceRect, size, clip);
        return S_OK;
    }
    const bool srcAlpha = source->HasAlpha();
    if (alpha_) {
        Surface<PixelARGB> dst(this);
        SurfaceBase src(source);
        GearBltGeometry g;
        if (!dst.CalcBltGeometry(&g, src, x, y, sourceRect, size, clip)) return S_OK;
        const Stepping rule = Stepping::StepThenSample;
        if (srcAlpha && op == 255)
            RunNearest(dst, src, g, rule, [](uint32_t d, uint32_t s) { return Over(d, s, Alpha(s)); });
        else if (srcAlpha)
            RunNearest(dst, src, g, rule, [op](uint32_t d, uint32_t s) { return Over(d, s, T1(op, Alpha(s))); });
        else if (op == 255)
            RunNearest(dst, src, g, rule, [](uint32_t, uint32_t s) { return s | 0xFF000000u; });
        else
            RunNearest(dst, src, g, rule, [op](uint32_t d, uint32_t s) { return Over(d, s, op); });
        return S_OK;
    }
    switch (mode) {
    case GEAR_BLT_NORMAL: {
        Surface<PixelXRGB> dst(this);
        SurfaceBase src(source);
        GearBltGeometry g;
        if (!dst.CalcBltGeometry(&g, src, x, y, sourceRect, size, clip)) return S_OK;
        const Stepping rule = Stepping::SampleThenStep;
        if (srcAlpha && op == 255) {
            RunNearest(dst, src, g, rule, SourceOver);
        } else if (srcAlpha) {
            FactorTables& f = OpacityFactors();
            f.Prepare((255 - op) * 0x010101u, op * 0x010101u);
            RunNearest(dst, src, g, rule, [&f](uint32_t d, uint32_t s) {
                const uint32_t a = Alpha(s);
                return a == 0 ? d : FactorPixel(d, s, f.s[a], f.d[a]);
            });
        } else if (op == 255) {
            if (g.unscaled) {
                const int32_t w = g.dst.right - g.dst.left;
                for (int32_t j = g.dst.top; j < g.dst.bottom; ++j)
                    std::copy_n(src.Row(g.src.top + j - g.dst.top) + g.src.left, w, dst.Row(j) + g.dst.left);
            } else {
                RunNearest(dst, src, g, rule, [](uint32_t, uint32_t s) { return s; });
            }
        } else {
            RunNearest(dst, src, g, rule, [op](uint32_t d, uint32_t s) { return Lerp2Pixel(d, s, op); });
        }
        return S_OK;
    }
    case GEAR_BLT_ADD: {
        Surface<PixelXRGB> dst(this);
        SurfaceBase src(source);
        if (!dst.CalcBltGeometry(&geometry_, src, x, y, sourceRect, size, clip)) return S_OK;
        FactorTables& f = AddFactors();
        f.Prepare(0xFFFFFFu, op * 0x010101u);
        const uint32_t grey = op * 0x010101u;
        if (srcAlpha) {
            RunNearest(dst, src, geometry_, Stepping::SampleThenStep, [&f](uint32_t d, uint32_t s) {
                const uint32_t a = Alpha(s);
                return a == 0 ? d : FactorPixel(d, s, f.s[a], 0xFFFFFFu);
            });
        } else {
            RunNearest(dst, src, geometry_, Stepping::SampleThenStep,
                       [grey](uint32_t d, uint32_t s) { return FactorPixel(d, s, grey, 0xFFFFFFu); });
        }
        return S_OK;
    }
    case GEAR_BLT_SMOOTH:
        SmoothBlt(this, source, x, y, int(op), sourceRect, size, clip);
        return S_OK;
    default:
        return S_OK;
    }
}
