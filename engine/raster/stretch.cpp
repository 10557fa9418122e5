/*
 * Draws a source rectangle scaled into a destination rectangle, mirrored on each axis where one
 * rectangle runs backwards; equal signed sizes go to BlendBlt unscaled. StretchBlendBlt normalises
 * both rectangles and clips the destination to the clip, to the destination surface and to the
 * span whose samples land inside the source. It then walks source positions in 16.16 fixed point,
 * advancing by xs or ys for each destination pixel. Nearest sampling picks a row routine from
 * RasterRoutines by blend type, opacity and the hold flag, and calls it once per row. Bilinear
 * sampling, for types 0 and 11 only, goes through RunBilinear, which blends the edge pixels itself
 * and hands the interior span to the table's bilinear row.
 */
#include "engine/raster/stretch.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/raster/blend_pixel.h"
#include "engine/raster/blit.h"
#include "engine/raster/raster_table.h"

using namespace raster_px;

namespace {

// Address of pixel (x, y): pitch is in bytes and each pixel takes 4. The row offset is formed in
// intptr_t so that y * pitch does not wrap in 32 bits.
uint32_t* RowAt(const RasterSurface& s, int32_t x, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s.bits) + static_cast<intptr_t>(y) * s.pitch +
                                       4 * static_cast<intptr_t>(x));
}

// Both divisions assume b > 0 and round toward plus or minus infinity for either sign of a; for
// example CeilDiv(-5, 2) is -2 and FloorDiv(-5, 2) is -3.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Destination span [lo, hi) whose nearest samples fall inside [0, extent) of
// the source surface, for a source run lo..hi (unmirrored) drawn from dst0.
std::pair<int64_t, int64_t> SpanInsideSurface(int64_t dst0, int64_t srcLo, int64_t srcHi, int64_t extent,
                                              int64_t step, bool mirrored) {
    // The answer is all or nothing: either the full int32 range, which the caller intersects with
    // its clip, or an empty span.
    if (step <= 0) {
        // Every destination pixel samples the first position.
        int64_t pos = mirrored ? srcHi * 65536 - 1 : srcLo * 65536;
        bool inside = pos >= 0 && pos < extent * 65536;
        return inside ? std::pair<int64_t, int64_t>{INT32_MIN, INT32_MAX} : std::pair<int64_t, int64_t>{0, 0};
    }
    if (!mirrored) {
        // Unmirrored, pixel dst0 + k samples srcLo * 65536 + k * step. lo is the first k whose
        // position is at or above 0, and hi is the first k at or past extent * 65536. Example:
        // extent 100, srcLo -10, step 32768 (doubling) and dst0 0 give lo = 20 and hi = 220.
        int64_t lo = dst0 + (srcLo < 0 ? CeilDiv(-srcLo * 65536, step) : 0);
        int64_t hi = dst0 + CeilDiv((extent - srcLo) * 65536, step);
        return {lo, hi};
    }
    // Mirrored, pixel dst0 + k samples srcHi * 65536 - 1 - k * step, which falls as k grows. lo is
    // the first k whose position is below extent * 65536, and hi is one past the last k still at
    // or above 0, hence the floor.
    int64_t lo = dst0 + (srcHi > extent ? CeilDiv((srcHi - extent) * 65536, step) : 0);
    int64_t hi = dst0 + FloorDiv(srcHi * 65536 - 1, step) + 1;
    return {lo, hi};
}

// Source pixels the bilinear rows may read, half-open on the right and bottom.
struct Bounds {
    int32_t left, top, right, bottom;
};

// The same four cases as raster_words::Kind, used for the scalar edge pixels.
enum class EdgeKind { Copy, Opacity, Premul, PremulOpacity };

// Scalar counterpart of the row combines, applied to the pixels RunBilinear handles itself. The
// final return is reached only for a value outside the four enumerators.
uint32_t CombineEdge(EdgeKind kind, uint32_t d, uint32_t sample, int32_t opacity) {
    switch (kind) {
    case EdgeKind::Copy: return sample;
    case EdgeKind::Opacity: return MixArgb(d, sample, static_cast<uint32_t>(opacity));
    case EdgeKind::Premul: return Type11Plain(d, sample);
    case EdgeKind::PremulOpacity: return BlendPixelPremulOpacity(d, sample, opacity);
    }
    return d;
}

// StretchBlendBlt sets one of the two row pointers, the plain one at opacity 255. kind picks the
// matching scalar combine for edge pixels.
struct BilinearJob {
    BilinearRowFn plain = nullptr;
    BilinearRowOpacityFn withOpacity = nullptr;
    EdgeKind kind = EdgeKind::Copy;
    int32_t opacity = 255;
};

