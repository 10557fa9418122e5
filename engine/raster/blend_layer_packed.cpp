// MMX forms of the layer blend rows. The weight is halved (h = sA / 2, or
// that times op / 256), mixing runs in 16-bit words with an arithmetic shift
// by 7, and the plain and opacity forms blend alpha like a colour channel.
// Overlay and hard light are computed rather than read from the table.
#include <cstdlib>
#include <utility>

#include "engine/raster/blend_layer.h"
#include "engine/raster/raster_lookup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The overlays here use >> 7 in place of the table's / 255, and soft light, dodge and burn give
// the source alpha as the alpha channel's target instead of reading a table.
template <int Type>
inline int MmxTarget(int s, int d, bool alpha) {
    if constexpr (Type == 16) return s;
    if constexpr (Type == 17) return s + d > 255 ? 255 : s + d;
    if constexpr (Type == 18) return s + d - 255 < 0 ? 0 : s + d - 255;
    if constexpr (Type == 19) return (s * d) >> 8;
    if constexpr (Type == 20) return s + d - ((s * d) >> 8);
    if constexpr (Type == 21) return d < 128 ? (s * d) >> 7 : 2 * (s + d) - ((s * d) >> 7) - 255;
    if constexpr (Type == 22) return s < 128 ? (s * d) >> 7 : 2 * (s + d) - ((s * d) >> 7) - 255;
    if constexpr (Type == 23) return alpha ? s : SoftLightTable[s][d];
    if constexpr (Type == 24) return alpha ? s : ColorDodgeTable[s][d];
    if constexpr (Type == 26) return alpha ? s : ColorBurnTable[s][d];
    if constexpr (Type == 27) return s > d ? s : d;
    if constexpr (Type == 28) return s < d ? s : d;
    if constexpr (Type == 29) return std::abs(s - d);
    if constexpr (Type == 31) return s + d - ((s * d) >> 7);
    return d;
}

inline int SatByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

template <int Type, bool Hold>
inline uint32_t MmxPixel(uint32_t dp, uint32_t sp, int h) {
    uint32_t out = 0;
    // Worked mix: d = 0, t = 255, sA = 255 gives h = 127 and 255 * 127 >> 7 = 253, so an opaque
    // source stops short of its target; overlay at s = d = 255 gives t = 257 and 256 before
    // SatByte clamps it to 255.
    for (int ch = 0; ch < 4; ++ch) {
        const int sh = 8 * ch;
        const bool alpha = ch == 3;
        // A zero weight leaves the destination alpha as it was; without hold, alpha is blended
        // like a colour.
        const int hw = (alpha && Hold) ? 0 : h;
        const int s = static_cast<int>((sp >> sh) & 255), d = static_cast<int>((dp >> sh) & 255);
        int r;
        if constexpr (Type == 25) {
            // Scaling by 2h / 256 approximates sA / 256 before the dodge lookup; under hold the
            // alpha keeps d, otherwise it becomes sc.
            int sc = (s * 2 * hw) >> 8;
            r = alpha ? (Hold ? d : sc) : ColorDodgeTable[sc][d];
        } else if constexpr (Type == 30) {
            r = std::abs(d - ((s * 2 * hw) >> 8));
        } else {
            // The 16-bit product (t - d) * h shifted arithmetically by 7.
            r = SatByte(d + (static_cast<int16_t>((MmxTarget<Type>(s, d, alpha) - d) * hw) >> 7));
        }
        out |= static_cast<uint32_t>(r) << sh;
    }
    return out;
}

// Shifting by 25 drops the colour bytes and halves the alpha, giving 0..127.
inline int HalfWeight(uint32_t sp) { return static_cast<int>(sp >> 25); }
// sA = 255 at op = 200 gives 127 * 200 >> 8 = 99.
inline int HalfWeight(uint32_t sp, int op) { return (HalfWeight(sp) * op) >> 8; }

// Soft light, the dodges and the burn; the overlays are computed.
template <int Type>
constexpr bool ReadsTables = Type >= 23 && Type <= 26;

template <int Type, bool Hold>
void ModelRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    if constexpr (ReadsTables<Type>) EnsureBlendModeTables();
    for (int32_t i = 0; i < count; ++i) dst[i] = MmxPixel<Type, Hold>(dst[i], src[i], HalfWeight(src[i]));
}
template <int Type, bool Hold>
void ModelRowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    if constexpr (ReadsTables<Type>) EnsureBlendModeTables();
    for (int32_t i = 0; i < count; ++i) dst[i] = MmxPixel<Type, Hold>(dst[i], src[i], HalfWeight(src[i], op));
}

template <int Type>
LayerBlendRows ModelRowsOf() {
    return {ModelRow<Type, false>, ModelRow<Type, true>, ModelRowOpacity<Type, false>, ModelRowOpacity<Type, true>};
}

#if defined(__SSE2__)

// Table-reading types gain nothing from vectors and stay on the scalar models.
template <int Type>
constexpr bool HasSimd = !(Type >= 23 && Type <= 26);

