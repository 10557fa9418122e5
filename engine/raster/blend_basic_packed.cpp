// MMX forms of blend types 0..15. Each byte is widened to a 16-bit word, so
// alpha is blended like a colour channel wherever the form does not mask it
// off; types 2, 3, 11 and 12 plain copy or skip whole pairs of source pixels.
// The models below are the reference; the SSE2 rows reproduce them exactly.
#include <cstddef>
#include <cstdint>

#include "engine/raster/blend_basic.h"
#include "engine/raster/blend_pixel.h"
#include "engine/raster/composite_rows.h"
#include "engine/raster/raster_lookup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Alpha is the top byte of the packed pixel.
inline uint32_t A(uint32_t p) { return p >> 24; }
// Byte k of p, counting from the low end; k = 3 is the alpha byte.
inline uint32_t B(uint32_t p, int k) { return (p >> (8 * k)) & 255u; }
// Clamps a signed word result to a byte, the way an unsigned-saturating pack does.
inline uint32_t SatU(int v) { return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v)); }
// A weight of 256 would return b exactly, but byte weights stop at 255: Lerp(0, 255, 255) = 65025
// >> 8 = 254.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w) >> 8; }
inline uint32_t KeepAlpha(uint32_t r, uint32_t d) { return (r & 0x00FFFFFFu) | (d & 0xFF000000u); }
// True when the row is not 8-byte aligned; for a uint32_t row this means 4 bytes past a boundary,
// and the paired forms then blend one pixel alone so that their pairs start on a boundary.
inline bool OddAddress(const uint32_t* p) { return (reinterpret_cast<uintptr_t>(p) & 7) != 0; }

// f(d byte, s byte) on all four bytes.
template <class F>
inline uint32_t Bytes4(uint32_t d, uint32_t s, F f) {
    // f must return at most 255, or its bits spill into the next byte.
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k) r |= f(B(d, k), B(s, k)) << (8 * k);
    return r;
}
inline uint32_t LerpAll(uint32_t d, uint32_t s, uint32_t w) {
    return Bytes4(d, s, [w](uint32_t x, uint32_t y) { return Lerp(x, y, w); });
}
// Every byte of s scaled by k / 256.
inline uint32_t Scale4(uint32_t s, uint32_t k) {
    // The d argument is ignored. With k = 256 each byte comes back unchanged; with k = 255 a byte
    // of 255 drops to 254.
    return Bytes4(0, s, [k](uint32_t, uint32_t y) { return (y * k) >> 8; });
}

// ---- per-pixel models ----

uint32_t M0Opacity(uint32_t d, uint32_t s, uint32_t op) { return LerpAll(d, s, op); }

// The alpha byte is lerped like a colour, so the result alpha also moves toward the source alpha
// by A(s).
uint32_t M2Formula(uint32_t d, uint32_t s) { return LerpAll(d, s, A(s)); }
// An opaque source is copied whole, because a lerp at weight 255 would stop one short of s.
uint32_t M2Single(uint32_t d, uint32_t s) { return A(s) == 255 ? s : M2Formula(d, s); }
uint32_t M2Hold(uint32_t d, uint32_t s) { return KeepAlpha(M2Formula(d, s), d); }
// The weight is the source alpha scaled by the opacity, so A(s) = 200 at op 128 gives 100.
uint32_t M2Opacity(uint32_t d, uint32_t s, uint32_t op) { return LerpAll(d, s, (A(s) * op) >> 8); }

// Pairs compute their alpha in words (shift by 8); a lone last pixel reads the table.
uint32_t M3Formula(uint32_t d, uint32_t s, bool paired) {
    const uint32_t sa = A(s), da = A(d);
    // In both cases the colour weight comes from the share table, indexed by source alpha and then
    // destination alpha; only the alpha differs between pairs and a lone pixel.
    const uint32_t w = CompositeShareTable[sa][da];
    // In word form, sA 128 over dA 0 gives 255 - (255 * 127 >> 8) = 255 - 126 = 129.
    const uint32_t alpha = paired ? 255 - (((255 - da) * (255 - sa)) >> 8) : CompositeAlphaTable[sa][da];
    // The lerped alpha byte is dropped and replaced by the computed alpha.
    return (alpha << 24) | (LerpAll(d, s, w) & 0x00FFFFFFu);
}

