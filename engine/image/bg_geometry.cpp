// Blend tables, factor tables, the surface view and the clipping and stepping
// geometry of the blit kernels.
#include <algorithm>
#include <limits>

#include "engine/image/bg_kernels.h"

namespace gear_bg {

// Each table is indexed [b << 8 | a] and filled by InitBlendTables. Until that runs, every entry
// is 0.
uint8_t g_product[256 * 256];
uint8_t g_inverse[256 * 256];
uint8_t g_weight[256 * 256];

// The last factor pair is cached, and the same pair returns at once. For a below 255 each colour
// channel gets s = a * f >> 8 and d = 255 - (a * (255 - g) >> 8). For example, f = 255 at a = 128
// gives 127, and g = 0 at a = 128 gives 128. The alpha byte stays 0.
void FactorTables::Prepare(uint32_t destFactor, uint32_t sourceFactor) {
    if (destFactor == fd && sourceFactor == fs) return;
    fd = destFactor;
    fs = sourceFactor;
    for (uint32_t a = 0; a < 255; ++a) {
        uint32_t sv = 0, dv = 0;
        for (int sh = 0; sh < 24; sh += 8) {
            uint32_t f = (sourceFactor >> sh) & 255u;
            uint32_t g = (destFactor >> sh) & 255u;
            sv |= ((a * f) >> 8) << sh;
            dv |= (255u - ((a * (255u - g)) >> 8)) << sh;
        }
        s[a] = sv;
        d[a] = dv;
    }
    // Entry 255 holds the factors themselves, because 255 * 255 >> 8 would give 254 instead of
    // 255.
    s[255] = sourceFactor & 0xFFFFFFu;
    d[255] = destFactor & 0xFFFFFFu;
}

// A function-local static shared by every caller; it starts with both factors at 0.
FactorTables& AddFactors() {
    static FactorTables t{0, 0, {}, {}};
    return t;
}

// Shared the same way; it starts with both factors set to all ones.
FactorTables& OpacityFactors() {
    static FactorTables t{0xFFFFFFFFu, 0xFFFFFFFFu, {}, {}};
    return t;
}

namespace {

// Whole source pixels that the stepping of the cut-off columns passes, so
// that a clipped stretch samples exactly as the unclipped one. The error ends
// where the unclipped stepping leaves it: at -modulus for a whole-number step
// (no remainder ever moves it), otherwise in (-modulus, 0].
int64_t ClipAdvance(int64_t e, int64_t modulus, bool wholeStep) {
    // Whole step: e = 5, modulus 2 gives 5 / 2 + 1 = 3, and the error ends at -1 - 2 = ... no, 5 -
    // 6 = -1 is not used; the whole-step case ends at -modulus. Otherwise: e = 5, modulus 3 gives
    // (5 + 2) / 3 = 2, and the error ends at 5 - 6 = -1, inside (-3, 0].
    if (wholeStep) return e >= 0 ? e / modulus + 1 : 0;
    return e > 0 ? (e + modulus - 1) / modulus : 0;
}

// One axis of a stretch whose destination start d lies before the clip edge: d moves to
// the edge, the source start s by the whole source pixels passed, and error takes what
// the stepping leaves (destination size dn, source size sn).
void ClipStretchStart(int64_t edge, int64_t dn, int64_t sn, int64_t& d, int64_t& s, int64_t& error) {
    // Example: 4 source pixels stretched over 8 (dn = 8, sn = 4) with d = -3 and edge 0. Then t =
    // 3 and e = 12 - 8 = 4. The step is not whole, so n = 1, s moves up by 1, the error becomes -4
    // and d becomes 0, just as three unclipped columns would leave them.
    const int64_t t = edge - d;
    if (t <= 0) return;
    const int64_t e = sn * t - dn;
    const int64_t n = ClipAdvance(e, dn, sn % dn == 0);
    s += n;
    error = e - n * dn;
    d = edge;
}

bool Fits(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

}  // namespace

// Without pixels, rect and size are zeroed, so every geometry built on this view finds nothing to
// draw.
SurfaceBase::SurfaceBase(IGBg* bg)
    : bits(const_cast<uint32_t*>(bg->GetBitsConst())),
      rect{0, 0, bg->GetSize()->cx, bg->GetSize()->cy},
      size(*bg->GetSize()),
      pitch(bg->GetPitch()),
      lines(bg->GetLineTable()) {
    if (!bits) rect = RECT{}, size = SIZE{};
}

// With a null size, or one equal to the source span, the blit is 1:1 and each clipped destination
// edge moves the matching source edge by the same amount. For example, x = -5 against a clip left
// of 0 gives sl + 5 and dl = 0.
bool SurfaceBase::CalcBltGeometry(GearBltGeometry* out, const SurfaceBase& src, int x, int y, const RECT* sourceRect,
                                  const SIZE* sz, const RECT* clipRect) const {
    RECT s = sourceRect ? *sourceRect : src.rect;
    RECT c = clipRect ? *clipRect : rect;
    if (!GearRectIntersect(&c, &c, &rect)) return false;
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    const int64_t sw = sr - sl, sh = sb - st;
    int64_t dl = x, dt = y;
    GearBltGeometry g;
    if (!sz || (sz->cx == sw && sz->cy == sh)) {
        int64_t dr = dl + sw, db = dt + sh;
        if (c.left > dl) sl += c.left - dl, dl = c.left;
        if (c.top > dt) st += c.top - dt, dt = c.top;
        if (dr > c.right) sr -= dr - c.right, dr = c.right;
        if (db > c.bottom) sb -= db - c.bottom, db = c.bottom;
        // Never read outside the source picture.
        if (sl < 0) dl -= sl, sl = 0;
        if (st < 0) dt -= st, st = 0;
        // The right and bottom edges are clipped on the source only; the destination extent is
        // rebuilt from the source span below.
        if (sr > src.size.cx) sr = src.size.cx;
        if (sb > src.size.cy) sb = src.size.cy;
        if (sl >= sr || st >= sb) return false;
        g.unscaled = true;
        g.src = RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
        g.dst = RECT{int32_t(dl), int32_t(dt), int32_t(dl + (sr - sl)), int32_t(dt + (sb - st))};
        // For a 1:1 blit the error modulus is simply the clipped span.
        g.dstWidth = int32_t(sr - sl);
        g.dstHeight = int32_t(sb - st);
        *out = g;
        return true;
    }
    const int64_t dw = sz->cx, dh = sz->cy;
    // Zero or negative sizes are refused here, so this path never mirrors.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !Fits(sw) || !Fits(sh)) return false;
    int64_t dr = dl + dw, db = dt + dh;
    // The error starts at minus the modulus for each axis, before any clipping advances it.
    int64_t xe = -dw, ye = -dh;
    ClipStretchStart(c.left, dw, sw, dl, sl, xe);
    ClipStretchStart(c.top, dh, sh, dt, st, ye);
    // Only the destination's right and bottom edges are clipped. The source end stays put, and
    // MapAxis marks any sample outside the source picture with -1.
    dr = std::min<int64_t>(dr, c.right);
    db = std::min<int64_t>(db, c.bottom);
    if (sl >= sr || st >= sb || dl >= dr || dt >= db) return false;
    if (!Fits(sl) || !Fits(st)) return false;
    g.unscaled = false;
    g.src = RECT{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
    g.dst = RECT{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
    // Example: 10 source pixels over 4 destination pixels give a step of 2 and a remainder of 2.
    g.xStep = int32_t(sw / dw);
    g.xRemainder = int32_t(sw % dw);
    // The error is stored one lower, so MapAxis's test for err >= 0 carries only once the
    // unshifted error has passed 0.
    g.xError = int32_t(xe - 1);
    g.yStep = int32_t(sh / dh);
    g.yRemainder = int32_t(sh % dh);
    g.yError = int32_t(ye - 1);
    g.dstWidth = int32_t(dw);
    g.dstHeight = int32_t(dh);
    *out = g;
    return true;
}

namespace {

// Writes one source index per destination column or row, or -1 when it falls outside [0, limit).
// Example: 10 pixels over 4 (step 2, remainder 2, modulus 4, error -5). Sampling before stepping
// gives 0, 2, 4, 7; stepping before sampling gives 0, 2, 5, 7.
void MapAxis(int64_t pos, int64_t err, int32_t step, int32_t rem, int32_t modulus, Stepping rule, int32_t count,
             int32_t limit, int32_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        if (rule == Stepping::StepThenSample) {
            err += rem;
            if (err >= 0) ++pos, err -= modulus;
        }
        out[i] = pos >= 0 && pos < limit ? int32_t(pos) : -1;
        pos += step;
        if (rule == Stepping::SampleThenStep) {
            err += rem;
            if (err >= 0) ++pos, err -= modulus;
        }
    }
}

}  // namespace

// out must hold one entry per destination column.
void MapColumns(const GearBltGeometry& g, Stepping rule, int32_t sourceWidth, int32_t* out) {
    MapAxis(g.src.left, g.xError, g.xStep, g.xRemainder, g.dstWidth, rule, g.dst.right - g.dst.left, sourceWidth,
            out);
}

// out must hold one entry per destination row.
void MapRows(const GearBltGeometry& g, Stepping rule, int32_t sourceHeight, int32_t* out) {
    MapAxis(g.src.top, g.yError, g.yStep, g.yRemainder, g.dstHeight, rule, g.dst.bottom - g.dst.top, sourceHeight,
            out);
}

namespace {

// One axis of the smooth geometry. Returns false when nothing is left.
bool SmoothAxis(int64_t d0, int64_t d1, int64_t s0, int64_t s1, int32_t clip0, int32_t clip1, int32_t& srcStart,
                int32_t& srcEnd, int32_t& dstStart, int32_t& dstEnd, int32_t& step, int32_t& rem, int32_t& err) {
    // A reversed destination or source each flip the axis, and two reversals cancel.
    bool flip = false;
    if (d1 < d0) std::swap(d0, d1), flip = !flip;
    if (s1 < s0) std::swap(s0, s1), flip = !flip;
    const int64_t dw = d1 - d0, sw = s1 - s0;
    // The step is in 16.16; for example, 100 source pixels over 200 destination pixels give
    // 0x8000.
    int64_t st = (sw << 16) / dw;
    int64_t start;
    if (!flip) {
        start = s0 << 16;
    } else {
        st = -st;
        // When flipped, sampling starts just below the far source edge and moves with a negative
        // step.
        start = (s1 << 16) - 1;
    }
    // A product past 64 bits lies far outside any source picture: nothing to draw.
    if (d0 < clip0) {
        int64_t skipped = 0;
        if (__builtin_mul_overflow(clip0 - d0, st, &skipped) || __builtin_add_overflow(start, skipped, &start))
            return false;
        d0 = clip0;
    }
    d1 = std::min<int64_t>(d1, clip1);
    const int64_t width = d1 - d0;
    if (width <= 0) return false;
    int64_t span = 0;
    if (__builtin_mul_overflow(width, st, &span)) return false;
    const int64_t first = start >> 16;
    // The source end is one pixel past the whole part of the span.
    const int64_t last = first + (span >> 16) + 1;
    if (!Fits(first) || !Fits(last) || !Fits(st >> 16)) return false;
    srcStart = int32_t(first);
    srcEnd = int32_t(last);
    dstStart = int32_t(d0);
    dstEnd = int32_t(d1);
    step = int32_t(st >> 16);
    // The fraction of the step becomes the remainder. The error starts at the start's fraction
    // minus 0x10000, counted against the 0x10000 modulus set below.
    if (st > 0) {
        rem = int32_t(st & 0xFFFF);
        err = int32_t((start & 0xFFFF) - 0x10000);
    } else {
        rem = int32_t((-st) & 0xFFFF);
        err = int32_t(((-start) & 0xFFFF) - 0x10000);
    }
    return true;
}

}  // namespace

// A null size means the destination picture's full size. Unlike the nearest geometry, a negative
// size mirrors the image here instead of being refused.
bool SurfaceBase::CalcSmoothGeometry(GearBltGeometry* out, const SurfaceBase& src, int x, int y,
                                     const RECT* sourceRect, const SIZE* sz, const RECT* clipRect) const {
    RECT c = clipRect ? *clipRect : rect;
    if (!GearRectIntersect(&c, &c, &rect)) return false;
    const RECT s = sourceRect ? *sourceRect : src.rect;
    const int64_t dl = x, dt = y;
    const int64_t dr = dl + (sz ? sz->cx : rect.right - rect.left);
    const int64_t db = dt + (sz ? sz->cy : rect.bottom - rect.top);
    const int64_t sw = int64_t(s.right) - s.left, sh = int64_t(s.bottom) - s.top;
    if (dr == dl || db == dt || sw == 0 || sh == 0) return false;
    GearBltGeometry g;
    // For an equal size only the unscaled flag is set; the rectangles and steps keep their
    // defaults.
    if (dr - dl == sw && db - dt == sh) {
        g.unscaled = true;
        *out = g;
        return true;
    }
    g.unscaled = false;
    if (!SmoothAxis(dl, dr, s.left, s.right, c.left, c.right, g.src.left, g.src.right, g.dst.left, g.dst.right,
                    g.xStep, g.xRemainder, g.xError))
        return false;
    if (!SmoothAxis(dt, db, s.top, s.bottom, c.top, c.bottom, g.src.top, g.src.bottom, g.dst.top, g.dst.bottom,
                    g.yStep, g.yRemainder, g.yError))
        return false;
    // Both error moduli are 0x10000, matching the 16.16 fractions.
    g.dstWidth = 0x10000;
    g.dstHeight = 0x10000;
    *out = g;
    return true;
}

}  // namespace gear_bg

// Example: b = 128, a = 255 gives a product of 128, an inverse of 127 and a weight of 255 * 255 /
// 128 = 508, which is capped at 255. A b of 0 gives a weight of 0. Running it again rewrites the
// same values.
void InitBlendTables() {
    using namespace gear_bg;
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t a = 0; a < 256; ++a) {
            g_product[b << 8 | a] = uint8_t(a * b / 255);
            g_inverse[b << 8 | a] = uint8_t(a * (255 - b) / 255);
            g_weight[b << 8 | a] = b == 0 ? 0 : uint8_t(std::min<uint32_t>(255, 255 * a / b));
        }
    }
}