// Two pixels as eight 16-bit words (b g r a b g r a).
template <int Type, bool Hold, bool Opacity>
inline __m128i Blend2(__m128i s, __m128i d, __m128i op) {
    const __m128i k255 = _mm_set1_epi16(255);
    // Shuffle mask 0xFF copies word 3 of each four-word half, the alpha, into all four words of
    // that pixel.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i h = _mm_srli_epi16(a, 1);
    // Matches HalfWeight with an opacity while h * op fits 16 bits, as for 127 * 255 = 32385.
    if constexpr (Opacity) h = _mm_srli_epi16(_mm_mullo_epi16(h, op), 8);
    // _mm_set_epi16 lists words from high to low, so words 7 and 3, the two alphas, get weight 0.
    if constexpr (Hold) h = _mm_and_si128(h, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
    if constexpr (Type == 30) {
        // Type 30 subtracts without mixing; max minus min yields |d - sc| without needing a sign.
        __m128i sc = _mm_srli_epi16(_mm_mullo_epi16(s, _mm_add_epi16(h, h)), 8);
        return _mm_sub_epi16(_mm_max_epi16(d, sc), _mm_min_epi16(d, sc));
    } else {
        __m128i t;
        if constexpr (Type == 16) t = s;
        if constexpr (Type == 17) t = _mm_min_epi16(_mm_add_epi16(s, d), k255);
        if constexpr (Type == 18) t = _mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(s, d), k255), _mm_setzero_si128());
        if constexpr (Type == 19) t = _mm_srli_epi16(_mm_mullo_epi16(s, d), 8);
        if constexpr (Type == 20) t = _mm_sub_epi16(_mm_add_epi16(s, d), _mm_srli_epi16(_mm_mullo_epi16(s, d), 8));
        if constexpr (Type == 21 || Type == 22) {
            // s * d can reach 65025, past the signed range, but the logical shift reads it
            // unsigned: 65025 >> 7 = 508, as in the scalar form.
            __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(s, d), 7);
            __m128i sum = _mm_add_epi16(s, d);
            __m128i hi = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(sum, sum), lo), k255);
            // All-ones where the selecting channel (d for overlay, s for hard light) is below 128,
            // used as a mask to choose lo or hi.
            __m128i low = _mm_cmplt_epi16(Type == 21 ? d : s, _mm_set1_epi16(128));
            t = _mm_or_si128(_mm_and_si128(low, lo), _mm_andnot_si128(low, hi));
        }
        if constexpr (Type == 27) t = _mm_max_epi16(s, d);
        if constexpr (Type == 28) t = _mm_min_epi16(s, d);
        if constexpr (Type == 29) t = _mm_sub_epi16(_mm_max_epi16(s, d), _mm_min_epi16(s, d));
        if constexpr (Type == 31) t = _mm_sub_epi16(_mm_add_epi16(s, d), _mm_srli_epi16(_mm_mullo_epi16(s, d), 7));
        // mullo keeps the low 16 bits and srai shifts them with sign, as the int16_t cast and >> 7
        // do in MmxPixel; packus in the caller clamps like SatByte.
        return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(t, d), h), 7));
    }
}

template <int Type, bool Hold, bool Opacity>
void SimdRowImpl(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i op = _mm_set1_epi16(static_cast<int16_t>(opacity));
    int32_t i = 0;
    // Four pixels per step with unaligned loads: unpacking against zero widens pixels 0-1 and 2-3
    // into words, and packus narrows them back with saturation.
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i lo = Blend2<Type, Hold, Opacity>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), op);
        __m128i hi = Blend2<Type, Hold, Opacity>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), op);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    // The 0..3 leftover pixels go one at a time through the low 32 bits; the zero upper words are
    // discarded after packing.
    for (; i < count; ++i) {
        __m128i s = _mm_cvtsi32_si128(static_cast<int>(src[i]));
        __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
        __m128i r = Blend2<Type, Hold, Opacity>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), op);
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
    }
}

template <int Type, bool Hold>
void SimdRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    // The opacity argument is not read when Opacity is false.
    SimdRowImpl<Type, Hold, false>(dst, src, count, 0);
}
template <int Type, bool Hold>
void SimdRowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    SimdRowImpl<Type, Hold, true>(dst, src, count, op);
}

template <int Type>
LayerBlendRows SelectedRowsOf() {
    if constexpr (HasSimd<Type>)
        return {SimdRow<Type, false>, SimdRow<Type, true>, SimdRowOpacity<Type, false>, SimdRowOpacity<Type, true>};
    else
        return ModelRowsOf<Type>();
}

#else

template <int Type>
LayerBlendRows SelectedRowsOf() {
    return ModelRowsOf<Type>();
}

#endif

template <int... Types>
LayerBlendRows Lookup(int type, bool model, std::integer_sequence<int, Types...>) {
    LayerBlendRows rows{};
    ((type == Types + 16 ? (rows = model ? ModelRowsOf<Types + 16>() : SelectedRowsOf<Types + 16>(), 0) : 0), ...);
    return rows;
}

}  // namespace

LayerBlendRows MmxModelLayerBlendRows(int type) { return Lookup(type, true, std::make_integer_sequence<int, 16>{}); }
// Without SSE2 this returns the same rows as MmxModelLayerBlendRows.
LayerBlendRows MmxLayerBlendRows(int type) { return Lookup(type, false, std::make_integer_sequence<int, 16>{}); }
