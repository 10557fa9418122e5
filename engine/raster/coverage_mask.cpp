// Coverage-mask rows: portable rows, mask operations and the MMX forms.
#include "engine/raster/coverage_mask.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

using namespace raster_px;

namespace {

// Mask bytes above 64 count as full coverage, so a byte of 200 becomes 64.
inline uint32_t Cov64(uint8_t m) { return m > 64 ? 64u : m; }
// An opacity of 300 becomes 255 and -5 becomes 0. With op 255 and a full 65-level mask, (op * m)
// >> 8 gives 16320 >> 8 = 63, not 64.
inline uint32_t ClampOpacity(int32_t o) { return static_cast<uint32_t>(std::clamp(o, 0, 255)); }

// x + floor((y - x) * m / 64)
inline uint32_t Mix64(uint32_t x, uint32_t y, uint32_t m) {
    // The difference is taken as a signed value, so a fall in value gives a negative product, and
    // the shift rounds it down. For x 200, y 100: m 32 gives 150, m 1 gives 200 + (-100 >> 6) =
    // 198, and m 64 gives exactly y.
    return static_cast<uint32_t>(static_cast<int32_t>(x) + ((static_cast<int32_t>(y - x) * static_cast<int32_t>(m)) >> 6));
}
// Only the three colour channels move toward k. The caller chooses the alpha: A(p) keeps the
// destination's alpha, 0 clears it.
inline uint32_t Mix64Colour(uint32_t p, uint32_t k, uint32_t m, uint32_t alpha) {
    return Pack(alpha, Mix64(Ch(p, 16), Ch(k, 16), m), Mix64(Ch(p, 8), Ch(k, 8), m), Mix64(Ch(p, 0), Ch(k, 0), m));
}
// Colour c (already scaled by the coverage) over p, alpha union with e.
inline uint32_t CoverageUnion(uint32_t p, uint32_t c, uint32_t e) { return OverColour(p, c, 255 - e, Union(A(p), e)); }
// Alpha comes out 0. Shift 6 suits 0..64 coverage and shift 8 suits 0..255; for example, a channel
// of 255 with m 64 and shift 6 stays 255.
inline uint32_t ScaleColour(uint32_t k, uint32_t m, int shift) {
    return Pack(0, (Ch(k, 16) * m) >> shift, (Ch(k, 8) * m) >> shift, (Ch(k, 0) * m) >> shift);
}
// 4 * m - (m >> 6) maps coverage 0..64 onto alpha 0..255: m 64 gives 255, m 32 gives 128.
inline uint32_t Premul64(uint32_t p, uint32_t k, uint32_t m) { return CoverageUnion(p, ScaleColour(k, m, 6), 4 * m - (m >> 6)); }
// The share and the new alpha both come from tables, indexed by the coverage level n and the
// destination alpha. n must stay within 0..64 here.
inline uint32_t Composite64(uint32_t p, uint32_t k, uint32_t n) {
    return MixColour(p, k, CompositeShareTable64[n][A(p)], CompositeAlphaTable64[n][A(p)]);
}
// This is the 256-level counterpart, where n may be up to 255.
inline uint32_t Composite(uint32_t p, uint32_t k, uint32_t n) {
    return MixColour(p, k, CompositeShareTable[n][A(p)], CompositeAlphaTable[n][A(p)]);
}

// Each pixel is replaced in place by px of itself and its mask byte. A count of 0 or less does
// nothing.
template <typename Px>
void ForEach(uint32_t* row, const uint8_t* mask, int32_t count, Px px) {
    for (int32_t i = 0; i < count; ++i) row[i] = px(row[i], mask[i]);
}

// MMX-form pixel arithmetic.
inline uint32_t Mix64AllMmx(uint32_t d, uint32_t k, uint32_t m) {
    // Unlike Mix64Colour, the alpha also moves toward k's alpha.
    return Pack(Mix64(A(d), A(k), m), Mix64(Ch(d, 16), Ch(k, 16), m), Mix64(Ch(d, 8), Ch(k, 8), m),
                Mix64(Ch(d, 0), Ch(k, 0), m));
}
// Each byte becomes dc * (1 - m / 64) + the added value, through Sat. For the colour bytes the
// added value is k's channel scaled by m / 64; for the top byte (sh 24) it is 4 * m.
inline uint32_t Premul64Mmx(uint32_t d, uint32_t k, uint32_t m) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t dc = Ch(d, sh), c = sh == 24 ? 4 * m : (Ch(k, sh) * m) >> 6;
        out |= Sat(dc - ((dc * m) >> 6) + c) << sh;
    }
    return out;
}