// Saturating add on all four bytes, alpha included.
uint32_t M4Plain(uint32_t d, uint32_t s) {
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return SatU(static_cast<int>(x + y)); });
}
uint32_t M4Hold(uint32_t d, uint32_t s) { return KeepAlpha(M4Plain(d, s), d); }
// Source bytes are scaled by op / 256 before the add, so op 255 still trims a source byte of 255
// to 254; the destination alpha is kept.
uint32_t M4Opacity(uint32_t d, uint32_t s, uint32_t op) { return KeepAlpha(M4Plain(d, Scale4(s, op)), d); }

uint32_t M5Plain(uint32_t d, uint32_t s) {
    // Linear burn per byte: x + y - 255 clamped at 0, alpha included.
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return SatU(static_cast<int>(x + y) - 255); });
}
uint32_t M5Hold(uint32_t d, uint32_t s) { return KeepAlpha(M5Plain(d, s), d); }
// The destination loses (255 - y) * op / 256 per colour byte, so op 0 leaves it unchanged; alpha
// comes back from d.
uint32_t M5Opacity(uint32_t d, uint32_t s, uint32_t op) {
    return KeepAlpha(Bytes4(d, s, [op](uint32_t x, uint32_t y) { return SatU(static_cast<int>(x - (((255 - y) * op) >> 8))); }),
                     d);
}

// Multiply on all four bytes, so the alpha becomes dA * sA >> 8.
uint32_t M6Plain(uint32_t d, uint32_t s) {
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return (x * y) >> 8; });
}
uint32_t M6Hold(uint32_t d, uint32_t s) { return KeepAlpha(M6Plain(d, s), d); }
uint32_t M6Opacity(uint32_t d, uint32_t s, uint32_t op) {
    // The source is faded toward 255 by op and then multiplied. Even at op 0 the factor is 255,
    // which turns a byte of 200 into 199. The alpha is multiplied too.
    return Bytes4(d, s, [op](uint32_t x, uint32_t y) { return (x * (255 - (((255 - y) * op) >> 8))) >> 8; });
}
uint32_t M6Both(uint32_t d, uint32_t s, uint32_t op) { return KeepAlpha(M6Opacity(d, s, op), d); }

uint32_t M8Plain(uint32_t d, uint32_t s) {
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return x < y ? x : y; });
}
uint32_t M8Hold(uint32_t d, uint32_t s) { return KeepAlpha(M8Plain(d, s), d); }
uint32_t M9Plain(uint32_t d, uint32_t s) {
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return x > y ? x : y; });
}
uint32_t M9Hold(uint32_t d, uint32_t s) { return KeepAlpha(M9Plain(d, s), d); }

// Screen on all four bytes; 0 and 0 give 1 because of the shift by 8.
uint32_t M10Plain(uint32_t d, uint32_t s) {
    return Bytes4(d, s, [](uint32_t x, uint32_t y) { return 255 - (((255 - x) * (255 - y)) >> 8); });
}
uint32_t M10Hold(uint32_t d, uint32_t s) { return KeepAlpha(M10Plain(d, s), d); }
// The source is scaled by op first, so at op 0 the screen sees black; the alpha is screened as
// well.
uint32_t M10Opacity(uint32_t d, uint32_t s, uint32_t op) { return M10Plain(d, Scale4(s, op)); }
uint32_t M10Both(uint32_t d, uint32_t s, uint32_t op) { return KeepAlpha(M10Opacity(d, s, op), d); }

// sat(s + d - floor(d * sA / 256)) on all four bytes.
uint32_t M11Formula(uint32_t d, uint32_t s) {
    const uint32_t sa = A(s);
    // Results above 255 clamp. For d 200 and s 150 at sA 128 the result is 150 + 200 - 100 = 250;
    // a zero source returns d.
    return Bytes4(d, s, [sa](uint32_t x, uint32_t y) { return SatU(static_cast<int>(y + x - ((x * sa) >> 8))); });
}
uint32_t M11Hold(uint32_t d, uint32_t s) { return KeepAlpha(M11Formula(d, s), d); }
// op' = op + (op >> 7) maps 255 to 256, so full opacity leaves the source exact, and maps 128 to
// 129; the scaled source alpha is the sA the formula then uses.
uint32_t M11Opacity(uint32_t d, uint32_t s, uint32_t op) { return M11Formula(d, Scale4(s, op + (op >> 7))); }

// ---- row models ----

