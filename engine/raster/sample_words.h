// What the SSE2 bilinear rows, stretched and affine alike, do with a sample held as
// 16-bit words (one pixel in each half of a register) and the destination under it.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace raster_words {

enum class Kind { Copy, Opacity, Premul, PremulOpacity };

// (d * iw + s * w) >> 8 with iw = 256 - w: within 16 unsigned bits, so the floor is exact.
inline __m128i LerpWords(__m128i d, __m128i s, __m128i w, __m128i iw) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}
// s + d - ((d * sA) >> 8) on all four words of each pixel.
inline __m128i PremulWords(__m128i d, __m128i s) {
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    return _mm_sub_epi16(_mm_add_epi16(s, d), _mm_srli_epi16(_mm_mullo_epi16(d, sa), 8));
}

// The sample as it is, mixed over d by the widened opacity w, or premultiplied over d
// (scaled by w first at an opacity).
template <Kind K>
inline __m128i Combine([[maybe_unused]] __m128i d, __m128i s, [[maybe_unused]] __m128i w,
                       [[maybe_unused]] __m128i iw) {
    if constexpr (K == Kind::Copy) return s;
    if constexpr (K == Kind::Opacity) return LerpWords(d, s, w, iw);
    if constexpr (K == Kind::Premul) return PremulWords(d, s);
    if constexpr (K == Kind::PremulOpacity) return PremulWords(d, _mm_srli_epi16(_mm_mullo_epi16(s, w), 8));
}

}  // namespace raster_words

#endif