// This is only a hint to the cache; results do not depend on it.
inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// Pairs from the first pixel; the last pixel of an odd row alone.
template <bool Pref, typename Px>
void PairRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t full, Px px) {
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        // The prefetch looks 16 pixels (64 bytes) ahead of the pair.
        if constexpr (Pref) Prefetch(row + i + 16);
        const uint8_t m0 = mask[i], m1 = mask[i + 1];
        if (m0 == 255 && m1 == 255) {
            row[i] = row[i + 1] = full;
        } else if (m0 != 0 || m1 != 0) {
            row[i] = px(row[i], Cov64(m0));
            row[i + 1] = px(row[i + 1], Cov64(m1));
        }
    }
    // The last pixel of an odd count always goes through px, even when its byte is 0 or 255.
    if (i < count) row[i] = px(row[i], Cov64(mask[i]));
}

// A pair whose two bytes are both 255 is set to k itself, including k's alpha.
template <bool Pref>
void Premul64Mmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    auto one = [&](int32_t i) { row[i] = Premul64Mmx(row[i], k, Cov64(mask[i])); };
    int32_t i = 0;
    if (count <= 2) {
        for (; i < count; ++i) one(i);
        return;
    }
    // For a 4-byte-aligned row, doing one pixel first makes every pair the loop handles start on
    // an 8-byte boundary.
    if (reinterpret_cast<std::uintptr_t>(row) % 8 != 0) one(i++);
    // Stopping while fewer than 3 remain leaves one or two pixels for the single loop. With count
    // 4, aligned, pixels 0 and 1 go as a pair, then 2 and 3 go singly.
    for (; count - i >= 3; i += 2) {
        if constexpr (Pref) Prefetch(row + i + 16);
        const uint8_t m0 = mask[i], m1 = mask[i + 1];
        if (m0 == 255 && m1 == 255) {
            row[i] = row[i + 1] = k;
        } else if (m0 != 0 || m1 != 0) {
            one(i);
            one(i + 1);
        }
    }
    for (; i < count; ++i) one(i);
}

}  // namespace