// x and y arrive as the 16.16 source position of the first visible pixel, and a centring offset is
// added to them. Each row then clamps its two source rows into b, blends pixels whose horizontal
// neighbours would leave b using one clamped column, and passes the rest to the row routine.
void RunBilinear(const BilinearJob& job, int64_t srcW, int64_t srcH, int64_t dstW, int64_t dstH, Bounds b,
                 int64_t x, int64_t y, int32_t width, int32_t rows, uint32_t* d, int32_t dPitch, int64_t xs,
                 int64_t ys, const uint32_t* bits, int32_t sPitch) {
    // Centre the sample grid on the source.
    if (xs >= 0)
        x += (srcW * 65536 - xs * (dstW - 1) - 65536) / 2;
    else
        x += xs - (srcW * 65536 - 65536 + (dstW - 1) * xs) / 2;
    // For x, with srcW 4, dstW 8 and xs 32768, the offset is (262144 - 229376 - 65536) / 2 =
    // -16384. The eight samples then run from -0.25 to 3.25 source pixels, spread evenly about
    // 1.5. The vertical offset is formed the same way.
    if (ys >= 0)
        y += (srcH * 65536 - ys * (dstH - 1) - 65536) / 2;
    else
        y += ys - (srcH * 65536 - 65536 + (dstH - 1) * ys) / 2;

    // A position is interior when its left neighbour pos >> 16 is at least b.left and its right
    // neighbour (pos >> 16) + 1 is below b.right, that is, when pos lies in [left * 65536, (right
    // - 1) * 65536).
    const int64_t leftEdge = int64_t{b.left} * 65536, rightEdge = int64_t{b.right} * 65536 - 65536;
    auto isEdge = [&](int64_t pos) { return pos < leftEdge || pos >= rightEdge; };
    auto row = [&](int32_t r) {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(bits) + static_cast<intptr_t>(r) * sPitch);
    };

    // Each row advances y by ys, and d by the destination pitch in bytes.
    for (int32_t j = 0; j < rows; ++j, y += ys, d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(d) + dPitch)) {
        // y >> 16 floors even when centring has made y negative. Both rows are clamped into b, so
        // near the top and bottom the two rows can be the same one.
        int64_t jj = y >> 16;
        int32_t upperRow = static_cast<int32_t>(std::clamp<int64_t>(jj, b.top, b.bottom - 1));
        int32_t lowerRow = static_cast<int32_t>(std::clamp<int64_t>(jj + 1, b.top, b.bottom - 1));
        // The top eight bits of y's fraction: the weight given to the lower row.
        const uint32_t fy = static_cast<uint32_t>(y >> 8) & 255u;
        const uint32_t* up = row(upperRow);
        const uint32_t* lo = row(lowerRow);
        auto edge = [&](int32_t i) {
            int64_t pos = x + i * xs;
            // An edge pixel takes the nearest column of b on its side and blends only vertically,
            // so it never reads outside b.
            int32_t col = pos < leftEdge ? b.left : b.right - 1;
            uint32_t sample = MixArgb(up[col], lo[col], fy);
            d[i] = CombineEdge(job.kind, d[i], sample, job.opacity);
        };
        // Positions move monotonically along the row, so edge pixels can sit only at the two ends.
        // Peeling them off from both ends leaves one contiguous interior span.
        int32_t first = 0, last = width;
        while (first < last && isEdge(x + first * xs)) edge(first++);
        while (last > first && isEdge(x + (last - 1) * xs)) edge(--last);
        if (last > first) {
            // The 16.16 position of the first interior pixel, narrowed to the int32 that the row
            // routines take.
            int32_t start = static_cast<int32_t>(x + first * xs);
            if (job.plain)
                job.plain(d + first, last - first, up, lo, static_cast<int32_t>(fy), start, static_cast<int32_t>(xs));
            else
                job.withOpacity(d + first, last - first, up, lo, static_cast<int32_t>(fy), start,
                                static_cast<int32_t>(xs), job.opacity);
        }
    }
}

}  // namespace

