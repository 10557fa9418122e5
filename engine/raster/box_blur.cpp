/*
 * Blurs a rectangle of a 32-bit surface in place with a box window, at a cost per pixel that does
 * not grow with the window. BoxBlur clamps the rectangle, orders and checks the kernel, picks
 * 16-bit sums for areas below 256 or 32-bit sums otherwise, and runs BlurWorker with the
 * column-update and output-row entries of the global routine table. The worker keeps one
 * four-channel record per column over the rows in the vertical window, slides it down a row at a
 * time, and slides a running sum across each row. Results wait in a ring of rows and reach the
 * surface only once no later window reads the source row they replace.
 */
#include "engine/raster/box_blur.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

namespace {

// The four values a pixel adds to its column sums: blue, green, red, alpha.
template <bool Alpha>
inline void Values(uint32_t p, uint32_t v[4]) {
    uint32_t a = p >> 24;
    for (int c = 0; c < 3; ++c) {
        uint32_t ch = (p >> (8 * c)) & 255u;
        // With Alpha, colours are premultiplied while alpha itself is summed plain.
        v[c] = Alpha ? BlurPremultiply(ch, a) : ch;
    }
    v[3] = a;
}

template <bool Alpha, typename Sum>
void ColumnUpdate(Sum* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t e[4], l[4];
        Values<Alpha>(entering[i], e);
        Values<Alpha>(leaving[i], l);
        // Unsigned arithmetic cast back to Sum: where the leaving value exceeds the entering one
        // the step wraps and still yields the new column sum.
        for (int c = 0; c < 4; ++c) sums[4 * i + c] = static_cast<Sum>(sums[4 * i + c] + e[c] - l[c]);
    }
}

inline uint32_t AverageSmall(uint32_t s, uint32_t n) {
    // Rounded average through the reciprocal floor(65536 / n), which can fall one below the exact
    // result; n = 3, s = 6 gives 21845 * 7 = 152915, shifted right 16 to 2, and n = 1 returns s.
    return static_cast<uint32_t>((uint64_t{65536 / n} * (s + (n >> 1))) >> 16);
}
// Exact rounded division: s = 10, n = 4 gives 12 / 4 = 3.
inline uint32_t AverageLarge(uint32_t s, uint32_t n) { return (s + (n >> 1)) / n; }
inline uint32_t AverageReciprocal(uint32_t s, uint32_t n) {
    uint32_t t = s + (n >> 1);
    if (n <= 2) return t / n;  // 2^32 / n does not fit 32 bits there: divide exactly
    // Same rounding with floor(2^32 / n) as the reciprocal: n = 3, s = 6 gives 7 * 1431655765 >>
    // 32 = 2.
    return static_cast<uint32_t>((uint64_t{t} * (0x100000000ull / n)) >> 32);
}

template <bool Alpha>
inline uint32_t MakePixel(const uint32_t avg[4]) {
    if (!Alpha) return avg[3] << 24 | avg[2] << 16 | avg[1] << 8 | avg[0];
    // Each averaged colour is looked up in the UnpremultiplyTable row chosen by the averaged
    // alpha.
    const uint8_t* t = UnpremultiplyTable[avg[3]];
    return avg[3] << 24 | uint32_t{t[avg[2]]} << 16 | uint32_t{t[avg[1]]} << 8 | t[avg[0]];
}

template <bool Alpha, typename Sum, uint32_t (*Avg)(uint32_t, uint32_t)>
void OutputRow(uint32_t* dst, Sum* running, const Sum* entering, const Sum* leaving, int32_t n, int32_t count) {
    // Writes the pixel for the current window, then slides one column right: record i of entering
    // comes in, record i of leaving goes out, and n stays fixed because every window here is
    // whole.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t avg[4];
        for (int c = 0; c < 4; ++c) avg[c] = Avg(running[c], static_cast<uint32_t>(n));
        dst[i] = MakePixel<Alpha>(avg);
        for (int c = 0; c < 4; ++c)
            running[c] = static_cast<Sum>(running[c] + entering[4 * i + c] - leaving[4 * i + c]);
    }
}

template <bool Alpha, typename Sum>
struct BlurWorker {
    using UpdateFn = void (*)(Sum*, const uint32_t*, const uint32_t*, int32_t);
    using OutputFn = void (*)(uint32_t*, Sum*, const Sum*, const Sum*, int32_t, int32_t);
    static constexpr bool kSmall = sizeof(Sum) == 2;

    // Edge pixels average like the output rows: reciprocal rounding for 16-bit sums, exact
    // division for 32-bit.
    static uint32_t Average(uint32_t s, uint32_t n) { return kSmall ? AverageSmall(s, n) : AverageLarge(s, n); }

