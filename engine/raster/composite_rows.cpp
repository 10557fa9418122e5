#include "engine/raster/composite_rows.h"

#include <algorithm>

#include "engine/raster/raster_lookup.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GEAR_COMPOSITE_WIDE 1
#endif

namespace {

int g_limit = kWidestCompositeForm;

#if GEAR_COMPOSITE_WIDE
const int* ShareAlphaBase() { return reinterpret_cast<const int*>(CompositeShareAlphaTable); }

// Per byte x + floor((y - x) w / 256) in 16-bit words: (x << 8) + (y - x) w lies in
// 0 .. 65280, so the wrapping word arithmetic holds it exactly.
#define GEAR_AVX2 __attribute__((target("avx2"), always_inline)) inline
GEAR_AVX2 __m256i MixWords(__m256i x, __m256i y, __m256i w) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(x, 8), _mm256_mullo_epi16(_mm256_sub_epi16(y, x), w)), 8);
}

// Colour bytes of d mixed toward s by the weight in the low byte of each pixel's lane.
GEAR_AVX2 __m256i MixColour(__m256i d, __m256i s, __m256i w) {
    // The weight byte into the four words of its pixel: pixels 0 and 1 of each 128-bit
    // half for the low unpack, 2 and 3 for the high.
    const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0, -1, 0,
                                              -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    const __m256i spreadHi = _mm256_add_epi8(spreadLo, _mm256_set1_epi16(8));
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = MixWords(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z), _mm256_shuffle_epi8(w, spreadLo));
    const __m256i hi = MixWords(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z), _mm256_shuffle_epi8(w, spreadHi));
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
}

// Lanes where the pixel and the other one of its pair both pass.
GEAR_AVX2 __m256i BothOfPair(__m256i m) { return _mm256_and_si256(m, _mm256_shuffle_epi32(m, 0xB1)); }

template <bool Plain>
__attribute__((target("avx2"))) int32_t CompositeAvx2(uint32_t* dst, const uint32_t* src, int32_t count, int32_t op) {
    const __m256i ff = _mm256_set1_epi32(255), z = _mm256_setzero_si256(), o = _mm256_set1_epi32(op);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(dst + i);
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i dv = _mm256_loadu_si256(at);
        const __m256i sa = _mm256_srli_epi32(sv, 24), da = _mm256_srli_epi32(dv, 24);
        // Products of two bytes fit the low word of each lane.
        const __m256i a = Plain ? sa : _mm256_srli_epi32(_mm256_mullo_epi16(sa, o), 8);
        const __m256i entry = _mm256_i32gather_epi32(ShareAlphaBase(), _mm256_or_si256(_mm256_slli_epi32(a, 8), da), 2);
        const __m256i colour = MixColour(dv, sv, _mm256_and_si256(entry, ff));
        __m256i r;
        if constexpr (Plain) {
            // 255 - ((255 - dA) (255 - sA) >> 8), and whole pairs copied or left.
            const __m256i rest = _mm256_mullo_epi16(_mm256_sub_epi32(ff, da), _mm256_sub_epi32(ff, sa));
            r = _mm256_or_si256(colour, _mm256_slli_epi32(_mm256_sub_epi32(ff, _mm256_srli_epi32(rest, 8)), 24));
            r = _mm256_blendv_epi8(r, sv, BothOfPair(_mm256_cmpeq_epi32(sa, ff)));
            r = _mm256_blendv_epi8(r, dv, BothOfPair(_mm256_cmpeq_epi32(sa, z)));
        } else {
            r = _mm256_or_si256(colour, _mm256_slli_epi32(_mm256_srli_epi32(entry, 8), 24));
        }
        _mm256_storeu_si256(at, r);
    }
    return i;
}
#undef GEAR_AVX2

// The compiler's own AVX-512 intrinsics leave a register undefined on purpose, which its
// warnings take for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define GEAR_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq"), always_inline)) inline
GEAR_AVX512 __m512i MixWords(__m512i x, __m512i y, __m512i w) {
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_slli_epi16(x, 8), _mm512_mullo_epi16(_mm512_sub_epi16(y, x), w)), 8);
}

