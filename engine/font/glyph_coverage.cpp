#include "engine/font/glyph_coverage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

void GearGlyphCoveragePlain(const plat::GlyphBitmap& b, int n, int ascentN, int width, int height, uint8_t* out) {
    const int sample = 256 / (n * n);
    for (int y = 0; y < height; ++y) {
        for (int h = 0; h < n; ++h) {
            const int row = y * n + h + b.originY - ascentN;
            if (row < 0 || row >= b.blackBoxY) continue;
            uint8_t* line = out + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                int sum = line[x];
                for (int k = 0; k < n; ++k) {
                    const int col = x * n + k - b.originX;
                    if (col >= 0 && col < b.blackBoxX && b.Pixel(col, row)) sum += sample;
                }
                line[x] = static_cast<uint8_t>(std::min(sum, 255));
            }
        }
    }
}

namespace {

// Set bits of each byte: without the processor's own count built in, std::popcount is a
// library call per block.
constexpr std::array<uint8_t, 256> kBitCounts = [] {
    std::array<uint8_t, 256> counts{};
    for (int i = 0; i < 256; ++i) counts[size_t(i)] = uint8_t(std::popcount(unsigned(i)));
    return counts;
}();

// n <= 16: the block's bits fit the low 16.
inline int BlockBits(uint32_t bits) { return kBitCounts[bits & 0xFF] + kBitCounts[(bits >> 8) & 0xFF]; }

}  // namespace

void GearGlyphCoverage(const plat::GlyphBitmap& b, int n, int ascentN, int width, int height, uint8_t* out) {
    if (n < 1 || n > 16 || b.blackBoxX <= 0 || b.blackBoxY <= 0) {
        GearGlyphCoveragePlain(b, n, ascentN, width, height, out);
        return;
    }
    const int sample = 256 / (n * n);
    const int rowBytes = plat::GlyphBitmap::RowBytes(b.blackBoxX);
    // The block of pixel x covers bitmap columns [x n - originX, x n + n - originX): only
    // the pixels whose block meets the black box can count anything.
    const int firstX = std::max(0, b.originX / n);
    const int lastX = std::min(width, (b.originX + b.blackBoxX + n - 1) / n);
    if (firstX >= lastX) return;
    // The hits of each pixel over its n rows, summed before the one clamp: the running
    // clamp of the plain form only ever bites at the end, as every step adds.
    std::vector<int> hits(static_cast<size_t>(lastX - firstX));
    // One row of the bitmap with a zero byte on each side, so a block's bits are read
    // from a 32-bit window without bounds checks; the padding bits past the black box
    // are cleared first.
    std::vector<uint8_t> padded(static_cast<size_t>(rowBytes) + 16, 0);
    const int tailBits = b.blackBoxX & 7;
    const int lastByte = (b.blackBoxX - 1) >> 3;
    for (int y = 0; y < height; ++y) {
        std::fill(hits.begin(), hits.end(), 0);
        bool any = false;
        for (int h = 0; h < n; ++h) {
            const int row = y * n + h + b.originY - ascentN;
            if (row < 0 || row >= b.blackBoxY) continue;
            any = true;
            const uint8_t* src = b.bits.data() + static_cast<size_t>(row) * rowBytes;
            std::copy(src, src + lastByte + 1, padded.begin() + 4);
            if (tailBits) padded[static_cast<size_t>(lastByte) + 4] &= static_cast<uint8_t>(0xFF00u >> tailBits);
            std::fill(padded.begin() + lastByte + 5, padded.end(), 0);
            for (int x = firstX; x < lastX; ++x) {
                // Bit position of the block's first column, counted from the padding's start.
                const int from = x * n - b.originX + 32;
                const uint8_t* p = padded.data() + (from >> 3);
                const uint32_t window = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
                const uint32_t bits = (window << (from & 7)) >> (32 - n);
                hits[static_cast<size_t>(x - firstX)] += BlockBits(bits);
            }
        }
        if (!any) continue;
        uint8_t* line = out + static_cast<size_t>(y) * width;
        for (int x = firstX; x < lastX; ++x)
            line[x] = static_cast<uint8_t>(std::min(line[x] + hits[static_cast<size_t>(x - firstX)] * sample, 255));
    }
}
