// MMX forms of the box-blur rows. Column updates and small-window outputs give
// the portable results; the large-window outputs divide by one reciprocal
// floor(2^32 / n) per call, which can land one below the exact quotient.
// Form 2 adds prefetch hints; form 3 is the SSE-era small-window output.
#include <cstring>

#include "engine/raster/box_blur.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace {

template <int Form>
inline void Prefetch(const void* p) {
#if defined(__SSE2__)
    if constexpr (Form == 2) _mm_prefetch(static_cast<const char*>(p) + 64, _MM_HINT_T0);
    if constexpr (Form == 3) _mm_prefetch(static_cast<const char*>(p) + 64, _MM_HINT_T1);
#else
    (void)p;
#endif
}

#if defined(__SSE2__)

// Premultiplied words of two pixels (b g r a b g r a), alpha kept plain.
inline __m128i PremultiplyWords(__m128i p) {
    // Shuffle 0xFF copies word 3 of each half, the alpha, to all four words; a + (a >> 7) is
    // BlurPremultiply's weight, and c * weight stays within 255 * 256 = 65280, so the 16-bit low
    // product and logical shift match it exactly.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
    __m128i aw = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
    __m128i c = _mm_srli_epi16(_mm_mullo_epi16(p, aw), 8);
    // Words 3 and 7 are the alpha lanes, taken from p unchanged.
    const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(alphaMask, p), _mm_andnot_si128(alphaMask, c));
}

template <bool Alpha>
inline __m128i Words(__m128i packed, bool high) {
    const __m128i zero = _mm_setzero_si128();
    // The low half widens pixels 0 and 1 to words, the high half pixels 2 and 3.
    __m128i w = high ? _mm_unpackhi_epi8(packed, zero) : _mm_unpacklo_epi8(packed, zero);
    if constexpr (Alpha) w = PremultiplyWords(w);
    return w;
}

template <bool Alpha, int Form>
void ColumnUpdate16(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    int32_t i = 0;
    // Four columns per pass: 16 source bytes widen to 16 words, the records of columns i and i + 1
    // in s0 and i + 2 and i + 3 in s1; 16-bit add and subtract wrap as the scalar cast does.
    for (; i + 4 <= count; i += 4) {
        Prefetch<Form>(entering + i);
        Prefetch<Form>(leaving + i);
        __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
        __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * i);
        __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
        s0 = _mm_sub_epi16(_mm_add_epi16(s0, Words<Alpha>(e, false)), Words<Alpha>(l, false));
        s1 = _mm_sub_epi16(_mm_add_epi16(s1, Words<Alpha>(e, true)), Words<Alpha>(l, true));
        _mm_storeu_si128(s, s0);
        _mm_storeu_si128(s + 1, s1);
    }
    // The last count % 4 columns use the portable row; count 7 gives four packed and three scalar.
    if (i < count) (Alpha ? BlurColumnUpdateSmallAlpha : BlurColumnUpdateSmall)(sums + 4 * i, entering + i, leaving + i, count - i);
}

template <bool Alpha, int Form>
void ColumnUpdate32(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    // Two columns per pass: eight bytes widen to words, then to dwords, column i in s0 and i + 1
    // in s1; an odd count leaves one column for the portable row.
    for (; i + 2 <= count; i += 2) {
        Prefetch<Form>(entering + i);
        Prefetch<Form>(leaving + i);
        __m128i e = Words<Alpha>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + i)), false);
        __m128i l = Words<Alpha>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + i)), false);
        __m128i* s = reinterpret_cast<__m128i*>(sums + 4 * i);
        __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
        s0 = _mm_sub_epi32(_mm_add_epi32(s0, _mm_unpacklo_epi16(e, zero)), _mm_unpacklo_epi16(l, zero));
        s1 = _mm_sub_epi32(_mm_add_epi32(s1, _mm_unpackhi_epi16(e, zero)), _mm_unpackhi_epi16(l, zero));
        _mm_storeu_si128(s, s0);
        _mm_storeu_si128(s + 1, s1);
    }
    if (i < count) (Alpha ? BlurColumnUpdateLargeAlpha : BlurColumnUpdateLarge)(sums + 4 * i, entering + i, leaving + i, count - i);
}

template <int Form>
void OutputSmall(uint32_t* dst, uint16_t* running, const uint16_t* entering, const uint16_t* leaving, int32_t n,
                 int32_t count) {
    if (count <= 0) return;
    // Only the low four words matter: the running record of blue, green, red and alpha.
    __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(running));
    const __m128i half = _mm_set1_epi16(static_cast<int16_t>(n >> 1));
    // floor(65536 / n) does not fit 16 bits at n = 1, so the reciprocal is 0 there and the
    // multiply is skipped.
    const __m128i recip = _mm_set1_epi16(static_cast<int16_t>(n > 1 ? 65536 / n : 0));
    for (int32_t i = 0; i < count; ++i) {
        Prefetch<Form>(entering + 4 * i);
        __m128i t = _mm_add_epi16(sum, half);
        // t * floor(65536 / n) >> 16 as a high-half product; n = 1 keeps t.
        __m128i avg = n > 1 ? _mm_mulhi_epu16(t, recip) : t;
        // Averages are at most 255, so saturating packs leave them intact, and the low four bytes
        // come out blue, green, red, alpha like the scalar pixel.
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(avg, avg)));
        sum = _mm_sub_epi16(_mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + 4 * i))),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + 4 * i)));
    }
    // Stored back so the caller's edge pixels continue from the slid sums.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(running), sum);
}