template <uint32_t (*Px)(uint32_t, uint32_t)>
void ModelRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = Px(dst[i], src[i]);
}
template <uint32_t (*Px)(uint32_t, uint32_t, uint32_t)>
void ModelRowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    for (int32_t i = 0; i < count; ++i) dst[i] = Px(dst[i], src[i], static_cast<uint32_t>(op));
}

// Asks for the memory 16 bytes (four pixels) past p; this only hints the cache, and without SSE2
// it does nothing.
inline void PrefetchAhead(const uint32_t* p) {
#if defined(__SSE2__)
    _mm_prefetch(reinterpret_cast<const char*>(p) + 16, _MM_HINT_T0);
#else
    (void)p;
#endif
}

// Both alphas are 255 exactly when the AND of the two pixels has 255 as its top byte; 0xFF.. with
// 0xFE.. gives 0xFE.. and fails.
inline bool OpaquePair(uint32_t s0, uint32_t s1) { return (s0 & s1) >= 0xFF000000u; }

void Model2Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count <= 0) return;
    int32_t i = 0;
    // Rows of 4 or fewer pixels skip pairing and take M2Single on every pixel.
    if (count > 4) {
        // An unaligned destination takes one single pixel first, so that pairs begin on an 8-byte
        // boundary; this is where the address changes the results.
        if (OddAddress(dst)) {
            dst[0] = M2Single(dst[0], src[0]);
            i = 1;
        }
        // Pairs run while 5 or more pixels remain, which leaves 3 or 4 for the tail. With count 6
        // and an aligned row, pixels 0-1 pair and 2..5 are tail; from an odd address, 1-2 pair and
        // 3..5 are tail.
        for (; count - i >= 5; i += 2) {
            // Only a pair that is opaque in both pixels is copied. One opaque pixel next to a
            // translucent one goes through the weight-255 formula and lands one short, unlike
            // M2Single.
            if (OpaquePair(src[i], src[i + 1])) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            } else if (A(src[i]) != 0 || A(src[i + 1]) != 0) {
                dst[i] = M2Formula(dst[i], src[i]);
                dst[i + 1] = M2Formula(dst[i + 1], src[i + 1]);
            }
        }
    }
    for (; i < count; ++i) dst[i] = M2Single(dst[i], src[i]);
}

// No guard is needed here: below 2 pixels the pair loop does not run, and the final check covers
// counts 0 and 1.
void Model3Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    int32_t i = 0;
    // Pairs start at pixel 0 whatever the address, so at most one pixel reaches the tail.
    for (; count - i >= 2; i += 2) {
        if (OpaquePair(src[i], src[i + 1])) {
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
        } else if (A(src[i]) != 0 || A(src[i + 1]) != 0) {
            dst[i] = M3Formula(dst[i], src[i], true);
            dst[i + 1] = M3Formula(dst[i + 1], src[i + 1], true);
        }
    }
    // A lone last pixel uses the table alpha and is blended even when its source is empty.
    if (i < count) dst[i] = M3Formula(dst[i], src[i], false);
}

// Types 11 and 12 plain share this form.
void Model11Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count <= 0) return;
    int32_t i = 0;
    // Rows of 2 or fewer take the formula on every pixel. Longer rows pair while 3 or more remain,
    // which leaves 1 or 2 for the tail.
    if (count > 2) {
        if (OddAddress(dst)) {
            dst[0] = M11Formula(dst[0], src[0]);
            i = 1;
        }
        for (; count - i >= 3; i += 2) {
            if (OpaquePair(src[i], src[i + 1])) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            } else if (src[i] != 0 || src[i + 1] != 0) {
                dst[i] = M11Formula(dst[i], src[i]);
                dst[i + 1] = M11Formula(dst[i + 1], src[i + 1]);
            }
        }
    }
    for (; i < count; ++i) dst[i] = M11Formula(dst[i], src[i]);
}

#if defined(__SSE2__)

// ---- SSE2 forms: four pixels per step, words as the MMX forms hold them ----

inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
// Lo widens pixels 0 and 1 to words and Hi widens pixels 2 and 3, four words per pixel, with alpha
// as word 3.
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Shuffle 0xFF copies word 3 of each 64-bit half, the alpha, to all four words of that pixel.
inline __m128i AlphaWords(__m128i w) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xFF), 0xFF); }
// ((a << 8) + (b - a) * w) >> 8 in wrapping words: exact floor for w <= 256.
inline __m128i LerpW(__m128i a, __m128i b, __m128i w) {
    // a*256 + (b - a)*w equals a*(256 - w) + b*w, and its true value is at most 65280, so the
    // wrapped word still holds it. For a 10, b 200, w 128: (2560 + 24320) >> 8 = 105, the same as
    // Lerp.
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), w)), 8);
}
// Keeps only the low 16 bits of the product, which is exact while the product stays below 65536;
// 255 * 256 = 65280 still fits.
inline __m128i MulShr8(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }
inline __m128i KeepAlphaV(__m128i r, __m128i d) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // Colour bytes come from r and the alpha byte from d.
    return _mm_or_si128(_mm_and_si128(r, colour), _mm_andnot_si128(colour, d));
}
template <class F>
inline __m128i PerWords(__m128i s, __m128i d, F f) {
    // f receives the source words first. The pack clamps word results to 0..255, as SatU does.
    return _mm_packus_epi16(f(Lo(s), Lo(d)), f(Hi(s), Hi(d)));
}

inline void Prefetch(const uint32_t* p) { PrefetchAhead(p); }

// Runs kernel k(s, d, op) on four pixels per step and on the tail one at a time.
template <class K, bool Pf>
inline void SimdRun(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op, K k) {
    // The opacity is cast to 16 bits and broadcast to every word.
    const __m128i vop = _mm_set1_epi16(static_cast<int16_t>(op));
    int32_t i = 0;
    // Whole groups of four use unaligned loads and stores. The last 1 to 3 pixels go through the
    // same kernel in lane 0, with lanes 1 to 3 zero and discarded.
    for (; i + 4 <= count; i += 4) {
        if constexpr (Pf) Prefetch(src + i);
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), k(s, d, vop));
    }
    for (; i < count; ++i) {
        __m128i s = _mm_cvtsi32_si128(static_cast<int>(src[i]));
        __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(k(s, d, vop)));
    }
}

