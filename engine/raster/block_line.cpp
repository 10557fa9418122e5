// Block line decoder: one loop body per mode and direction, whole-word
// byte arithmetic.
#include "engine/raster/block_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/raster/raster_table.h"

namespace {

// Byte-wise sum: the word sum less the carries out of bytes 0 to 2.
inline uint32_t AddBytes(uint32_t p, uint32_t r) {
    // Worked example: p = 0x000000FF, r = 0x00000001 gives p + r = 0x100 and a carry term of (0xFE
    // + 2) & 0x01010100 = 0x100, so the result is 0: byte 0 wraps to 0x00 and byte 1 is untouched.
    // A carry out of byte 3 simply falls off the 32-bit word.
    return p + r - ((((p ^ r) & 0x00FEFEFEu) + 2 * (p & r)) & 0x01010100u);
}
// Per byte (a + b + 1) / 2, rounded up: the floor average (a & b) + ((a ^ b) >> 1) plus one where
// the low bits differ, with the 0x7F mask stopping bits from sliding in from the next byte. Bytes
// 3 and 4 give 0 + 3 + 1 = 4, and no byte can exceed 255.
inline uint32_t AverageUp(uint32_t a, uint32_t b) {
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu) + ((a ^ b) & 0x01010101u);
}

// Coefficients of r0, r1, r2 for blue, green and red of each colour transform.
struct Transform {
    uint8_t b[3], g[3], r[3];
};
// Indexed by bits 1 to 4 of a mode byte; entry 0 sends each residual byte to its own channel and
// so leaves the word unchanged.
constexpr Transform kTransforms[16] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
    {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 1}, {1, 1, 1}, {1, 1, 2}}, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}},
    {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}},
    {{2, 1, 1}, {1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
    {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}, {1, 1, 2}},
    {{1, 0, 0}, {2, 1, 0}, {2, 0, 1}},
};

// Each channel is its coefficient sum taken modulo 256, and alpha passes through. Entry 1 with
// residual 0x001020F0 gives blue 0xF0 + 0x20 = 0x110, kept as 0x10, green 0x20 and red 0x20 + 0x10
// = 0x30, so 0x00302010.
template <int T>
inline uint32_t Apply(uint32_t w) {
    constexpr Transform t = kTransforms[T];
    const uint32_t r0 = w & 255u, r1 = (w >> 8) & 255u, r2 = (w >> 16) & 255u;
    const uint32_t b = t.b[0] * r0 + t.b[1] * r1 + t.b[2] * r2;
    const uint32_t g = t.g[0] * r0 + t.g[1] * r1 + t.g[2] * r2;
    const uint32_t r = t.r[0] * r0 + t.r[1] * r1 + t.r[2] * r2;
    return (w & 0xFF000000u) | (r & 255u) << 16 | (g & 255u) << 8 | (b & 255u);
}

// Carries the last decoded pixel and the above pixel at its position from one block into the next.
struct BlockState {
    uint32_t left, aboveLeft;
};

using BlockFn = void (*)(const uint32_t* above, uint32_t* out, int32_t x0, int32_t h, const uint8_t* words,
                         BlockState& st);

// words points at the lowest of the h residual words the block reads.
template <int Mode, bool Forward>
void DecodeBlock(const uint32_t* above, uint32_t* out, int32_t x0, int32_t h, const uint8_t* words, BlockState& st) {
    uint32_t a = st.left, c = st.aboveLeft;
    for (int32_t j = 0; j < h; ++j) {
        // Reverse order gives pixel j the word h - 1 - j, so the first pixel takes the highest
        // word.
        const int32_t w = Forward ? j : h - 1 - j;
        uint32_t r;
        std::memcpy(&r, words + 4 * static_cast<std::ptrdiff_t>(w), 4);
        const uint32_t b = above[x0 + j];
        // Odd modes use the rounded-up average of left and above; even modes use the median edge
        // predictor, which also needs above-left.
        const uint32_t pred = (Mode & 1) ? AverageUp(a, b) : MedianEdgePredict(a, b, c);
        // The decoded pixel becomes the next left, and this above pixel the next above-left.
        a = out[x0 + j] = AddBytes(pred, Apply<(Mode >> 1)>(r));
        c = b;
    }
    st = {a, c};
}

template <std::size_t... I>
constexpr std::array<BlockFn, 64> MakeBlockTable(std::index_sequence<I...>) {
    return {{(I & 1 ? DecodeBlock<static_cast<int>(I >> 1), true> : DecodeBlock<static_cast<int>(I >> 1), false>)...}};
}
constexpr std::array<BlockFn, 64> kBlocks = MakeBlockTable(std::make_index_sequence<64>{});