// The destination alpha is kept. Only the colour moves toward k by Cov64(m) / 64.
void MaskMix64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return Mix64Colour(p, k, Cov64(m), A(p)); });
}
void MaskMix64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    // For example, op 128 with m 64 gives 32, half coverage.
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return Mix64Colour(p, k, (op * Cov64(m)) >> 8, A(p)); });
}
void MaskMixRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    // The raw byte is used on the 256 scale, so no Cov64 cap applies.
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return MixColour(p, k, m, A(p)); });
}
void MaskMixOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return MixColour(p, k, (op * m) >> 8, A(p)); });
}
void MaskMix64NoAlphaRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    // The NoAlpha rows write alpha 0 in every pixel they touch.
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return Mix64Colour(p, k, Cov64(m), 0); });
}
void MaskMix64NoAlphaOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return Mix64Colour(p, k, (op * Cov64(m)) >> 8, 0); });
}
void MaskMixNoAlphaRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return MixColour(p, k, m, 0); });
}
void MaskMixNoAlphaOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return MixColour(p, k, (op * m) >> 8, 0); });
}
void MaskPremul64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return Premul64(p, k, Cov64(m)); });
}
void MaskPremul64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) {
        // For op 128 and m 64: om is 8192, g is 32, the colour is scaled by 32 / 64 and the alpha
        // is 128.
        const uint32_t om = op * Cov64(m), g = om >> 8;
        return CoverageUnion(p, ScaleColour(k, g, 6), 4 * g - (om >> 14));
    });
}
void MaskPremulRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return CoverageUnion(p, ScaleColour(k, m, 8), m); });
}
void MaskPremulOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) {
        // f is at most (255 * 255) >> 8 = 254.
        const uint32_t f = (op * m) >> 8;
        return CoverageUnion(p, ScaleColour(k, f, 8), f - (f >> 8));
    });
}
void MaskComposite64Row(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return Composite64(p, k, Cov64(m)); });
}
void MaskComposite64OpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    // n is at most 63 here, so the table row for full coverage is never reached.
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return Composite64(p, k, (op * Cov64(m)) >> 8); });
}
void MaskCompositeRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    ForEach(row, mask, count, [k](uint32_t p, uint8_t m) { return Composite(p, k, m); });
}
void MaskCompositeOpacityRow(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k, int32_t o) {
    const uint32_t op = ClampOpacity(o);
    ForEach(row, mask, count, [k, op](uint32_t p, uint8_t m) { return Composite(p, k, (op * m) >> 8); });
}

void CoverageScaleRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t f) {
    // The 64-bit product keeps f * src from overflowing. For example, f 0x20000 (one half) with
    // src 64 gives 32, and a negative f clamps to 0.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(std::clamp<int64_t>((int64_t{f} * src[i]) >> 18, 0, 64));
}
void CoverageAccumulateRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t f) {
    // The sum is capped at 64, so repeated accumulation saturates instead of wrapping.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(std::clamp<int64_t>(dst[i] + ((int64_t{f} * src[i]) >> 18), 0, 64));
}

void CoverageBlurMask(uint8_t* dst, int32_t dstPitch, int32_t, int32_t dstRows, const uint8_t* src,
                      int32_t srcPitch, int32_t width, int32_t height, int32_t r, int32_t g) {
    if (dstPitch <= 0 || dstRows <= 0) return;
    // The whole of dst is cleared even when r, width or height then make the blur do nothing.
    std::memset(dst, 0, static_cast<size_t>(dstPitch) * static_cast<size_t>(dstRows));
    if (r < 0 || width <= 0 || height <= 0) return;
    // This is a shift-only estimate of distance, about hi * 0.961 + lo * 0.375. For (3, 4): hi 4,
    // lo 3, t 4, giving 1 + 0 + 4 - 0 - 0 = 5. For (1, 0) it gives 1.
    auto dist = [](int32_t x, int32_t y) {
        int32_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
        int32_t hi = std::max(ax, ay), lo = std::min(ax, ay), t = lo + (lo >> 1);
        return (t >> 2) + (t >> 6) + hi - (hi >> 7) - (hi >> 5);
    };
    // total sums the cone weights r - d + 1 over the offsets inside radius r, so unit is 1.0 /
    // total in 18-bit fixed point. With r 0 only (0, 0) counts: total 1, unit 0x40000.
    int64_t total = 0;
    for (int32_t y = -r; y <= r; ++y)
        for (int32_t x = -r; x <= r; ++x)
            if (int32_t d = dist(x, y); d <= r) total += r - d + 1;
    const int64_t unit = total != 0 ? 0x40000 / total : 0x40000;
    // The routine in the table is used when one is installed; otherwise the portable row.
    CoverageRowFn accumulate = RasterRoutines.coverageAccumulateRow ? RasterRoutines.coverageAccumulateRow
                                                                    : CoverageAccumulateRow;
    for (int32_t y = -r; y <= r; ++y) {
        for (int32_t x = -r; x <= r; ++x) {
            const int32_t d = dist(x, y);
            if (d > r) continue;
            // g acts as a gain out of 256. With r 0 and g 256, factor is 0x40000, so the mask is
            // copied unchanged.
            const int32_t factor = static_cast<int32_t>(((r - d + 1) * unit * g) >> 8);
            const int64_t col = int64_t{x} + r;
            // col is never negative, since x is at least -r. n is cut so each write ends inside
            // the dst row.
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(width, dstPitch - col));
            if (n <= 0) continue;
            for (int32_t j = 0; j < height; ++j) {
                const int64_t rowIndex = int64_t{y} + r + j;
                // Later j only give larger row indices, so the first one past dstRows ends this
                // offset.
                if (rowIndex >= dstRows) break;
                accumulate(dst + rowIndex * dstPitch + col, src + static_cast<std::ptrdiff_t>(j) * srcPitch, n, factor);
            }
        }
    }
}