GEAR_AVX512 __m512i MixColour(__m512i d, __m512i s, __m512i w) {
    const __m512i spreadLo = _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1));
    const __m512i spreadHi =
        _mm512_broadcast_i32x4(_mm_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1));
    const __m512i z = _mm512_setzero_si512();
    const __m512i lo = MixWords(_mm512_unpacklo_epi8(d, z), _mm512_unpacklo_epi8(s, z), _mm512_shuffle_epi8(w, spreadLo));
    const __m512i hi = MixWords(_mm512_unpackhi_epi8(d, z), _mm512_unpackhi_epi8(s, z), _mm512_shuffle_epi8(w, spreadHi));
    return _mm512_and_si512(_mm512_packus_epi16(lo, hi), _mm512_set1_epi32(0x00FFFFFF));
}

GEAR_AVX512 __mmask16 BothOfPair(__mmask16 m) {
    const unsigned other = ((m >> 1) & 0x5555u) | ((m << 1) & 0xAAAAu);
    return static_cast<__mmask16>(m & other);
}

// float(r) * 255 for eight lanes of r = q / (1 - s + q), in double as the table's builder.
GEAR_AVX512 __m256 ShareHalf(__m256 q, __m256 s) {
    const __m512d qd = _mm512_cvtps_pd(q);
    const __m512d den = _mm512_add_pd(_mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_cvtps_pd(s)), qd);
    return _mm256_mul_ps(_mm512_cvtpd_ps(_mm512_div_pd(qd, den)), _mm256_set1_ps(255.0f));
}

// The table entries (share, and alpha above it) of a and da computed as the tables were
// built, step by step in the same precisions, so they come out the same; the divisions
// run beside the gathers of the other half of the pixels.
GEAR_AVX512 __m512i ShareAlpha(__m512i a, __m512i da) {
    const __m512 k255 = _mm512_set1_ps(255.0f);
    const __m512 s = _mm512_div_ps(_mm512_cvtepi32_ps(a), k255);
    const __m512 q = _mm512_div_ps(s, _mm512_div_ps(_mm512_cvtepi32_ps(da), k255));
    const __m256 lo = ShareHalf(_mm512_castps512_ps256(q), _mm512_castps512_ps256(s));
    const __m256 hi = ShareHalf(_mm512_extractf32x8_ps(q, 1), _mm512_extractf32x8_ps(s, 1));
    const __m512 v = _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
    const __m512i ff = _mm512_set1_epi32(255);
    __m512i share = _mm512_min_epi32(_mm512_cvttps_epi32(v), ff);
    share = _mm512_mask_mov_epi32(share, _mm512_cmpeq_epi32_mask(da, _mm512_setzero_si512()), ff);
    // 255 - (255 - a) (255 - da) / 255, the quotient as a multiply and shift.
    const __m512i rest = _mm512_mullo_epi16(_mm512_sub_epi32(ff, a), _mm512_sub_epi32(ff, da));
    const __m512i quotient = _mm512_srli_epi16(_mm512_mulhi_epu16(rest, _mm512_set1_epi16(int16_t(0x8081))), 7);
    return _mm512_or_si512(share, _mm512_slli_epi32(_mm512_sub_epi32(ff, quotient), 8));
}