struct K0Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        // Every byte, alpha included, is lerped by op, matching M0Opacity.
        return PerWords(s, d, [op](__m128i sw, __m128i dw) { return LerpW(dw, sw, op); });
    }
};
struct K2Formula {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        // Each pixel's weight is its own source alpha word.
        return PerWords(s, d, [](__m128i sw, __m128i dw) { return LerpW(dw, sw, AlphaWords(sw)); });
    }
};
struct K2Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K2Formula{}(s, d, op), d); }
};
struct K2Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        // The weight is (sA * op) >> 8; before the shift it is at most 65025 for op 255.
        return PerWords(s, d, [op](__m128i sw, __m128i dw) { return LerpW(dw, sw, MulShr8(AlphaWords(sw), op)); });
    }
};
struct K4Plain {
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return _mm_adds_epu8(d, s); }
};
struct K4Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        // The source alpha is cleared to 0, so the add leaves the destination alpha.
        return _mm_adds_epu8(d, _mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)));
    }
};
struct K4Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        // Every source byte is scaled by op, then the alpha is masked off before the add.
        __m128i sc = _mm_packus_epi16(MulShr8(Lo(s), op), MulShr8(Hi(s), op));
        return _mm_adds_epu8(d, _mm_and_si128(sc, _mm_set1_epi32(0x00FFFFFF)));
    }
};
struct K5Plain {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        // d - (255 - s) saturating at 0 equals SatU(d + s - 255): d 200 with s 100 gives 200 - 155
        // = 45.
        return _mm_subs_epu8(d, _mm_xor_si128(s, _mm_set1_epi32(-1)));
    }
};
struct K5Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        // andnot yields the inverted colour bytes with a zero alpha byte, so the destination alpha
        // loses nothing.
        return _mm_subs_epu8(d, _mm_andnot_si128(s, _mm_set1_epi32(0x00FFFFFF)));
    }
};
struct K5Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        __m128i inv = _mm_andnot_si128(s, _mm_set1_epi32(0x00FFFFFF));
        // Each byte becomes ((255 - s) * op) >> 8, the amount M5Opacity subtracts.
        __m128i fade = _mm_packus_epi16(MulShr8(Lo(inv), op), MulShr8(Hi(inv), op));
        return _mm_subs_epu8(d, fade);
    }
};
struct K6Plain {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        return PerWords(s, d, [](__m128i sw, __m128i dw) { return MulShr8(dw, sw); });
    }
};
struct K6Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K6Plain{}(s, d, op), d); }
};
struct K6Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        const __m128i k255 = _mm_set1_epi16(255);
        return PerWords(s, d, [&](__m128i sw, __m128i dw) {
            // 255 - ((255 - s) * op >> 8), as in M6Opacity; the alpha word is faded and multiplied
            // too.
            __m128i faded = _mm_sub_epi16(k255, MulShr8(_mm_sub_epi16(k255, sw), op));
            return MulShr8(dw, faded);
        });
    }
};
struct K6Both {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K6Opacity{}(s, d, op), d); }
};
struct K8Plain {
    // Byte minimum and maximum include the alpha byte, as the models do.
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return _mm_min_epu8(d, s); }
};
struct K8Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return KeepAlphaV(_mm_min_epu8(d, s), d); }
};
struct K9Plain {
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return _mm_max_epu8(d, s); }
};
struct K9Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return KeepAlphaV(_mm_max_epu8(d, s), d); }
};
inline __m128i ScreenW(__m128i dw, __m128i sw) {
    const __m128i k255 = _mm_set1_epi16(255);
    // The product of the two complements is at most 65025, so the word holds it.
    return _mm_sub_epi16(k255, MulShr8(_mm_sub_epi16(k255, dw), _mm_sub_epi16(k255, sw)));
}
struct K10Plain {
    __m128i operator()(__m128i s, __m128i d, __m128i) const {
        return PerWords(s, d, [](__m128i sw, __m128i dw) { return ScreenW(dw, sw); });
    }
};
struct K10Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K10Plain{}(s, d, op), d); }
};
struct K10Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        // The source, alpha word included, is scaled by op before the screen.
        return PerWords(s, d, [op](__m128i sw, __m128i dw) { return ScreenW(dw, MulShr8(sw, op)); });
    }
};
struct K10Both {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K10Opacity{}(s, d, op), d); }
};
inline __m128i PremulW(__m128i sw, __m128i dw) {
    // s + d - d*sA/256 is never negative and at most 510; the pack clamps the top, as SatU does.
    return _mm_sub_epi16(_mm_add_epi16(sw, dw), MulShr8(dw, AlphaWords(sw)));
}
struct K11Formula {
    __m128i operator()(__m128i s, __m128i d, __m128i) const { return PerWords(s, d, PremulW); }
};
struct K11Hold {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const { return KeepAlphaV(K11Formula{}(s, d, op), d); }
};
// The op passed in is already widened to op'.
struct K11Opacity {
    __m128i operator()(__m128i s, __m128i d, __m128i op) const {
        // The source is scaled by op' first, and AlphaWords then reads the scaled alpha, as
        // M11Opacity does through Scale4.
        return PerWords(s, d, [op](__m128i sw, __m128i dw) { return PremulW(MulShr8(sw, op), dw); });
    }
};

template <class K, bool Pf>
void SimdRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Kernels without an opacity ignore the 0 passed here.
    SimdRun<K, Pf>(dst, src, count, 0, K{});
}
template <class K, bool Pf>
void SimdRowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    SimdRun<K, Pf>(dst, src, count, op, K{});
}
template <bool Pf>
void Simd11Opacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    // op is widened to op' here, so 255 becomes 256.
    SimdRun<K11Opacity, Pf>(dst, src, count, op + (op >> 7), K11Opacity{});
}

// Pairs [i, end) by kernel K, opaque pairs copied; end - i is even.
template <class K, bool Pf>
inline void SimdPairs(uint32_t* dst, const uint32_t* src, int32_t i, int32_t end) {
    const __m128i ff = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    auto run = [&](__m128i s, __m128i d) {
        __m128i both = _mm_and_si128(s, _mm_srli_epi64(s, 32));  // s0 & s1 in each pair's low lane
        // Tests each pair's AND against alpha 255. Lanes 1 and 3 of both hold s1 & 0, and the
        // shuffle drops them.
        __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(both, 24), ff);
        // 0xA0 copies lane 0 to lanes 0-1 and lane 2 to lanes 2-3, giving each pair's result to
        // both of its pixels.
        opaque = _mm_shuffle_epi32(opaque, 0xA0);
        // The kernel runs on every pair; opaque pairs then take the source and all other pairs
        // take the kernel result.
        __m128i f = K{}(s, d, zero);
        return _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, f));
    };
    for (; i + 4 <= end; i += 4) {
        if constexpr (Pf) Prefetch(src + i);
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), run(s, d));
    }
    // end - i is even, so whatever is left is exactly one pair, handled in the low 64 bits; storel
    // writes only those two pixels.
    if (i < end) {
        __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), run(s, d));
    }
}