template <bool Mmx>
uint32_t DecodeRange(const uint32_t* above, uint32_t* out, int32_t width, int32_t first, int32_t end,
                     const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left, int32_t oddOffset,
                     uint32_t flags, int32_t residualBytes) {
    if (width <= 0 || first < 0) return left;
    BlockState st{left, left};
    // Resuming at a later block takes the pixel before it and the pixel above that; otherwise left
    // serves as both.
    if (first > 0 && int64_t{8} * first - 1 < width) st = {out[8 * first - 1], above[8 * first - 1]};
    // Clamps end to ceil(width / 8) blocks; width 20 gives three.
    end = std::min(end, (width + 7) / 8);
    // A negative byte count allows no words, so the first block stops the loop.
    const int64_t words = std::max(residualBytes, 0) / 4;
    const bool forward = flags & 1;
    for (int32_t k = first; k < end; ++k) {
        const int32_t h = std::min(width - 8 * k, 8), window = Mmx ? 8 : h;
        const uint8_t m = modes[k];
        if (m > 31) break;
        // 64-bit so k * stride and the odd-block offset cannot overflow before the bounds test.
        const int64_t base = int64_t{k} * stride + (k & 1 ? int64_t{window} * oddOffset : 0);
        // Block 2 of width 20, stride 8, reverse: h = 4, base 16, so the portable form reads words
        // 16 to 19 and the MMX form, window 8, words 20 to 23.
        const int64_t lo = forward ? base : base + window - h, hi = forward ? base + h - 1 : base + window - 1;
        if (lo < 0 || hi >= words) break;
        kBlocks[2 * m + forward](above, out, 8 * k, h, residuals + 4 * lo, st);
    }
    // The last pixel written, or the starting state when no block ran.
    return st.left;
}

}  // namespace

// Each byte, alpha included, takes min(a, b) when c is at or above both, max(a, b) when at or
// below both, else a + b - c, which then lies between a and b. With a = 10, b = 20: c = 30 gives
// 10, c = 5 gives 20, c = 15 gives 15.
uint32_t MedianEdgePredict(uint32_t left, uint32_t above, uint32_t aboveLeft) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const int a = static_cast<int>((left >> sh) & 255u), b = static_cast<int>((above >> sh) & 255u),
                  c = static_cast<int>((aboveLeft >> sh) & 255u);
        const int lo = std::min(a, b), hi = std::max(a, b);
        const int p = c >= hi ? lo : c <= lo ? hi : a + b - c;
        out |= static_cast<uint32_t>(p) << sh;
    }
    return out;
}

uint32_t BlockLineDecodeRange(const uint32_t* above, uint32_t* out, int32_t width, int32_t first, int32_t end,
                              const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                              int32_t oddOffset, uint32_t flags, int32_t residualBytes) {
    return DecodeRange<false>(above, out, width, first, end, modes, stride, residuals, left, oddOffset, flags,
                              residualBytes);
}

uint32_t BlockLineDecode(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks, const uint8_t* modes,
                         int32_t stride, const uint8_t* residuals, uint32_t left, int32_t oddOffset, uint32_t flags,
                         int32_t residualBytes) {
    // Uses the table's range entry when one is installed, else the portable range decoder,
    // starting at block 0.
    BlockLineDecodeRangeFn range =
        RasterRoutines.blockLineDecodeRange ? RasterRoutines.blockLineDecodeRange : BlockLineDecodeRange;
    return range(above, out, width, 0, blocks, modes, stride, residuals, left, oddOffset, flags, residualBytes);
}

uint32_t BlockLineDecodeMMX(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks,
                            const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                            int32_t oddOffset, uint32_t flags, int32_t residualBytes) {
    return DecodeRange<true>(above, out, width, 0, blocks, modes, stride, residuals, left, oddOffset, flags,
                             residualBytes);
}

// Same results as the MMX form; the processor's byte minimum, maximum and
// average instructions are what the compiler picks here anyway.
uint32_t BlockLineDecodeMMXExt(const uint32_t* above, uint32_t* out, int32_t width, int32_t blocks,
                               const uint8_t* modes, int32_t stride, const uint8_t* residuals, uint32_t left,
                               int32_t oddOffset, uint32_t flags, int32_t residualBytes) {
    // Only a cache hint on the first residual bytes; decoding matches BlockLineDecodeMMX.
    __builtin_prefetch(residuals);
    return DecodeRange<true>(above, out, width, 0, blocks, modes, stride, residuals, left, oddOffset, flags,
                             residualBytes);
}

void FillPortableBlockLineRows(RasterRoutineTable& t) {
    t.blockLineDecode = BlockLineDecode;
    t.blockLineDecodeRange = BlockLineDecodeRange;
}

void SelectBlockLineRows(RasterRoutineTable& t, bool mmx, bool mmxExtAndSse) {
    // Only the whole-line entry changes, and only with mmx set; the range entry keeps what it
    // held.
    if (mmx) t.blockLineDecode = mmxExtAndSse ? BlockLineDecodeMMXExt : BlockLineDecodeMMX;
}