template <bool Plain>
GEAR_AVX512 void Blend16(uint32_t* dst, const __m512i sv, const __m512i dv, const __m512i entry) {
    const __m512i ff = _mm512_set1_epi32(255), z = _mm512_setzero_si512();
    const __m512i colour = MixColour(dv, sv, _mm512_and_si512(entry, ff));
    __m512i r;
    if constexpr (Plain) {
        // 255 - ((255 - dA) (255 - sA) >> 8), and whole pairs copied or left.
        const __m512i sa = _mm512_srli_epi32(sv, 24), da = _mm512_srli_epi32(dv, 24);
        const __m512i rest = _mm512_mullo_epi16(_mm512_sub_epi32(ff, da), _mm512_sub_epi32(ff, sa));
        r = _mm512_or_si512(colour, _mm512_slli_epi32(_mm512_sub_epi32(ff, _mm512_srli_epi32(rest, 8)), 24));
        r = _mm512_mask_mov_epi32(r, BothOfPair(_mm512_cmpeq_epi32_mask(sa, ff)), sv);
        r = _mm512_mask_mov_epi32(r, BothOfPair(_mm512_cmpeq_epi32_mask(sa, z)), dv);
    } else {
        r = _mm512_or_si512(colour, _mm512_slli_epi32(_mm512_srli_epi32(entry, 8), 24));
    }
    _mm512_storeu_si512(dst, r);
}

// The table's alpha index: the source alpha, scaled by the opacity (a product of two
// bytes fits the low word of each lane).
template <bool Plain>
GEAR_AVX512 __m512i IndexAlpha(__m512i sv, __m512i o) {
    const __m512i sa = _mm512_srli_epi32(sv, 24);
    return Plain ? sa : _mm512_srli_epi32(_mm512_mullo_epi16(sa, o), 8);
}

template <bool Plain>
__attribute__((target("avx512f,avx512bw,avx512dq"))) int32_t CompositeAvx512(uint32_t* dst, const uint32_t* src,
                                                                              int32_t count, int32_t op) {
    const __m512i o = _mm512_set1_epi32(op);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i s0 = _mm512_loadu_si512(src + i), d0 = _mm512_loadu_si512(dst + i);
        const __m512i s1 = _mm512_loadu_si512(src + i + 16), d1 = _mm512_loadu_si512(dst + i + 16);
        const __m512i da0 = _mm512_srli_epi32(d0, 24), da1 = _mm512_srli_epi32(d1, 24);
        const __m512i index = _mm512_or_si512(_mm512_slli_epi32(IndexAlpha<Plain>(s0, o), 8), da0);
        const __m512i e0 = _mm512_i32gather_epi32(index, ShareAlphaBase(), 2);
        const __m512i e1 = ShareAlpha(IndexAlpha<Plain>(s1, o), da1);
        Blend16<Plain>(dst + i, s0, d0, e0);
        Blend16<Plain>(dst + i + 16, s1, d1, e1);
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i s0 = _mm512_loadu_si512(src + i), d0 = _mm512_loadu_si512(dst + i);
        Blend16<Plain>(dst + i, s0, d0, ShareAlpha(IndexAlpha<Plain>(s0, o), _mm512_srli_epi32(d0, 24)));
    }
    return i;
}
#undef GEAR_AVX512
#pragma GCC diagnostic pop
#endif

}  // namespace

int32_t AlphaCompositeWide(uint32_t* dst, const uint32_t* src, int32_t count) {
#if GEAR_COMPOSITE_WIDE
    switch (CompositeForm()) {
    case 3: return CompositeAvx512<true>(dst, src, count, 0);
    case 2: return CompositeAvx2<true>(dst, src, count, 0);
    default: break;
    }
#endif
    (void)dst, (void)src, (void)count;
    return 0;
}

int32_t AlphaCompositeOpacityWide(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity) {
#if GEAR_COMPOSITE_WIDE
    switch (CompositeForm()) {
    case 3: return CompositeAvx512<false>(dst, src, count, opacity);
    case 2: return CompositeAvx2<false>(dst, src, count, opacity);
    default: break;
    }
#endif
    (void)dst, (void)src, (void)count, (void)opacity;
    return 0;
}

void LimitCompositeForm(int level) { g_limit = std::clamp(level, 1, kWidestCompositeForm); }

int CompositeForm() {
#if GEAR_COMPOSITE_WIDE
    static const int cpu = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") ? 3
                           : __builtin_cpu_supports("avx2")                                        ? 2
                                                                                                   : 1;
#else
    constexpr int cpu = 1;
#endif
    return std::min(cpu, g_limit);
}