template <int Form>
void OutputLarge(uint32_t* dst, uint32_t* running, const uint32_t* entering, const uint32_t* leaving, int32_t n,
                 int32_t count) {
    if (count <= 0) return;
    // floor(2^32 / n) exceeds 32 bits at n = 1, so divisors up to 2 use the exact portable row.
    if (n <= 2) {
        BlurOutputLarge(dst, running, entering, leaving, n, count);
        return;
    }
    __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(running));
    const __m128i half = _mm_set1_epi32(n >> 1);
    // n = 3 gives 1431655765; a sum of 6 becomes t = 7 and 7 * 1431655765 >> 32 = 2.
    const __m128i recip = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(0x100000000ull / static_cast<uint32_t>(n))));
    for (int32_t i = 0; i < count; ++i) {
        Prefetch<Form>(entering + 4 * i);
        __m128i t = _mm_add_epi32(sum, half);
        // _mm_mul_epu32 multiplies only lanes 0 and 2 into 64-bit products: shifted right 32 they
        // leave quotients in lanes 0 and 2, while shifting t first brings lanes 1 and 3 down so
        // their products' high halves land in lanes 1 and 3, which the mask keeps.
        __m128i even = _mm_srli_epi64(_mm_mul_epu32(t, recip), 32);
        __m128i odd = _mm_mul_epu32(_mm_srli_epi64(t, 32), recip);
        __m128i q = _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
        // Quotients of valid sums are at most 255, so the signed then unsigned saturating packs
        // turn them into bytes unchanged.
        __m128i w = _mm_packs_epi32(q, q);
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
        sum = _mm_sub_epi32(_mm_add_epi32(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + 4 * i))),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + 4 * i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(running), sum);
}

#else

template <bool Alpha, int Form>
void ColumnUpdate16(uint16_t* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    // Without SSE2 each form falls back to a portable row; the large output takes the reciprocal
    // model, as the packed form divides.
    Prefetch<Form>(e);
    (Alpha ? BlurColumnUpdateSmallAlpha : BlurColumnUpdateSmall)(s, e, l, c);
}
template <bool Alpha, int Form>
void ColumnUpdate32(uint32_t* s, const uint32_t* e, const uint32_t* l, int32_t c) {
    Prefetch<Form>(e);
    (Alpha ? BlurColumnUpdateLargeAlpha : BlurColumnUpdateLarge)(s, e, l, c);
}
template <int Form>
void OutputSmall(uint32_t* d, uint16_t* r, const uint16_t* e, const uint16_t* l, int32_t n, int32_t c) {
    Prefetch<Form>(e);
    BlurOutputSmall(d, r, e, l, n, c);
}
template <int Form>
void OutputLarge(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    Prefetch<Form>(e);
    BlurOutputLargeMmxModel(d, r, e, l, n, c);
}

#endif

// Table lookups per channel: the scalar rows are the forms.
template <int Form>
void OutputSmallAlpha(uint32_t* d, uint16_t* r, const uint16_t* e, const uint16_t* l, int32_t n, int32_t c) {
    // Alpha outputs stay scalar in every form; the large one uses the reciprocal model like the
    // packed non-alpha row.
    Prefetch<Form>(e);
    BlurOutputSmallAlpha(d, r, e, l, n, c);
}
template <int Form>
void OutputLargeAlpha(uint32_t* d, uint32_t* r, const uint32_t* e, const uint32_t* l, int32_t n, int32_t c) {
    Prefetch<Form>(e);
    BlurOutputLargeAlphaMmxModel(d, r, e, l, n, c);
}

template <int Form>
void Install(RasterRoutineTable& t) {
    // All eight blur entries are set for the one form.
    t.blurColumnUpdateSmall = ColumnUpdate16<false, Form>;
    t.blurColumnUpdateSmallAlpha = ColumnUpdate16<true, Form>;
    t.blurColumnUpdateLarge = ColumnUpdate32<false, Form>;
    t.blurColumnUpdateLargeAlpha = ColumnUpdate32<true, Form>;
    t.blurOutputSmall = OutputSmall<Form>;
    t.blurOutputSmallAlpha = OutputSmallAlpha<Form>;
    t.blurOutputLarge = OutputLarge<Form>;
    t.blurOutputLargeAlpha = OutputLargeAlpha<Form>;
}

}  // namespace

void SelectMmxBlurRows(RasterRoutineTable& t, int form) {
    // Form 1 installs rows without prefetch; any other value installs form 2, and form 3 then
    // swaps only the small-window outputs to the T1-hint rows.
    if (form == 1) {
        Install<1>(t);
    } else {
        Install<2>(t);
        if (form == 3) {
            t.blurOutputSmall = OutputSmall<3>;
            t.blurOutputSmallAlpha = OutputSmallAlpha<3>;
        }
    }
}
