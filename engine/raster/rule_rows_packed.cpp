// MMX forms of the two RGB rule rows over the 16-bit ramp: to + 2 * the high
// half of (from - to) * t on all four channels, packed with saturation. The
// threshold form decides by pairs, so a pixel is mixed when its partner is.
#include <cstdint>

#include "engine/raster/rule_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Entries are read as signed 16-bit words, one per rule byte value, so the ramp needs 256 of them.
inline int16_t Ramp16(const void* ramp16, uint8_t r) { return static_cast<const int16_t*>(ramp16)[r]; }

inline uint32_t ModelMix(uint32_t f, uint32_t t, int16_t w) {
    uint32_t out = 0;
    for (int n = 0; n < 4; ++n) {
        const int32_t a = static_cast<int32_t>((f >> (8 * n)) & 255), b = static_cast<int32_t>((t >> (8 * n)) & 255);
        // The shift floors the product, just as the vector multiply-high does. For example, a =
        // 200, b = 100, w = 32640 gives 3264000 >> 16 = 49.
        const int16_t hi = static_cast<int16_t>(((a - b) * w) >> 16);  // high half of the signed product
        // Doubling gives to + diff * w / 32768, so the example yields 100 + 98 = 198, just short
        // of the from byte. w = 0 returns the to byte.
        const int16_t v = static_cast<int16_t>(b + static_cast<int16_t>(hi + hi));
        // Clamping to 0..255 matches the unsigned saturating pack in the vector form, so model and
        // vector results agree.
        out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << (8 * n);
    }
    return out;
}

// What a pair (or a lone last pixel) becomes: 0 mixed, 1 from, 2 to.
inline int PairChoice(int32_t r0, int32_t r1, int32_t upper, int32_t lower) {
    // A pair copies from only when both bytes are at or above upper, and copies to only when both
    // are below lower. With upper = 200 and lower = 50, the bytes 220 and 10 give 0, so both
    // pixels are mixed by their own weights.
    const bool fromBoth = (r1 >= upper) & (r0 >= upper);
    const bool toBoth = (r1 < upper) & (r1 < lower) & (r0 < lower);
    return fromBoth ? 1 : (toBoth ? 2 : 0);
}

#if defined(__SSE2__)

inline __m128i Weights(const void* ramp16, const uint8_t* rule) {
    const int16_t* t = static_cast<const int16_t*>(ramp16);
    // Only the low four words carry weights. The upper four are zero, and Mix4 never reads them.
    __m128i w = _mm_setr_epi16(t[rule[0]], t[rule[1]], t[rule[2]], t[rule[3]], 0, 0, 0, 0);
    return w;
}
// Four pixels; w holds their four weights in words 0..3.
inline __m128i Mix4(__m128i f, __m128i t, __m128i w) {
    const __m128i zero = _mm_setzero_si128();
    __m128i wl = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
    // w01 repeats w0 in words 0 to 3 and w1 in words 4 to 7, matching the four widened channels of
    // pixels 0 and 1. w23 does the same for pixels 2 and 3.
    __m128i w01 = _mm_unpacklo_epi32(wl, wl), w23 = _mm_unpackhi_epi32(wl, wl);
    auto half = [](__m128i fw, __m128i tw, __m128i ww) {
        // Channel differences stay within -255 to 255, so the 16-bit subtract cannot wrap. The
        // signed multiply-high keeps the top 16 bits, as ModelMix does.
        __m128i hi = _mm_mulhi_epi16(_mm_sub_epi16(fw, tw), ww);
        return _mm_add_epi16(tw, _mm_add_epi16(hi, hi));
    };
    __m128i lo = half(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(t, zero), w01);
    __m128i hi = half(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(t, zero), w23);
    // Saturates each word to 0..255 and restores pixel order, low half first.
    return _mm_packus_epi16(lo, hi);
}

template <bool Pf>
inline void PrefetchRows(const uint32_t* f, const uint32_t* t, const uint8_t* rule, int32_t i) {
    if constexpr (Pf) {
        // Each hint reaches 64 bytes past the start of the current load, 16 pixels ahead, and 32
        // bytes ahead in the rule row. A prefetch does not fault, so hints past a row's end are
        // harmless.
        _mm_prefetch(reinterpret_cast<const char*>(f + i) + 64, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(t + i) + 64, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(rule + i) + 32, _MM_HINT_T0);
    }
}

