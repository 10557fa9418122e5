// The smooth (bilinear) kernels of mode 2 into a picture without alpha.
#include <algorithm>

#include "engine/image/bg_kernels.h"

namespace gear_bg {

namespace {

// L7: p + 2 * floor((q - p) * g / 256) with g = floor(255 * f / 512); the
// alpha byte comes out 0.
inline uint32_t Lerp7(uint32_t p, uint32_t q, uint32_t f) {
    const int32_t g = int32_t(255 * f / 512);
    auto c = [&](int sh) {
        int32_t a = int32_t(Ch(p, sh)), b = int32_t(Ch(q, sh));
        return uint32_t(std::clamp(a + 2 * ((b - a) * g >> 8), 0, 255));
    };
    return Pack(0, c(16), c(8), c(0));
}

enum class Kind { Plain, Opacity, AlphaOpacity, Alpha };


template <Kind K>
void SmoothRows(const SurfaceBase& dst, const SurfaceBase& src, const GearBltGeometry& g, uint32_t op) {
    const int32_t sw = src.size.cx, sh = src.size.cy;
    const int32_t width = g.dst.right - g.dst.left;
    // How many pixels of a row may read the next column.
    int64_t firstPart = width;
    if (g.xRemainder != 0) {
        const int64_t den = (int64_t(g.xStep) << 16) + g.xRemainder;
        const int64_t num = (int64_t(sw) - 2 - g.src.left) * 65536 - g.xError;
        firstPart = std::clamp<int64_t>(num / den, 0, width);
    }
    // Indices are kept inside the source whatever rectangle was given.
    auto col = [sw](int64_t c) { return int32_t(std::clamp<int64_t>(c, 0, sw - 1)); };
    auto rowAt = [&](int64_t r) { return src.Row(int32_t(std::clamp<int64_t>(r, 0, sh - 1))); };

    int64_t row = g.src.top;
    int64_t used = row;
    int32_t yErr = g.yError;
    for (int32_t y = g.dst.top; y < g.dst.bottom; ++y) {
        yErr += g.yRemainder;
        if (yErr >= 0) ++row, yErr -= 0x10000;
        int64_t upRow = used, loRow = used;
        if (row < sh - 1) {
            upRow = row;
            loRow = row + 1;
            used = row;
        }
        const uint32_t* up = rowAt(upRow);
        const uint32_t* lo = rowAt(loRow);
        const uint32_t fy = uint32_t(yErr >> 8) & 255u;
        uint32_t* d = dst.Row(y) + g.dst.left;
        int64_t c = g.src.left;
        int32_t xErr = g.xError;
        for (int32_t i = 0; i < width; ++i) {
            xErr += g.xRemainder;
            if (xErr >= 0) ++c, xErr -= 0x10000;
            const uint32_t fx = uint32_t(xErr >> 8) & 255u;
            const int32_t c0 = col(c);
            const int32_t c1 = i < firstPart ? col(c + 1) : c0;
            uint32_t tl = up[c0], tr = up[c1], bl = lo[c0], br = lo[c1];
            if constexpr (K == Kind::Plain || K == Kind::Opacity) {
                const uint32_t v = SmoothSample(tl, tr, bl, br, fx, fy);
                d[i] = K == Kind::Plain ? v : Lerp2Pixel(d[i], v, op);
            } else {
                const uint32_t dp = d[i];
                auto pre = [&](uint32_t s) {
                    if constexpr (K == Kind::AlphaOpacity)
                        return Mix(dp, s, T1(Alpha(s), op));
                    else
                        return Lerp2Pixel(dp, s, Alpha(s));
                };
                tl = pre(tl), tr = pre(tr), bl = pre(bl), br = pre(br);
                d[i] = Lerp7(Lerp7(tl, tr, fx), Lerp7(bl, br, fx), fy);
            }
            c += g.xStep;
        }
        row += g.yStep;
    }
}

}  // namespace

void SmoothBlt(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
               const RECT* clip) {
    Surface<PixelXRGB> dst(dest);
    SurfaceBase src(source);
    if (!dst.bits || !src.bits) return;
    GearBltGeometry g;
    if (!dst.CalcSmoothGeometry(&g, src, x, y, sourceRect, size, clip)) return;
    if (g.unscaled) {
        dest->Blt(source, x, y, opacity, sourceRect, size, clip, GEAR_BLT_NORMAL);
        return;
    }
    const uint32_t op = uint32_t(opacity) & 255u;
    if (!source->HasAlpha())
        op == 255 ? SmoothRows<Kind::Plain>(dst, src, g, op) : SmoothRows<Kind::Opacity>(dst, src, g, op);
    else
        op == 255 ? SmoothRows<Kind::Alpha>(dst, src, g, op) : SmoothRows<Kind::AlphaOpacity>(dst, src, g, op);
}

}  // namespace gear_bg