// An empty pair needs no test here: both formulas give d for a source of 0
// (type 11) or alpha 0 (type 2). The pair run starts past an odd destination
// address and leaves `Reserve` or more pixels to the single-pixel tail.
template <class K, uint32_t (*Single)(uint32_t, uint32_t), int32_t Reserve, bool Pf>
void SimdPairedPlain(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count <= 0) return;
    int32_t i = 0;
    // Reserve 3 reproduces Model2Plain (count > 4, pairs while 5 remain) and Reserve 1 reproduces
    // Model11Plain (count > 2, pairs while 3 remain).
    if (count > Reserve + 1) {
        if (OddAddress(dst)) {
            dst[0] = Single(dst[0], src[0]);
            i = 1;
        }
        // The number of pairs is floor((count - i - Reserve) / 2). With count 10 and Reserve 3, an
        // aligned row pairs 0..5 and leaves 6..9; from an odd address it pairs 1..6 and leaves
        // 7..9.
        int32_t end = i + ((count - i - Reserve) / 2) * 2;
        SimdPairs<K, Pf>(dst, src, i, end);
        i = end;
    }
    for (; i < count; ++i) dst[i] = Single(dst[i], src[i]);
}

template <bool Pf>
void Simd2Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    // The singles use M2Single, so the tail copies opaque sources as the model does.
    SimdPairedPlain<K2Formula, M2Single, 3, Pf>(dst, src, count);
}

template <bool Pf>
void Simd11Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Type 11 singles use M11Formula with no opaque copy, as in Model11Plain.
    SimdPairedPlain<K11Formula, M11Formula, 1, Pf>(dst, src, count);
}

// The table index (alpha << 8 | destination alpha) of four pixels, one per lane.
inline __m128i ShareIndex(__m128i a, __m128i d) { return _mm_or_si128(_mm_slli_epi32(a, 8), _mm_srli_epi32(d, 24)); }

// A weight byte of each of four pixels spread over the four words of its pixel: pixels 0
// and 1 in the first vector, 2 and 3 in the second.
inline void SpreadWeights(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, __m128i* w01, __m128i* w23) {
    // Each weight must fit a byte, since the four are packed into one 32-bit value before
    // widening.
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(w0 | w1 << 8 | w2 << 16 | w3 << 24));
    const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    // Doubling words and then dwords turns w0 w1 w2 w3 into four copies of w0 then four of w1 in
    // w01, and the same for w2 and w3 in w23.
    const __m128i pairs = _mm_unpacklo_epi16(words, words);
    *w01 = _mm_unpacklo_epi32(pairs, pairs);
    *w23 = _mm_unpackhi_epi32(pairs, pairs);
}

// Colour of d mixed toward s by the weights, alpha cleared.
inline __m128i MixColour(__m128i d, __m128i s, __m128i w01, __m128i w23) {
    // Alpha is cleared so the caller can OR in its own.
    return _mm_and_si128(_mm_packus_epi16(LerpW(Lo(d), Lo(s), w01), LerpW(Hi(d), Hi(s), w23)),
                         _mm_set1_epi32(0x00FFFFFF));
}

