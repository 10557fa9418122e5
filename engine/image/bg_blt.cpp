// Blt: dispatch, the nearest kernels and the overlay hand-over to the raster
// library.
#include <algorithm>
#include <vector>

#include "engine/image/bg_kernels.h"
#include "engine/raster/stretch.h"

using namespace gear_bg;

namespace {

// The pitch is passed in bytes, as GearBg stores it.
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
    // A picture without pixels on either side means nothing is drawn.
    if (!dst.bits || !src.bits) return;
    // The clip is first narrowed to the destination picture.
    RECT c = clip ? *clip : dst.rect;
    if (!GearRectIntersect(&c, &c, &dst.rect)) return;
    RECT s = sourceRect ? *sourceRect : src.rect;
    // A null size means the destination picture's full size, not the source's. For example, a
    // 100x50 source drawn onto a 640x480 picture with no size is stretched to 640x480.
    const int64_t dw = size ? size->cx : dst.size.cx;
    const int64_t dh = size ? size->cy : dst.size.cy;
    const RasterSurface rd = ToRaster(dst);
    // 1 is passed when the destination keeps alpha, otherwise 0.
    const uint8_t hold = dest->HasAlpha() ? 1 : 0;
    // The source spans are computed in 64 bits, so right - left cannot overflow before the
    // comparison.
    if (dw == int64_t(s.right) - s.left && dh == int64_t(s.bottom) - s.top) {
        // BlendBlt clips against both surfaces itself.
        StretchBlendBlt(rd, ToRaster(c), RasterRect{x, y, int32_t(x + dw), int32_t(y + dh)}, ToRaster(src),
                        ToRaster(s), 21, op, hold, 0);
        return;
    }
    RECT d{x, y, int32_t(x + dw), int32_t(y + dh)};
    RECT visible;
    // An empty or negative target size, or one that lies entirely outside the clip, draws nothing.
    if (dw <= 0 || dh <= 0 || !GearRectIntersect(&visible, &d, &c)) return;
    // The source rectangle is limited to the source picture before sampling.
    if (!GearRectIntersect(&s, &s, &src.rect)) return;
    // Only the visible part is stretched, sampled as the whole would be.
    const int32_t vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    // The buffer only covers the visible part. For example, a 640x480 target clipped to 100x100
    // needs 10000 pixels instead of 307200.
    std::vector<uint32_t> tmp(size_t(vw) * size_t(vh));
    RasterSurface rt{tmp.data(), vw * 4, vw, vh};
    // First pass: the whole target rectangle, shifted so that tmp's (0,0) is visible.left/top, is
    // stretched into tmp with blend type 0 at opacity 255. Only the part that falls inside tmp is
    // kept.
    StretchBlendBlt(rt, RasterRect{0, 0, vw, vh},
                    RasterRect{d.left - visible.left, d.top - visible.top, d.right - visible.left,
                               d.bottom - visible.top},
                    ToRaster(src), ToRaster(s), 0, 255, 0, 0);
    // Second pass: tmp is drawn 1:1 onto the visible area with the overlay blend, opacity and
    // alpha hold.
    StretchBlendBlt(rd, ToRaster(c), ToRaster(visible), rt, RasterRect{0, 0, vw, vh}, 21, op, hold, 0);
}

}  // namespace

// Wraps the view's nearest geometry. A null source gives E_FAIL, just as an empty result does.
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
    // Only the low byte of the opacity counts. For example, 256 becomes 0 and draws nothing, and
    // -1 becomes 255.
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    // The overlay mode is handled before the destination's alpha flag is looked at.
    if (mode == GEAR_BLT_OVERLAY) {
        OverlayBlt(this, source, x, y, int(op), sourceRect, size, clip);
        return S_OK;
    }
    const bool srcAlpha = source->HasAlpha();
    // On a destination with alpha, every mode other than overlay gives the same blit; the mode is
    // not looked at.
    if (alpha_) {
        Surface<PixelARGB> dst(this);
        SurfaceBase src(source);
        GearBltGeometry g;
        // Empty geometry draws nothing but still reports success.
        if (!dst.CalcBltGeometry(&g, src, x, y, sourceRect, size, clip)) return S_OK;
        // This branch samples after stepping, while the branches without alpha sample before
        // stepping, so the same stretch can pick different source pixels (see MapAxis).
        const Stepping rule = Stepping::StepThenSample;
        // The row form reads four pixels ahead: a picture drawn into itself goes pixel by pixel.
        if (srcAlpha && source == static_cast<IGBg*>(this))
            RunNearest(dst, src, g, rule, [op](uint32_t d, uint32_t s) { return Over(d, s, op == 255 ? Alpha(s) : T1(op, Alpha(s))); });
        else if (srcAlpha)
            RunRows(dst, src, g, rule, [op](uint32_t* d, const uint32_t* s, int32_t n) { RowStraightOver(d, s, n, op); });
        else if (op == 255)
            RunNearest(dst, src, g, rule, [](uint32_t, uint32_t s) { return s | 0xFF000000u; });
        else
            RunRows(dst, src, g, rule, [op](uint32_t* d, const uint32_t* s, int32_t n) { RowOpaqueOver(d, s, n, op); });
        // On an opaque source at opacity 255, pixels are copied with their alpha forced to 0xFF.
        return S_OK;
    }
    // Below here the destination has no alpha, and the mode chooses the kernel.
    switch (mode) {
    case GEAR_BLT_NORMAL: {
        Surface<PixelXRGB> dst(this);
        SurfaceBase src(source);
        GearBltGeometry g;
        if (!dst.CalcBltGeometry(&g, src, x, y, sourceRect, size, clip)) return S_OK;
        const Stepping rule = Stepping::SampleThenStep;
        // The kernel depends on whether the source has alpha and whether opacity is 255.
        if (srcAlpha && op == 255)
            RunRows(dst, src, g, rule, RowSourceOver);
        else if (srcAlpha)
            RunRows(dst, src, g, rule, [op](uint32_t* d, const uint32_t* s, int32_t n) { RowOpacityOver(d, s, n, op); });
        else if (op == 255)
            RunRows(dst, src, g, rule, RowCopy);
        else
            RunRows(dst, src, g, rule, [op](uint32_t* d, const uint32_t* s, int32_t n) { RowLerp(d, s, n, op); });
        return S_OK;
    }
    case GEAR_BLT_ADD: {
        Surface<PixelXRGB> dst(this);
        SurfaceBase src(source);
        // The geometry goes into the member geometry_ instead of a local, so the last additive
        // blit's geometry stays on the object.
        if (!dst.CalcBltGeometry(&geometry_, src, x, y, sourceRect, size, clip)) return S_OK;
        if (srcAlpha)
            RunRows(dst, src, geometry_, Stepping::SampleThenStep,
                    [op](uint32_t* d, const uint32_t* s, int32_t n) { RowAddAlpha(d, s, n, op); });
        else
            RunRows(dst, src, geometry_, Stepping::SampleThenStep,
                    [op](uint32_t* d, const uint32_t* s, int32_t n) { RowAdd(d, s, n, op); });
        return S_OK;
    }
    // The smooth path works out its own geometry.
    case GEAR_BLT_SMOOTH:
        SmoothBlt(this, source, x, y, int(op), sourceRect, size, clip);
        return S_OK;
    // An unknown mode draws nothing and still returns S_OK.
    default:
        return S_OK;
    }
}