// Returns false when nothing can be drawn: an empty rectangle, empty source bounds or a span
// clipped away. A blend type without rows, or a null table slot, returns true with nothing drawn.
bool StretchBlendBlt(const RasterSurface& dst, RasterRect clip, RasterRect dr, const RasterSurface& src,
                     RasterRect sr, int32_t blendType, int32_t opacity, uint8_t holdDestAlpha, uint32_t filter) {
    // Sizes are signed and formed in 64 bits; a negative size means the rectangle runs right to
    // left or bottom to top.
    int64_t dW = int64_t{dr.right} - dr.left, dH = int64_t{dr.bottom} - dr.top;
    int64_t sW = int64_t{sr.right} - sr.left, sH = int64_t{sr.bottom} - sr.top;
    if (dW == 0 || dH == 0 || sW == 0 || sH == 0) return false;

    // Equal signed sizes on both axes need no scaling. Clipping here moves each source edge by as
    // far as the matching destination edge lies outside the clip, and BlendBlt gets the clipped
    // top-left corner.
    if (dW == sW && dH == sH) {
        // Moved in 64 bits and saturated: an edge pushed past the 32-bit range lies
        // outside the source either way.
        auto moved = [](int32_t v, int64_t by) {
            return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
        };
        int32_t x = dr.left, y = dr.top;
        if (clip.left > dr.left) {
            sr.left = moved(sr.left, int64_t{clip.left} - dr.left);
            x = clip.left;
        }
        if (clip.top > dr.top) {
            sr.top = moved(sr.top, int64_t{clip.top} - dr.top);
            y = clip.top;
        }
        if (dr.right > clip.right) sr.right = moved(sr.right, int64_t{clip.right} - dr.right);
        if (dr.bottom > clip.bottom) sr.bottom = moved(sr.bottom, int64_t{clip.bottom} - dr.bottom);
        return BlendBlt(dst, x, y, src, sr, blendType, opacity, holdDestAlpha);
    }

    // From here on, the clip also stays inside the destination surface.
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, dst.width);
    clip.bottom = std::min(clip.bottom, dst.height);

    // A mirror on each rectangle cancels out: dW -10 with sW -20 swaps both rectangles and leaves
    // mirrorX false.
    bool mirrorX = false, mirrorY = false;
    if (dW < 0) {
        std::swap(dr.left, dr.right);
        dW = -dW;
        mirrorX = true;
    }
    if (dH < 0) {
        std::swap(dr.top, dr.bottom);
        dH = -dH;
        mirrorY = true;
    }
    if (sW < 0) {
        std::swap(sr.left, sr.right);
        sW = -sW;
        mirrorX = !mirrorX;
    }
    if (sH < 0) {
        std::swap(sr.top, sr.bottom);
        sH = -sH;
        mirrorY = !mirrorY;
    }
    if (sr.left >= sr.right || sr.top >= sr.bottom) return false;

    // Never sample outside the source surface: a source rectangle reaching past
    // it keeps its scale but draws only where the samples exist.
    Bounds bounds = (filter & STRETCH_CLAMP_TO_SURFACE) ? Bounds{0, 0, src.width, src.height}
                                                        : Bounds{sr.left, sr.top, sr.right, sr.bottom};
    // Either choice is cut to the surface. With STRETCH_CLAMP_TO_SURFACE, neighbours may come from
    // beyond the source rectangle.
    bounds.left = std::max(bounds.left, 0);
    bounds.top = std::max(bounds.top, 0);
    bounds.right = std::min(bounds.right, src.width);
    bounds.bottom = std::min(bounds.bottom, src.height);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return false;

    // Source pixels per destination pixel in 16.16, truncated: sW 100 into dW 200 gives 32768,
    // half a pixel. The step is zero when dW exceeds sW * 65536. Both steps are still non-negative
    // here; mirroring negates them later.
    int64_t xs = sW * 65536 / dW, ys = sH * 65536 / dH;

    int64_t clipL = clip.left, clipR = clip.right, clipT = clip.top, clipB = clip.bottom;
    // Only a source rectangle that reaches past the surface needs this. The call gets the positive
    // step and the normalised left or top.
    if (sr.left < 0 || sr.right > src.width) {
        auto [lo, hi] = SpanInsideSurface(dr.left, sr.left, sr.right, src.width, xs, mirrorX);
        clipL = std::max(clipL, lo);
        clipR = std::min(clipR, hi);
    }
    if (sr.top < 0 || sr.bottom > src.height) {
        auto [lo, hi] = SpanInsideSurface(dr.top, sr.top, sr.bottom, src.height, ys, mirrorY);
        clipT = std::max(clipT, lo);
        clipB = std::min(clipB, hi);
    }

    // Widths first: once something is visible, the clipped-off part is shorter than the
    // destination, so its source offset stays below sW * 65536 and cannot overflow.
    const int64_t col0 = dr.left < clipL ? clipL : dr.left;
    const int64_t width = std::min<int64_t>(dr.right, clipR) - col0;
    if (width <= 0) return false;
    const int64_t row0 = dr.top < clipT ? clipT : dr.top;
    const int64_t rows = std::min<int64_t>(dr.bottom, clipB) - row0;
    if (rows <= 0) return false;
    int64_t x, y;
    // Unmirrored, the first visible pixel starts at sr.left plus one step for each clipped-off
    // pixel.
    if (!mirrorX) {
        x = int64_t{sr.left} * 65536 + (col0 - dr.left) * xs;
    } else {
        // Mirrored, sampling starts at the last 16.16 position below sr.right and walks back. sr
        // 10..0 into a 10-wide destination gives xs -65536 and x 655359, so the pixels sample 9,
        // 8, down to 0.
        xs = -xs;
        x = int64_t{sr.right} * 65536 - 1 + (col0 - dr.left) * xs;
    }
    if (!mirrorY) {
        y = int64_t{sr.top} * 65536 + (row0 - dr.top) * ys;
    } else {
        ys = -ys;
        y = int64_t{sr.bottom} * 65536 - 1 + (row0 - dr.top) * ys;
    }

    // col0 and row0 lie inside the clip, which now lies inside the destination surface, so both
    // fit in int32.
    uint32_t* d = RowAt(dst, static_cast<int32_t>(col0), static_cast<int32_t>(row0));

    // These blend types have no stretch rows; the call draws nothing and still reports success.
    if (blendType < 0 || (blendType >= 4 && blendType <= 10) || blendType == 13 || blendType > 15) return true;

    const auto& t = RasterRoutines;
    // These types have no hold or both rows, so holdDestAlpha is dropped for them.
    const bool flagIgnored = blendType == 1 || blendType == 3 || blendType == 12 || blendType == 14 || blendType == 15;
    const bool hold = holdDestAlpha && !flagIgnored;
    // Opacity 255 selects the plain rows; any other value selects the opacity rows.
    const bool full = opacity == 255;

    // Bilinear rows exist only for types 0 and 11 without holdDestAlpha. Every other case uses
    // nearest sampling, even with a filter bit set.
    if ((filter & STRETCH_FILTER_MASK) != 0 && (blendType == 0 || blendType == 11) && !holdDestAlpha) {
        BilinearJob job;
        job.opacity = opacity;
        if (blendType == 0) {
            job.kind = full ? EdgeKind::Copy : EdgeKind::Opacity;
            if (full) job.plain = t.bilinearType0Plain; else job.withOpacity = t.bilinearType0Opacity;
        } else {
            job.kind = full ? EdgeKind::Premul : EdgeKind::PremulOpacity;
            if (full) job.plain = t.bilinearType11Plain; else job.withOpacity = t.bilinearType11Opacity;
        }
        // A null table slot leaves the destination untouched.
        if (!job.plain && !job.withOpacity) return true;
        // x and y are still the uncentred positions; RunBilinear centres them.
        RunBilinear(job, sW, sH, dW, dH, bounds, x, y, static_cast<int32_t>(width), static_cast<int32_t>(rows), d,
                    dst.pitch, xs, ys, src.bits, src.pitch);
        return true;
    }

    StretchRowFn plainRow = nullptr;
    StretchRowOpacityFn opacityRow = nullptr;
    switch (blendType) {
    case 0:
        if (full) plainRow = hold ? t.stretchType0Hold : t.stretchType0Plain;
        else opacityRow = hold ? t.stretchType0Both : t.stretchType0Opacity;
        break;
    case 1:
        if (full) plainRow = t.stretchType1Plain; else opacityRow = t.stretchType1Opacity;
        break;
    case 2:
        if (full) plainRow = hold ? t.stretchType2Hold : t.stretchType2Plain;
        else opacityRow = hold ? t.stretchType2Both : t.stretchType2Opacity;
        break;
    case 3:
        if (full) plainRow = t.stretchType3Plain; else opacityRow = t.stretchType3Opacity;
        break;
    case 11:
        if (full) plainRow = hold ? t.stretchType11Hold : t.stretchType11Plain;
        else opacityRow = hold ? t.stretchType11Both : t.stretchType11Opacity;
        break;
    case 12:
        if (full) plainRow = t.stretchType12Plain; else opacityRow = t.stretchType12Opacity;
        break;
    case 14:
        if (full) plainRow = t.stretchType14Plain; else opacityRow = t.stretchType14Opacity;
        break;
    case 15:
        // At full opacity, type 15 shares the type 1 plain row.
        if (full) plainRow = t.stretchType1Plain; else opacityRow = t.stretchType15Opacity;
        break;
    default: return true;
    }
    if (!plainRow && !opacityRow) return true;

    for (int64_t j = 0; j < rows; ++j, y += ys, d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(d) + dst.pitch)) {
        // Each row reads source row y >> 16. The routine steps x by xs across that row, starting
        // from the same x on every row.
        const uint32_t* s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src.bits) +
                                                              static_cast<intptr_t>(y >> 16) * src.pitch);
        if (plainRow)
            plainRow(d, static_cast<int32_t>(width), s, static_cast<int32_t>(x), static_cast<int32_t>(xs));
        else
            opacityRow(d, static_cast<int32_t>(width), s, static_cast<int32_t>(x), static_cast<int32_t>(xs), opacity);
    }
    return true;
}