    static void Run(const RasterSurface& surf, RasterRect r, RasterRect k, UpdateFn update, OutputFn output) {
        const int32_t W = surf.width, H = surf.height;
        const int32_t width = r.right - r.left;
        // colStart to colEnd are the columns any window of the rectangle touches, clamped to the
        // surface; record 0 of sums is column colStart.
        const int32_t colStart = std::max(r.left + k.left, 0);
        const int32_t colEnd = std::min(r.right - 1 + k.right, W - 1);
        const int32_t cols = colEnd - colStart + 1;
        // One zero record past the end: the output rows read one entering column beyond the window.
        std::vector<Sum> sums(static_cast<size_t>(cols + 1) * 4, 0);
        // Source row y - ring is last read by row y - 1's window, so ring = 1 - k.top rows of
        // results must wait; k.top = -2 gives three.
        const int32_t ring = 1 - k.top;
        std::vector<uint32_t> ringRows(static_cast<size_t>(ring) * width);

        auto row = [&](int32_t y) {
            // Rows are reached through pitch in bytes, so rows may be padded.
            return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surf.bits) + static_cast<intptr_t>(y) * surf.pitch);
        };
        // sign below zero subtracts by unsigned negation, wrapping like the column updates.
        auto addRow = [&](int32_t y, int sign) {
            const uint32_t* p = row(y) + colStart;
            for (int32_t i = 0; i < cols; ++i) {
                uint32_t v[4];
                Values<Alpha>(p[i], v);
                for (int c = 0; c < 4; ++c)
                    sums[4 * i + c] = static_cast<Sum>(sums[4 * i + c] + (sign > 0 ? v[c] : 0u - v[c]));
            }
        };

        int32_t v = 0;
        // Seeds the column sums with the in-surface rows of the first output row's window and
        // counts them in v: r.top = 0, k.top = -2, k.bottom = 2 adds rows 0 to 2, so v = 3.
        for (int32_t y = std::max(r.top + k.top, 0); y <= std::min(r.top + k.bottom, H - 1); ++y, ++v) addRow(y, 1);

        const int32_t wholeFrom = -k.left, wholeTo = W - k.right;  // whole windows for x in [wholeFrom, wholeTo)
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const int32_t slot = (y - r.top) % ring;
            uint32_t* out = ringRows.data() + static_cast<size_t>(slot) * width;
            // Before the slot is reused, its result for row y - ring is written back; that source
            // row left the column sums at the end of the previous row.
            if (y - r.top >= ring) std::memcpy(row(y - ring) + r.left, out, static_cast<size_t>(width) * 4);

            Sum running[4] = {0, 0, 0, 0};
            // Running sums start as the total of the records in the first pixel's clamped window.
            for (int32_t c = std::max(r.left + k.left, 0); c <= std::min(r.left + k.right, W - 1); ++c)
                for (int ch = 0; ch < 4; ++ch)
                    running[ch] = static_cast<Sum>(running[ch] + sums[4 * (c - colStart) + ch]);

            for (int32_t x = r.left; x < r.right;) {
                if (x >= wholeFrom && x < wholeTo) {
                    // Pixels up to wholeTo share one divisor, window width times v, and go to the
                    // table's output row in one call.
                    const int32_t end = std::min(r.right, wholeTo);
                    const int32_t n = (k.right - k.left + 1) * v;
                    output(out + (x - r.left), running, sums.data() + 4 * (x + k.right + 1 - colStart),
                           sums.data() + 4 * (x + k.left - colStart), n, end - x);
                    x = end;
                    continue;
                }
                // A window clipped by the surface gets its own n from the columns inside it and is
                // averaged here.
                const int32_t lo = std::max(x + k.left, 0), hi = std::min(x + k.right, W - 1);
                const uint32_t n = static_cast<uint32_t>((hi - lo + 1) * v);
                uint32_t avg[4];
                for (int ch = 0; ch < 4; ++ch) avg[ch] = Average(running[ch], n);
                out[x - r.left] = MakePixel<Alpha>(avg);
                for (int ch = 0; ch < 4; ++ch) {
                    uint32_t s = running[ch];
                    // Columns outside the surface were never summed, so only in-surface columns
                    // leave or enter.
                    if (x + k.left >= 0) s -= sums[4 * (x + k.left - colStart) + ch];
                    if (x + k.right + 1 < W) s += sums[4 * (x + k.right + 1 - colStart) + ch];
                    running[ch] = static_cast<Sum>(s);
                }
                ++x;
            }

            // Slides the vertical window one row. With both rows inside, the table's update swaps
            // them at fixed v; otherwise one side changes and v follows. H = 100, k.top = -2,
            // k.bottom = 2: at row 0, row -2 is outside and row 3 is added, so v goes from 3 to 4.
            const int32_t leaving = y + k.top, entering = y + k.bottom + 1;
            const bool leaveIn = leaving >= 0 && leaving < H, enterIn = entering >= 0 && entering < H;
            if (leaveIn && enterIn) {
                update(sums.data(), row(entering) + colStart, row(leaving) + colStart, cols);
            } else if (leaveIn) {
                addRow(leaving, -1);
                --v;
            } else if (enterIn) {
                addRow(entering, 1);
                ++v;
            }
        }
        // Flushes the last min(ring, rectangle height) rows still waiting in the ring.
        for (int32_t y = std::max(r.top, r.bottom - ring); y < r.bottom; ++y)
            std::memcpy(row(y) + r.left, ringRows.data() + static_cast<size_t>((y - r.top) % ring) * width,
                        static_cast<size_t>(width) * 4);
    }
};

}  // namespace