// Type 3 plain: pairs from the first pixel, weights read from the share table four
// indices at a time, the mixing and the pair alpha in words; whole vectors of AVX2 or
// AVX-512 first where the processor has them.
template <bool Pf>
void Simd3Plain(uint32_t* dst, const uint32_t* src, int32_t count) {
    const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi32(255);
    // The 256 x 256 table is read flat at index sA * 256 + dA, the same entry M3Formula reads as
    // [sA][dA].
    const uint8_t* share = &CompositeShareTable[0][0];
    auto run = [&](__m128i s, __m128i d) {
        const __m128i sa = _mm_srli_epi32(s, 24);
        const __m128i index = ShareIndex(sa, d);
        __m128i w01, w23;
        // Words 0, 2, 4 and 6 are the low halves of the four lanes; each index is below 65536.
        SpreadWeights(share[_mm_extract_epi16(index, 0)], share[_mm_extract_epi16(index, 2)],
                      share[_mm_extract_epi16(index, 4)], share[_mm_extract_epi16(index, 6)], &w01, &w23);
        // 255 - floor((255 - dA) * (255 - sA) / 256)
        __m128i inv = _mm_mullo_epi16(_mm_srli_epi32(_mm_xor_si128(d, _mm_set1_epi32(-1)), 24), _mm_sub_epi32(ff, sa));
        // The product of the two complements fits in a lane's low word. Shifting it by 8 and
        // subtracting from 255 gives the pair alpha of M3Formula.
        __m128i alpha = _mm_slli_epi32(_mm_sub_epi32(ff, _mm_srli_epi32(inv, 8)), 24);
        __m128i f = _mm_or_si128(MixColour(d, s, w01, w23), alpha);
        // s0 & s1 finds opaque pairs and s0 | s1 finds empty ones, each in the pair's low lane.
        __m128i both = _mm_and_si128(s, _mm_srli_epi64(s, 32));
        __m128i either = _mm_or_si128(s, _mm_srli_epi64(s, 32));
        __m128i opaque = _mm_shuffle_epi32(_mm_cmpeq_epi32(_mm_srli_epi32(both, 24), ff), 0xA0);
        __m128i empty = _mm_shuffle_epi32(_mm_cmpeq_epi32(_mm_srli_epi32(either, 24), zero), 0xA0);
        // Empty pairs keep the destination and opaque pairs take the source; no pair can be both.
        __m128i r = _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, f));
        return _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, r));
    };
    // The wide form stops at a whole number of pairs.
    int32_t i = AlphaCompositeWide(dst, src, count);
    // These pairs continue from the even index left by the wide form, so they line up with
    // Model3Plain's pairs counted from pixel 0.
    for (; i + 4 <= count; i += 4) {
        if constexpr (Pf) Prefetch(src + i);
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), run(s, d));
    }
    // At most one more pair follows, then at most one pixel.
    if (i + 2 <= count) {
        // The two lanes past the pair hold clear pixels: their weights are read but unused.
        __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), run(s, d));
        i += 2;
    }
    // The last odd pixel uses the table alpha, like Model3Plain's tail.
    if (i < count) dst[i] = M3Formula(dst[i], src[i], false);
}

// Type 3 at an opacity, as the portable row: weight and alpha from the tables at
// the source alpha scaled by the opacity, one fetch of both a pixel.
template <bool Pf>
void Simd3Opacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    // The opacity is broadcast to each 32-bit lane; the word multiply below uses its low word.
    const __m128i o = _mm_set1_epi32(op);
    int32_t i = AlphaCompositeOpacityWide(dst, src, count, op);
    for (; i + 4 <= count; i += 4) {
        if constexpr (Pf) Prefetch(src + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // A product of two bytes fits the low word of each lane.
        const __m128i index = ShareIndex(_mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), o), 8), d);
        // Each entry holds the weight in byte 0 and the alpha in byte 1. The index uses the
        // opacity-scaled source alpha, so sA 200 at op 128 looks up row 100.
        const uint32_t e0 = CompositeShareAlphaTable[_mm_extract_epi16(index, 0)];
        const uint32_t e1 = CompositeShareAlphaTable[_mm_extract_epi16(index, 2)];
        const uint32_t e2 = CompositeShareAlphaTable[_mm_extract_epi16(index, 4)];
        const uint32_t e3 = CompositeShareAlphaTable[_mm_extract_epi16(index, 6)];
        __m128i w01, w23;
        SpreadWeights(e0 & 255u, e1 & 255u, e2 & 255u, e3 & 255u, &w01, &w23);
        // Shifting right by 8 and then left by 24 keeps only byte 1, the alpha.
        const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(_mm_setr_epi32(int(e0), int(e1), int(e2), int(e3)), 8), 24);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(MixColour(d, s, w01, w23), alpha));
    }
    // The remaining pixels use the portable Type3Opacity pixel, which the vector steps above
    // follow.
    for (; i < count; ++i) dst[i] = raster_px::Type3Opacity(dst[i], src[i], static_cast<uint32_t>(op));
}

