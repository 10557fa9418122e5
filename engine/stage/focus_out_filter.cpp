/*
 * Implements the disk blur of BgFocusOutFilter. Each channel value goes through a fixed
 * tone-weight table and is summed along rows into prefix sums, and each output pixel averages its
 * disk row by row from those sums. Weights builds the table once. Apply does nothing without both
 * a source and a destination; otherwise it recreates the destination and writes all of its pixels.
 */
#include "engine/stage/focus_out_filter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

const std::array<int, 256>& BgFocusOutFilter::Weights() {
    // Built once, on first use. W(k) = ⌊k³/1728000⌋ + 1.05k, minus ⌊(80 - k)²/100⌋ below 80 (never
    // under 0), plus ⌊(k - 160)²/100⌋ from 160: W(0) = 0, W(40) = 26, W(100) = 105, W(255) = 366.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> w{};
        for (int k = 0; k < 256; ++k) {
            const double base = double(k * k * k / 120 / 120 / 120) + 1.05 * k;
            double v = base;
            if (k < 80) v = std::max(0.0, base - double((80 - k) * (80 - k) / 10 / 10));
            else if (k >= 160) v = base + double((k - 160) * (k - 160) / 10 / 10);
            w[size_t(k)] = int(v);
        }
        return w;
    }();
    return table;
}

void BgFocusOutFilter::Apply(IGBg* dest) {
    if (!dest || !source_) return;
    int w = 0, h = 0;
    source_->GetWidthHeight(&w, &h);
    if (FAILED(dest->Create(w, h, false, false))) return;
    if (radius_ == 0) {
        dest->Blt(source_.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        return;
    }
    const std::array<int, 256>& weight = Weights();
    const int r = radius_;
    // Half-width of each disk row: the points with dx² + dy² < r².
    std::vector<int> span(size_t(2 * r + 1));
    for (int dy = -r; dy <= r; ++dy) {
        int dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy < r * r) ++dx;
        // Rows with dy² = r² get -1 and are skipped; for r = 7, dy = 0 gives 6 (13 pixels), dy = 5
        // gives 4, and dy = ±7 gives -1.
        span[size_t(dy + r)] = dy * dy < r * r ? dx : -1;
    }
    // Running sums of the weights along each row, one per channel: a disk row is then two
    // reads, whatever the radius.
    const size_t stride = size_t(w) + 1;
    std::vector<uint32_t> prefix(size_t(h) * stride * 3, 0);
    const uint32_t* const* src = source_->GetLineTableConst();
    for (int y = 0; y < h; ++y) {
        uint32_t* row = &prefix[size_t(y) * stride * 3];
        for (int x = 0; x < w; ++x) {
            const uint32_t c = src[y][x];
            // Entry x + 1 holds the weight sum of pixels 0 to x; channel 0 reads bits 16 to 23,
            // channel 1 bits 8 to 15, channel 2 bits 0 to 7.
            for (int ch = 0; ch < 3; ++ch)
                row[size_t(x + 1) * 3 + size_t(ch)] = row[size_t(x) * 3 + size_t(ch)] + uint32_t(weight[(c >> (16 - 8 * ch)) & 0xFF]);
        }
    }
    uint32_t* const* out = dest->GetLineTable();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t n = 0;
            for (int dy = -r; dy <= r; ++dy) {
                const int yy = y + dy;
                const int half = span[size_t(dy + r)];
                if (yy < 0 || yy >= h || half < 0) continue;
                const int x0 = std::max(0, x - half), x1 = std::min(w - 1, x + half);
                const uint32_t* row = &prefix[size_t(yy) * stride * 3];
                for (int ch = 0; ch < 3; ++ch) sum[ch] += row[size_t(x1 + 1) * 3 + size_t(ch)] - row[size_t(x0) * 3 + size_t(ch)];
                n += uint32_t(x1 - x0 + 1);
            }
            uint32_t pixel = 0;
            // The dy = 0 row always holds the centre pixel, so n is at least 1. Each mean goes
            // back to the bits it came from, which leaves the top byte at 0.
            for (int ch = 0; ch < 3; ++ch) pixel |= std::min<uint32_t>(255, sum[ch] / n) << (16 - 8 * ch);
            out[y][x] = pixel;
        }
    }
}