void MaskMix64NoAlphaRowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    PairRow<false>(row, mask, count, k, [k](uint32_t d, uint32_t m) { return Mix64AllMmx(d, k, m); });
}
void MaskMix64NoAlphaRowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    PairRow<true>(row, mask, count, k, [k](uint32_t d, uint32_t m) { return Mix64AllMmx(d, k, m); });
}
void MaskComposite64RowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    // For a pair of 255 bytes, k is written with its alpha forced to 255.
    PairRow<false>(row, mask, count, k | 0xFF000000u, [k](uint32_t d, uint32_t m) { return Composite64(d, k, m); });
}
void MaskComposite64RowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    PairRow<true>(row, mask, count, k | 0xFF000000u, [k](uint32_t d, uint32_t m) { return Composite64(d, k, m); });
}
void MaskPremul64RowMmx(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    Premul64Mmx<false>(row, mask, count, k);
}
void MaskPremul64RowMmxExt(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t k) {
    Premul64Mmx<true>(row, mask, count, k);
}

// Every entry this file provides is installed here.
void FillPortableCoverageMaskRows(RasterRoutineTable& t) {
    t.maskMix64Row = MaskMix64Row;
    t.maskMix64OpacityRow = MaskMix64OpacityRow;
    t.maskMixRow = MaskMixRow;
    t.maskMixOpacityRow = MaskMixOpacityRow;
    t.maskMix64NoAlphaRow = MaskMix64NoAlphaRow;
    t.maskMix64NoAlphaOpacityRow = MaskMix64NoAlphaOpacityRow;
    t.maskMixNoAlphaRow = MaskMixNoAlphaRow;
    t.maskMixNoAlphaOpacityRow = MaskMixNoAlphaOpacityRow;
    t.maskPremul64Row = MaskPremul64Row;
    t.maskPremul64OpacityRow = MaskPremul64OpacityRow;
    t.maskPremulRow = MaskPremulRow;
    t.maskPremulOpacityRow = MaskPremulOpacityRow;
    t.maskComposite64Row = MaskComposite64Row;
    t.maskComposite64OpacityRow = MaskComposite64OpacityRow;
    t.maskCompositeRow = MaskCompositeRow;
    t.maskCompositeOpacityRow = MaskCompositeOpacityRow;
    t.coverageScaleRow = CoverageScaleRow;
    t.coverageAccumulateRow = CoverageAccumulateRow;
    t.coverageBlurMask = CoverageBlurMask;
}

// Only three entries are replaced, so this must run after FillPortableCoverageMaskRows, which
// would otherwise overwrite them.
void SelectMmxCoverageMaskRows(RasterRoutineTable& t, bool secondForm) {
    t.maskMix64NoAlphaRow = secondForm ? MaskMix64NoAlphaRowMmxExt : MaskMix64NoAlphaRowMmx;
    t.maskComposite64Row = secondForm ? MaskComposite64RowMmxExt : MaskComposite64RowMmx;
    t.maskPremul64Row = secondForm ? MaskPremul64RowMmxExt : MaskPremul64RowMmx;
}
