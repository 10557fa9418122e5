/*
 * Provides the portable rows for layer blend types 16..31 and the four byte tables some of them
 * read. EnsureBlendModeTables fills the tables once, and every table-reading row calls it before
 * its loop. Each row computes a per-channel target with Target and moves the destination toward it
 * by a weight from the source alpha, optionally scaled by an opacity. PortableLayerBlendRows
 * returns the four variants of one type.
 */
#include "engine/raster/blend_layer.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/raster/raster_lookup.h"

uint8_t OverlayTable[256][256];
uint8_t SoftLightTable[256][256];
uint8_t ColorDodgeTable[256][256];
uint8_t ColorBurnTable[256][256];

void EnsureBlendModeTables() {
    // A function-local static is initialised once, even with concurrent callers, so the tables are
    // built on first use and never again.
    static const bool built = (BuildBlendModeTables(), true);
    (void)built;
}

void BuildBlendModeTables() {
    for (int i = 0; i < 256; ++i) {
        // Soft light exponent: 2 at i = 0 darkens, exactly 1 at i = 128, and 128/255, about 0.5,
        // at i = 255 brightens.
        double g = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
        for (int k = 0; k < 256; ++k) {
            int p = 2 * i * k / 255;
            // The case follows the second index; for i = k = 200, p = 80000 / 255 = 313 and the
            // entry is 400 + 400 - 255 - 313 = 232.
            OverlayTable[i][k] = static_cast<uint8_t>(k < 128 ? p : 2 * i + 2 * k - 255 - p);
            // i + k > 255 implies i >= 1, so the divisor is never zero; i = k = 200 gives -14025 /
            // 200 = -70 (truncated toward zero) + 255 = 185.
            ColorBurnTable[i][k] = static_cast<uint8_t>(i + k > 255 ? (255 * k - 65025) / i + 255 : 0);
            // At i = 255 the test k < 0 never holds, so the division only runs with 255 - i >= 1;
            // i = 128, k = 50 gives 12750 / 127 = 100.
            ColorDodgeTable[i][k] = static_cast<uint8_t>(k < 255 - i ? 255 * k / (255 - i) : 255);
            SoftLightTable[i][k] = static_cast<uint8_t>(static_cast<int>(255.0 * std::pow(k / 255.0, g)));
        }
    }
}

namespace {

// Target of a layer type for one colour channel; s source, d destination.
template <int Type>
inline int Target(int s, int d) {
    if constexpr (Type == 16) return s;
    if constexpr (Type == 17) return s + d > 255 ? 255 : s + d;
    if constexpr (Type == 18) return s + d - 255 < 0 ? 0 : s + d - 255;
    if constexpr (Type == 19) return (s * d) >> 8;
    if constexpr (Type == 20) return s + d - ((s * d) >> 8);
    if constexpr (Type == 21) return OverlayTable[s][d];
    // Swapping the indices makes the source pick the case, which gives hard light.
    if constexpr (Type == 22) return OverlayTable[d][s];
    if constexpr (Type == 23) return SoftLightTable[s][d];
    if constexpr (Type == 24) return ColorDodgeTable[s][d];
    if constexpr (Type == 26) return ColorBurnTable[s][d];
    if constexpr (Type == 27) return s > d ? s : d;
    if constexpr (Type == 28) return s < d ? s : d;
    if constexpr (Type == 29) return std::abs(s - d);
    if constexpr (Type == 31) return s + d - ((s * d) >> 7);
    return d;
}

// floor((t - d) * w / 256) through an arithmetic shift, as the packed form does.
inline int MixTo(int d, int t, int w) { return d + ((t - d) * w >> 8); }

template <int Type>
inline uint32_t PortablePixel(uint32_t dp, uint32_t sp, int w, bool hold) {
    // Only the three colour bytes are written below, so without hold the alpha byte ends up zero;
    // type 30 always keeps the destination alpha.
    uint32_t out = hold ? (dp & 0xFF000000u) : 0u;
    if constexpr (Type == 30) out = dp & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        int s = static_cast<int>((sp >> sh) & 255), d = static_cast<int>((dp >> sh) & 255);
        int r;
        if constexpr (Type == 25) {
            r = ColorDodgeTable[(s * w) >> 8][d];
        } else if constexpr (Type == 30) {
            r = std::abs(d - ((s * w) >> 8));
        } else {
            r = MixTo(d, Target<Type>(s, d), w);
        }
        out |= static_cast<uint32_t>(r) << sh;
    }
    return out;
}

// Overlay, hard light, soft light, the dodges and the burn.
template <int Type>
constexpr bool ReadsTables = Type >= 21 && Type <= 26;

template <int Type, bool Hold>
void PortableRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    if constexpr (ReadsTables<Type>) EnsureBlendModeTables();
    // The weight is the source alpha, at most 255, so d = 0 toward t = 255 lands on 65025 >> 8 =
    // 254.
    for (int32_t i = 0; i < count; ++i) dst[i] = PortablePixel<Type>(dst[i], src[i], static_cast<int>(src[i] >> 24), Hold);
}

template <int Type, bool Hold>
void PortableRowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity) {
    if constexpr (ReadsTables<Type>) EnsureBlendModeTables();
    for (int32_t i = 0; i < count; ++i)
        dst[i] = PortablePixel<Type>(dst[i], src[i], (opacity * static_cast<int>(src[i] >> 24)) >> 8, Hold);
}

template <int Type>
LayerBlendRows PortableRowsOf() {
    return {PortableRow<Type, false>, PortableRow<Type, true>, PortableRowOpacity<Type, false>,
            PortableRowOpacity<Type, true>};
}

template <int... Types>
LayerBlendRows PortableLookup(int type, std::integer_sequence<int, Types...>) {
    LayerBlendRows rows{};
    ((type == Types + 16 ? (rows = PortableRowsOf<Types + 16>(), 0) : 0), ...);
    return rows;
}

}  // namespace

LayerBlendRows PortableLayerBlendRows(int type) {
    return PortableLookup(type, std::make_integer_sequence<int, 16>{});
}