template <bool Pf>
void MixRow(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp16,
            int32_t count) {
    int32_t i = 0;
    // Both sources are loaded before the store, so dst may be from or to. The unaligned loads and
    // stores put no alignment demand on any row.
    for (; i + 4 <= count; i += 4) {
        PrefetchRows<Pf>(from, to, rule, i);
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Mix4(f, t, Weights(ramp16, rule + i)));
    }
    // The last zero to three pixels go through the scalar model, which produces the same bytes as
    // the vector path.
    for (; i < count; ++i) dst[i] = ModelMix(from[i], to[i], Ramp16(ramp16, rule[i]));
}

template <bool Pf>
void ThresholdRow(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                  const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        PrefetchRows<Pf>(from, to, rule, i);
        // Copies are chosen by lane masks, so the random rule bytes of a
        // transition cost no mispredicted branches.
        auto mask = [](bool b) { return -static_cast<int64_t>(b); };
        const int c0 = PairChoice(rule[i], rule[i + 1], upper, lower);
        const int c1 = PairChoice(rule[i + 2], rule[i + 3], upper, lower);
        // _mm_set_epi64x takes the high half first, so the pair at i and i + 1 lands in the low 64
        // bits. mask turns true into all ones across both pixels of a pair.
        const __m128i fromM = _mm_set_epi64x(mask(c1 == 1), mask(c0 == 1));
        const __m128i toM = _mm_set_epi64x(mask(c1 == 2), mask(c0 == 2));
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        __m128i r = _mm_andnot_si128(_mm_or_si128(fromM, toM), Mix4(f, t, Weights(ramp16, rule + i)));
        // Each choice is a single value, so at most one mask is set per pair, and every pixel
        // takes exactly one of mix, from or to.
        r = _mm_or_si128(r, _mm_or_si128(_mm_and_si128(fromM, f), _mm_and_si128(toM, t)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    // At most three pixels remain after the blocks: one pair here and possibly a lone pixel below.
    for (; i + 2 <= count; i += 2) {
        const int c = PairChoice(rule[i], rule[i + 1], upper, lower);
        for (int k = 0; k < 2; ++k)
            dst[i + k] = c == 1 ? from[i + k] : c == 2 ? to[i + k] : ModelMix(from[i + k], to[i + k], Ramp16(ramp16, rule[i + k]));
    }
    if (i < count) dst[i] = ModelMix(from[i], to[i], Ramp16(ramp16, rule[i]));
}

#endif

}  // namespace

void RuleRowMixRGBMmxModel(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                           const void* ramp16, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = ModelMix(from[i], to[i], Ramp16(ramp16, rule[i]));
}

void RuleRowMixRGBThresholdMmxModel(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                                    const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const int c = PairChoice(rule[i], rule[i + 1], upper, lower);
        for (int k = 0; k < 2; ++k) {
            const uint32_t f = from[i + k], t = to[i + k];
            dst[i + k] = c == 1 ? f : c == 2 ? t : ModelMix(f, t, Ramp16(ramp16, rule[i + k]));
        }
    }
    // A lone last pixel is always mixed by its weight; no threshold test applies to it.
    if (i < count) dst[i] = ModelMix(from[i], to[i], Ramp16(ramp16, rule[i]));
}

#if defined(__SSE2__)
// The second form differs only by its prefetch hints, so both forms write the same pixels.
void RuleRowMixRGBMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                      const void* ramp16, int32_t count) {
    MixRow<false>(dst, from, to, rule, ramp16, count);
}
void RuleRowMixRGBMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                       const void* ramp16, int32_t count) {
    MixRow<true>(dst, from, to, rule, ramp16, count);
}
void RuleRowMixRGBThresholdMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                               const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    ThresholdRow<false>(dst, from, to, rule, ramp16, count, upper, lower);
}
void RuleRowMixRGBThresholdMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                                const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    ThresholdRow<true>(dst, from, to, rule, ramp16, count, upper, lower);
}
#else
// Without SSE2 each MMX name falls back to its scalar model, which produces the same results as
// the vector builds.
void RuleRowMixRGBMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                      const void* ramp16, int32_t count) {
    RuleRowMixRGBMmxModel(dst, from, to, rule, ramp16, count);
}
void RuleRowMixRGBMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                       const void* ramp16, int32_t count) {
    RuleRowMixRGBMmxModel(dst, from, to, rule, ramp16, count);
}
void RuleRowMixRGBThresholdMmx(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                               const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    RuleRowMixRGBThresholdMmxModel(dst, from, to, rule, ramp16, count, upper, lower);
}
void RuleRowMixRGBThresholdMmx2(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                                const void* ramp16, int32_t count, int32_t upper, int32_t lower) {
    RuleRowMixRGBThresholdMmxModel(dst, from, to, rule, ramp16, count, upper, lower);
}
#endif