template <bool Pf>
BasicBlendRows SimdRows(int type) {
    switch (type) {
    // Type 0 has only an opacity form here.
    case BLEND_COPY: return {nullptr, nullptr, SimdRowOpacity<K0Opacity, Pf>, nullptr};
    case BLEND_ALPHA: return {Simd2Plain<Pf>, SimdRow<K2Hold, Pf>, SimdRowOpacity<K2Opacity, Pf>, nullptr};
    // Type 3 opacity takes the non-prefetching instantiation in both forms.
    case BLEND_ALPHA_COMPOSITE: return {Simd3Plain<Pf>, nullptr, Simd3Opacity<false>, nullptr};
    // From here on, except for types 11 and 12, both forms use the same non-prefetching rows; the
    // second form differs only for types 0, 2, 3, 11 and 12.
    case BLEND_ADD:
        return {SimdRow<K4Plain, false>, SimdRow<K4Hold, false>, SimdRowOpacity<K4Opacity, false>,
                SimdRowOpacity<K4Opacity, false>};
    case BLEND_LINEAR_BURN:
        return {SimdRow<K5Plain, false>, SimdRow<K5Hold, false>, SimdRowOpacity<K5Opacity, false>,
                SimdRowOpacity<K5Opacity, false>};
    case BLEND_MULTIPLY:
        return {SimdRow<K6Plain, false>, SimdRow<K6Hold, false>, SimdRowOpacity<K6Opacity, false>,
                SimdRowOpacity<K6Both, false>};
    // Darken and lighten have null opacity slots, so those slots keep their portable rows.
    case BLEND_DARKEN: return {SimdRow<K8Plain, false>, SimdRow<K8Hold, false>, nullptr, nullptr};
    case BLEND_LIGHTEN: return {SimdRow<K9Plain, false>, SimdRow<K9Hold, false>, nullptr, nullptr};
    case BLEND_SCREEN:
        return {SimdRow<K10Plain, false>, SimdRow<K10Hold, false>, SimdRowOpacity<K10Opacity, false>,
                SimdRowOpacity<K10Both, false>};
    case BLEND_PREMUL: return {Simd11Plain<Pf>, SimdRow<K11Hold, Pf>, Simd11Opacity<Pf>, nullptr};
    // Type 12 plain shares the type 11 paired row.
    case BLEND_PREMUL_COMPOSITE: return {Simd11Plain<Pf>, nullptr, nullptr, nullptr};
    // Types 1, 7, 13, 14 and 15, and any other number, return all nulls and keep their portable
    // rows.
    default: return {};
    }
}

#endif  // __SSE2__

BasicBlendRows ModelRows(int type) {
    switch (type) {
    case BLEND_COPY: return {nullptr, nullptr, ModelRowOpacity<M0Opacity>, nullptr};
    case BLEND_ALPHA: return {Model2Plain, ModelRow<M2Hold>, ModelRowOpacity<M2Opacity>, nullptr};
    case BLEND_ALPHA_COMPOSITE:
        // The type 3 opacity model is the portable row itself.
        return {Model3Plain, nullptr, PortableBasicBlendRows(BLEND_ALPHA_COMPOSITE).opacity, nullptr};
    case BLEND_ADD:
        return {ModelRow<M4Plain>, ModelRow<M4Hold>, ModelRowOpacity<M4Opacity>, ModelRowOpacity<M4Opacity>};
    case BLEND_LINEAR_BURN:
        return {ModelRow<M5Plain>, ModelRow<M5Hold>, ModelRowOpacity<M5Opacity>, ModelRowOpacity<M5Opacity>};
    case BLEND_MULTIPLY:
        return {ModelRow<M6Plain>, ModelRow<M6Hold>, ModelRowOpacity<M6Opacity>, ModelRowOpacity<M6Both>};
    case BLEND_DARKEN: return {ModelRow<M8Plain>, ModelRow<M8Hold>, nullptr, nullptr};
    case BLEND_LIGHTEN: return {ModelRow<M9Plain>, ModelRow<M9Hold>, nullptr, nullptr};
    case BLEND_SCREEN:
        return {ModelRow<M10Plain>, ModelRow<M10Hold>, ModelRowOpacity<M10Opacity>, ModelRowOpacity<M10Both>};
    case BLEND_PREMUL: return {Model11Plain, ModelRow<M11Hold>, ModelRowOpacity<M11Opacity>, nullptr};
    case BLEND_PREMUL_COMPOSITE: return {Model11Plain, nullptr, nullptr, nullptr};
    default: return {};
    }
}

}  // namespace

BasicBlendRows MmxBasicBlendRows(int type, BasicBlendForm form) {
    // The models are returned whether or not SSE2 is available.
    if (form == BasicBlendForm::Model) return ModelRows(type);
#if defined(__SSE2__)
    // With SSE2, Mmx and MmxSecond pick the rows without and with prefetching; without SSE2 both
    // fall back to the models.
    return form == BasicBlendForm::Mmx ? SimdRows<false>(type) : SimdRows<true>(type);
#else
    return ModelRows(type);
#endif
}
