/*
 * Rewrites the alpha byte of 32-bit pixel rows, either by a fixed amount or by a per-pixel mask
 * with an optional strength, and leaves the colour bytes as they were. Also reverses rows and
 * fills 256-entry ramp tables.
 */
#include "engine/raster/alpha_ramp.h"

#include <algorithm>

namespace {

inline uint32_t Clamp(int32_t v, int32_t hi) { return static_cast<uint32_t>(std::clamp(v, 0, hi)); }

// Replaces the top byte only.
template <class F>
inline void ScaleAlpha(uint32_t* row, int32_t count, F newAlpha) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        row[i] = (p & 0x00FFFFFFu) | ((newAlpha(i, p >> 24) & 255u) << 24);
    }
}

inline uint32_t Strength(int32_t s) {
    uint32_t v = Clamp(s, 255);
    // Values 0..127 stay as they are and 128..255 gain one, so 255 becomes 256.
    return v > 127 ? v + 1 : v;
}

// Entry i of the portable ramp; 64-bit so extreme levels and widths cannot overflow.
int32_t RampValue(int64_t i, int64_t level, int64_t width) {
    // When width ≤ 0, these two tests cover every i, so the division below only ever sees width >
    // 0.
    if (i < level - width) return 255;
    if (i >= level) return 0;
    // With level 100 and width 50, i = 75 gives 255 + (-25 × 255) / 50 = 255 - 127 = 128, because
    // the division truncates toward zero.
    int64_t v = 255 + ((level - width - i) * 255) / width;  // width > 0 here
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

void ScaleAlphaRow(uint32_t* row, int32_t count, int32_t amount) {
    const uint32_t k = 255 - Clamp(amount, 255);
    // Amount 0 still scales: alpha 255 becomes 255 × 255 >> 8 = 254. Amount 255 gives 0.
    ScaleAlpha(row, count, [k](int32_t, uint32_t a) { return (a * k) >> 8; });
}

void ScaleAlphaMask64Row(uint32_t* row, const uint8_t* mask, int32_t count) {
    ScaleAlpha(row, count, [mask](int32_t i, uint32_t a) { return (a * (64 - std::min<uint32_t>(mask[i], 64))) >> 6; });
}

void ScaleAlphaMask64StrengthRow(uint32_t* row, const uint8_t* mask, int32_t count, int32_t strength) {
    const uint32_t s = Strength(strength);
    ScaleAlpha(row, count, [mask, s](int32_t i, uint32_t a) {
        // s × mask is at most 256 × 64 = 16384, so the factor never drops below zero.
        return (a * (16384 - s * std::min<uint32_t>(mask[i], 64))) >> 14;
    });
}

void ScaleAlphaMaskRow(uint32_t* row, const uint8_t* mask, int32_t count) {
    ScaleAlpha(row, count, [mask](int32_t i, uint32_t a) { return (a * (255u - mask[i])) >> 8; });
}

void ScaleAlphaMaskStrengthRow(uint32_t* row, const uint8_t* mask, int32_t count, int32_t strength) {
    const uint32_t s = Strength(strength);
    // s × mask peaks at 256 × 255 = 65280, which leaves a factor of 255: alpha 255 then gives
    // 65025 >> 16 = 0.
    ScaleAlpha(row, count, [mask, s](int32_t i, uint32_t a) { return (a * (65535u - s * mask[i])) >> 16; });
}

void ReverseRow32(uint32_t* row, int32_t count) {
    if (count >= 2) std::reverse(row, row + count);
}
void ReverseRow8(uint8_t* row, int32_t count) {
    if (count >= 2) std::reverse(row, row + count);
}

int32_t BuildRampTable(void* table, int32_t level, int32_t width) {
    auto* t = static_cast<int32_t*>(table);
    for (int32_t i = 0; i < 256; ++i) t[i] = RampValue(i, level, width);
    return level;
}

int32_t BuildRampTable16(void* table, int32_t level, int32_t width) {
    auto* t = static_cast<int16_t*>(table);
    // Entries run from 0 (ramp 255) to 128 × 255 = 32640 (ramp 0), which fits in int16.
    for (int32_t i = 0; i < 256; ++i) t[i] = static_cast<int16_t>(128 * (255 - RampValue(i, level, width)));
    return level;
}

int32_t BuildRampTableForward(void* table, int32_t level, int32_t width) { return BuildRampTable(table, level, width); }
