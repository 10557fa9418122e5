/*
 * Reduces one picture into a smaller one by area averaging. Cover maps a destination index to a
 * range of source indices, with fractional weights at both ends, and WeightAt picks the weight for
 * one index. ShrinkBg sums the weighted blue, green and red bytes over each row-by-column box and
 * divides by the box's area, trimming the box where it passes the source's edge. Both axes use the
 * one factor taken from the widths.
 */
#include "game/shell/shrink_bg.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/image/i_bg.h"

namespace {

// The cover of one box along one axis: first and end index, weights of the first and
// the last index.
struct Span {
    // end is exclusive.
    int first = 0;
    int end = 0;
    double firstWeight = 1.0;
    double lastWeight = 1.0;
};

// With factor 2.5 and index 0: a=0 and b=2.5, so first=0, end=3, firstWeight=1 and
// lastWeight=2.5-3+1=0.5. The weights 1+1+0.5 sum to the factor.
Span Cover(int index, double factor) {
    const double a = index * factor;
    const double b = a + factor;
    Span s;
    s.first = static_cast<int>(std::floor(a));
    s.end = static_cast<int>(std::ceil(b));
    s.firstWeight = 1.0 - (a - s.first);
    s.lastWeight = b - s.end + 1.0;
    return s;
}

double WeightAt(const Span& s, int i) {
    if (i == s.first) return s.firstWeight;
    if (i == s.end - 1) return s.lastWeight;
    return 1.0;
}

}  // namespace

void ShrinkBg(IGBg* source, IGBg* destination) {
    if (!source || !destination) return;
    const uint32_t* src = source->GetBitsConst();
    uint32_t* dst = destination->GetBits();
    const SIZE* ss = source->GetSize();
    const SIZE* ds = destination->GetSize();
    if (!src || !dst || !ss || !ds || ds->cx <= 0 || ds->cy <= 0) return;
    const int sw = ss->cx, sh = ss->cy, dw = ds->cx, dh = ds->cy;
    // Pitches are in bytes; dividing by 4 counts 32-bit pixels.
    const int srcPitch = source->GetPitch() / 4;
    const int dstPitch = destination->GetPitch() / 4;
    const double h = static_cast<double>(sw) / dw;
    if (h <= 1.0) return;

    for (int y = 0; y < dh; ++y) {
        uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        // The row range depends only on y, so it is worked out once per output row.
        const Span rows0 = Cover(y, h);
        for (int x = 0; x < dw; ++x) {
            Span rows = rows0;
            Span cols = Cover(x, h);
            // The full box covers h by h source pixels; the edge trimming below lowers this
            // divisor to match what is actually summed.
            double area = h * h;
            // The range's last row and column drop out where they reach the picture's
            // edge, and the area shrinks by what they covered (the corner only once).
            if (rows.end >= sh) {
                area -= rows.lastWeight * h;
                if (cols.end >= sw) area += rows.lastWeight * cols.lastWeight;
                rows.end = sh;
                rows.lastWeight = 0.0;
            }
            if (cols.end >= sw) {
                area -= cols.lastWeight * h;
                cols.end = sw;
                cols.lastWeight = 0.0;
            }
            double red = 0.0, green = 0.0, blue = 0.0;
            for (int i = rows.first; i < rows.end; ++i) {
                const uint32_t* line = src + static_cast<std::ptrdiff_t>(i) * srcPitch;
                const double wr = WeightAt(rows, i);
                for (int j = cols.first; j < cols.end; ++j) {
                    const uint32_t p = line[j];
                    const double w = wr * WeightAt(cols, j);
                    // A weight of exactly 1 adds the bytes without the multiply, to the same sum.
                    if (w == 1.0) {
                        blue += p & 0xFF;
                        green += (p >> 8) & 0xFF;
                        red += (p >> 16) & 0xFF;
                    } else {
                        blue += w * (p & 0xFF);
                        green += w * ((p >> 8) & 0xFF);
                        red += w * ((p >> 16) & 0xFF);
                    }
                }
            }
            // The mean is truncated toward zero and masked to one byte.
            const auto channel = [area](double sum) { return static_cast<uint32_t>(static_cast<int>(sum / area)) & 0xFF; };
            // When the rows start at or below the source's last row, the trimmed range is empty
            // and the pixel is black, with alpha 0.
            out[x] = rows.first < rows.end && area > 0.0
                         ? channel(red) << 16 | channel(green) << 8 | channel(blue)
                         : 0u;
        }
    }
}