void BlurColumnUpdateSmall(uint16_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<false>(s, e, l, n); }
void BlurColumnUpdateSmallAlpha(uint16_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<true>(s, e, l, n); }
void BlurColumnUpdateLarge(uint32_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<false>(s, e, l, n); }
void BlurColumnUpdateLargeAlpha(uint32_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<true>(s, e, l, n); }

void BlurOutputSmall(uint32_t* d, uint16_t* r, const uint16_t* e, const uint16_t* l, int32_t n, int32_t c) {
    OutputRow<false, uint16_t, AverageSmall>(d, r, e, l, n, c);
}
void BlurOutputSmallAlpha(uint32_t* d, uint16_t* r, const uint16_t* e, const uint16_t* l, int32_t n, int32_t c) {
    OutputRow<true, uint16_t, AverageSmall>(d, r, e, l, n, c);
}
void BlurOutputLarge(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    OutputRow<false, uint32_t, AverageLarge>(d, r, e, l, n, c);
}
void BlurOutputLargeAlpha(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    OutputRow<true, uint32_t, AverageLarge>(d, r, e, l, n, c);
}
// Portable rows with AverageReciprocal in place of exact division; FillPortableBlurRows does not
// install them.
void BlurOutputLargeMmxModel(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    OutputRow<false, uint32_t, AverageReciprocal>(d, r, e, l, n, c);
}
void BlurOutputLargeAlphaMmxModel(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    OutputRow<true, uint32_t, AverageReciprocal>(d, r, e, l, n, c);
}

// Replaces any packed forms the table held with the portable rows.
void FillPortableBlurRows(RasterRoutineTable& t) {
    t.blurColumnUpdateSmall = BlurColumnUpdateSmall;
    t.blurColumnUpdateSmallAlpha = BlurColumnUpdateSmallAlpha;
    t.blurColumnUpdateLarge = BlurColumnUpdateLarge;
    t.blurColumnUpdateLargeAlpha = BlurColumnUpdateLargeAlpha;
    t.blurOutputSmall = BlurOutputSmall;
    t.blurOutputSmallAlpha = BlurOutputSmallAlpha;
    t.blurOutputLarge = BlurOutputLarge;
    t.blurOutputLargeAlpha = BlurOutputLargeAlpha;
}

bool BoxBlur(const RasterSurface& surface, RasterRect r, RasterRect k, uint8_t alpha) {
    // Clamping comes first, so a rectangle off the surface becomes empty and is refused.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, surface.width);
    r.bottom = std::min(r.bottom, surface.height);
    // Compared, not subtracted: the difference of two extreme edges overflows.
    if (r.right <= r.left || r.bottom <= r.top) return false;
    if (k.right < k.left) std::swap(k.left, k.right);
    if (k.bottom < k.top) std::swap(k.top, k.bottom);
    // A kernel of the pixel alone is refused, as is one not containing its own pixel.
    if (k.left == 0 && k.top == 0 && k.right == 0 && k.bottom == 0) return false;
    if (k.left > 0 || k.right < 0 || k.top > 0 || k.bottom < 0) return false;
    // Each side is below 2^33, but their product may not fit 64 bits: a side that alone
    // reaches the limit settles it.
    constexpr int64_t kLargestArea = 16777216;
    const int64_t kw = int64_t{k.right} - k.left + 1, kh = int64_t{k.bottom} - k.top + 1;
    // Windows of 2^24 pixels or more return true and leave the surface untouched.
    if (kw >= kLargestArea || kh >= kLargestArea || kw * kh >= kLargestArea) return true;
    const int64_t area = kw * kh;

    const auto& t = RasterRoutines;
    // Below 256 the 16-bit sums hold at most 255 values of 255, 65025; larger areas stay below
    // 2^24, and 255 * 16777215 < 2^32.
    if (area < 256) {
        if (alpha)
            BlurWorker<true, uint16_t>::Run(surface, r, k, t.blurColumnUpdateSmallAlpha, t.blurOutputSmallAlpha);
        else
            BlurWorker<false, uint16_t>::Run(surface, r, k, t.blurColumnUpdateSmall, t.blurOutputSmall);
    } else {
        if (alpha)
            BlurWorker<true, uint32_t>::Run(surface, r, k, t.blurColumnUpdateLargeAlpha, t.blurOutputLargeAlpha);
        else
            BlurWorker<false, uint32_t>::Run(surface, r, k, t.blurColumnUpdateLarge, t.blurOutputLarge);
    }
    return true;
}

// Both dereference rect and kernel and differ only in the alpha flag passed.
bool BoxBlurXRGB(const RasterSurface& surface, const RasterRect* rect, const RasterRect* kernel) {
    return BoxBlur(surface, *rect, *kernel, 0);
}
bool BoxBlurARGB(const RasterSurface& surface, const RasterRect* rect, const RasterRect* kernel) {
    return BoxBlur(surface, *rect, *kernel, 1);
}
