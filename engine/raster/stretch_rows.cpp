// Stretch rows: the portable ones and the MMX forms (scalar models, with
// SSE2 versions of the bilinear forms, four pixels a step).
#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/sample_words.h"
#include "engine/raster/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace raster_px;

namespace {

// Pixel i reads src[x >> 16], with x advancing by step, and Px combines that sample with the
// destination pixel.
template <uint32_t (*Px)(uint32_t, uint32_t)>
void Nearest(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step) {
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], src[x >> 16]);
}
// Same walk as Nearest, with the opacity passed to Px as its third argument.
template <uint32_t (*Px)(uint32_t, uint32_t, uint32_t)>
void NearestOpacity(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step, int32_t op) {
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], src[x >> 16], static_cast<uint32_t>(op));
}

// Splits a 16.16 position into the column x >> 16 and an 8-bit horizontal fraction. BilinearSample
// gets both rows' pointers at that column and the widened vertical weight.
inline uint32_t Sample(const uint32_t* up, const uint32_t* lo, int32_t x, uint32_t fyw) {
    const int32_t xi = x >> 16;
    return BilinearSample(up + xi, lo + xi, static_cast<uint32_t>(x >> 8) & 255u, fyw);
}
// Adapts the int32 weights and opacities to raster_px::Widen.
inline uint32_t Widen(int32_t v) { return raster_px::Widen(static_cast<uint32_t>(v)); }

template <uint32_t (*Px)(uint32_t, uint32_t)>
void Bilinear(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy, int32_t x,
              int32_t step) {
    // fy is constant along a row, so the vertical weight is widened once per call.
    const uint32_t fyw = Widen(fy);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], Sample(up, lo, x, fyw));
}

// The portable opacity row raises the opacity by one above 7.
void BilinearType0Opacity(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                          int32_t x, int32_t step, int32_t op) {
    // Example: op 7 stays 7, op 8 becomes 9 and op 255 becomes 256.
    const uint32_t fyw = Widen(fy), w = static_cast<uint32_t>(op > 7 ? op + 1 : op);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = MixArgb(dst[i], Sample(up, lo, x, fyw), w);
}
void BilinearType11Opacity(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                           int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = BlendPixelPremulOpacity(dst[i], Sample(up, lo, x, fyw), op);
}

// Adapters that give MixArgb the signatures NearestOpacity and Nearest take. LerpAlpha weights
// each source pixel by its own alpha.
inline uint32_t LerpOpacity(uint32_t d, uint32_t s, uint32_t o) { return MixArgb(d, s, o); }
inline uint32_t LerpAlpha(uint32_t d, uint32_t s) { return MixArgb(d, s, A(s)); }
}  // namespace

// Unrolled by four: each group derives its four positions from x and step, then x jumps by 4 *
// step. The tail loop handles the last count % 4 pixels one at a time.
void StretchType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, x += 4 * step) {
        dst[i] = src[x >> 16];
        dst[i + 1] = src[(x + step) >> 16];
        dst[i + 2] = src[(x + 2 * step) >> 16];
        dst[i + 3] = src[(x + 3 * step) >> 16];
    }
    for (; i < count; ++i, x += step) dst[i] = src[x >> 16];
}
void StretchType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step, int32_t op) {
    NearestOpacity<LerpOpacity>(dst, count, src, x, step, op);
}
void StretchType2PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step) {
    Nearest<LerpAlpha>(dst, count, src, x, step);
}
void StretchType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step) {
    Nearest<SamplePremulMmx>(dst, count, src, x, step);
}

void BilinearType0PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                                int32_t x, int32_t step) {
    Bilinear<SampleCopy>(dst, count, up, lo, fy, x, step);
}
void BilinearType0OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                  int32_t fy, int32_t x, int32_t step, int32_t op) {
    // The opacity is widened once per row, then the bilinear sample is mixed over the destination
    // by it.
    const uint32_t fyw = Widen(fy), w = Widen(op);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = MixArgb(dst[i], Sample(up, lo, x, fyw), w);
}
void BilinearType11PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                 int32_t fy, int32_t x, int32_t step) {
    Bilinear<SamplePremulMmx>(dst, count, up, lo, fy, x, step);
}
void BilinearType11OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                   int32_t fy, int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy), w = Widen(op);
    // The sample is scaled by the widened opacity before it is composited over the destination.
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = SamplePremulMmx(dst[i], ScaleArgb(Sample(up, lo, x, fyw), w));
}

#if defined(__SSE2__)
namespace {

// lerp(a, b, w) = a + floor((b - a) * w / 256) on 16-bit words, for w below
// 256 given as w << 7: the doubled difference times that stays inside the
// signed product and its high half is exactly the floor.
inline __m128i LerpHigh(__m128i a, __m128i b, __m128i w7) {
    // Example: a 20, b 10, w 128 (w7 16384). diff -10 doubles to -20, times 16384 gives -327680,
    // whose high half is -5, so the result is 15. The product stays within 510 * 32640, inside 32
    // bits. w7 must stay below 32768 to be a positive int16, so the weight must stay below 256.
    const __m128i diff = _mm_sub_epi16(b, a);
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_add_epi16(diff, diff), w7));
}

// row[ia], row[ib], row[ia + 1], row[ib + 1].
inline __m128i Neighbours(const uint32_t* row, intptr_t ia, intptr_t ib) {
    // Each 64-bit load reads two adjacent pixels, so row[index + 1] must be readable. Interleaving
    // by 32 bits puts both left neighbours in the low half and both right neighbours in the high
    // half.
    return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ia)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ib)));
}

// Bilinear samples of two pixels as eight 16-bit words; fx7 holds each pixel's
// horizontal weight in its four words.
inline __m128i SamplePair(__m128i u, __m128i l, __m128i fx7, __m128i fy7) {
    // Widening to words puts the left neighbours in one register and the right ones in the other,
    // so one LerpHigh blends both pixels horizontally. The last step mixes the upper row toward
    // the lower by fy7.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = LerpHigh(_mm_unpacklo_epi8(u, zero), _mm_unpackhi_epi8(u, zero), fx7);
    const __m128i bottom = LerpHigh(_mm_unpacklo_epi8(l, zero), _mm_unpackhi_epi8(l, zero), fx7);
    return LerpHigh(top, bottom, fy7);
}

using raster_words::Combine;
using raster_words::Kind;

template <Kind K>
void BilinearSimd(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy, int32_t x,
                  int32_t step, int32_t op) {
    const __m128i zero = _mm_setzero_si128();
    // fy + (fy >> 7) maps 0..255 onto 0..256: 127 stays 127, 128 becomes 129 and 255 becomes 256.
    int32_t fw = fy + (fy >> 7);
    // The full vertical weight takes the lower row alone: the same as weight 0
    // on the lower row twice, and it keeps every weight below 256.
    if (fw == 256) {
        up = lo;
        fw = 0;
    }
    const __m128i fy7 = _mm_set1_epi16(static_cast<int16_t>(fw << 7));
    // The opacity is widened the same way, so 255 becomes 256 with iw 0. LerpWords then returns s
    // exactly, since s * 256 >> 8 fits in 16 unsigned bits. Copy and Premul pass op 0 and never
    // use w.
    const int16_t ow = static_cast<int16_t>(op + (op >> 7));
    const __m128i w = _mm_set1_epi16(ow), iw = _mm_set1_epi16(static_cast<int16_t>(256 - ow));

    // Positions step in 64 bits so that the one past the row cannot overflow;
    // every sampled one fits 32 bits, as in the scalar rows.
    const int64_t s = step;
    int64_t pos = x;
    auto index = [](int64_t p) { return static_cast<intptr_t>(p >> 16); };
    // Only bits 8..15 of each position are needed, so 32-bit lanes that have wrapped still give
    // the right fraction; p >> 1 moves those bits to 7..14.
    const __m128i fxMask = _mm_set1_epi32(0x7F80);  // ((p >> 8) & 255) << 7, from p >> 1
    // Handles one pixel: both halves of the pair use the same index, and only the low pixel of the
    // packed result is stored.
    auto single = [&](int32_t at) {
        const intptr_t xi = index(pos);
        const __m128i fx7 = _mm_set1_epi16(static_cast<int16_t>(((pos >> 8) & 255) << 7));
        const __m128i sample = SamplePair(Neighbours(up, xi, xi), Neighbours(lo, xi, xi), fx7, fy7);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[at])), zero);
        const __m128i r = Combine<K>(d, sample, w, iw);
        dst[at] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
        pos += s;
    };

    // The lanes carry the low 32 bits of four positions for the fractions, while pos, kept in 64
    // bits, gives the indices.
    __m128i lanes = _mm_setr_epi32(x, static_cast<int32_t>(x + s), static_cast<int32_t>(x + 2 * s),
                                   static_cast<int32_t>(x + 3 * s));
    const __m128i lanesStep = _mm_set1_epi32(static_cast<int32_t>(4 * s));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const intptr_t i0 = index(pos), i1 = index(pos + s), i2 = index(pos + 2 * s), i3 = index(pos + 3 * s);
        pos += 4 * s;
        __m128i f = _mm_and_si128(_mm_srli_epi32(lanes, 1), fxMask);
        lanes = _mm_add_epi32(lanes, lanesStep);
        // Each fraction is at most 0x7F80, so the signed pack never saturates.
        f = _mm_packs_epi32(f, f);
        f = _mm_unpacklo_epi16(f, f);  // f0 f0 f1 f1 f2 f2 f3 f3
        // The unpacks of f give f0 four times followed by f1 four times (likewise f2 and f3), the
        // layout SamplePair expects.
        const __m128i s01 = SamplePair(Neighbours(up, i0, i1), Neighbours(lo, i0, i1), _mm_unpacklo_epi32(f, f), fy7);
        const __m128i s23 = SamplePair(Neighbours(up, i2, i3), Neighbours(lo, i2, i3), _mm_unpackhi_epi32(f, f), fy7);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        // Copy never reads the destination. The other kinds load four destination pixels and widen
        // them to words.
        if constexpr (K == Kind::Copy) {
            _mm_storeu_si128(out, _mm_packus_epi16(s01, s23));
        } else {
            const __m128i d = _mm_loadu_si128(out);
            // packus clamps each word to 0..255 while packing the two pairs back into four pixels.
            _mm_storeu_si128(out, _mm_packus_epi16(Combine<K>(_mm_unpacklo_epi8(d, zero), s01, w, iw),
                                                   Combine<K>(_mm_unpackhi_epi8(d, zero), s23, w, iw)));
        }
    }
    // The last count % 4 pixels go through single, which carries on from pos.
    for (; i < count; ++i) single(i);
}
}  // namespace

void BilinearType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                           int32_t x, int32_t step) {
    BilinearSimd<Kind::Copy>(dst, count, up, lo, fy, x, step, 0);
}
void BilinearType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                             int32_t x, int32_t step, int32_t op) {
    BilinearSimd<Kind::Opacity>(dst, count, up, lo, fy, x, step, op);
}
void BilinearType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                            int32_t x, int32_t step) {
    BilinearSimd<Kind::Premul>(dst, count, up, lo, fy, x, step, 0);
}
void BilinearType11OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                              int32_t x, int32_t step, int32_t op) {
    BilinearSimd<Kind::PremulOpacity>(dst, count, up, lo, fy, x, step, op);
}
#else
// Without SSE2, the MMX entry points run the scalar models.
void BilinearType0PlainMmx(uint32_t* d, int32_t c, const uint32_t* u, const uint32_t* l, int32_t fy, int32_t x,
                           int32_t s) {
    BilinearType0PlainMmxModel(d, c, u, l, fy, x, s);
}
void BilinearType0OpacityMmx(uint32_t* d, int32_t c, const uint32_t* u, const uint32_t* l, int32_t fy, int32_t x,
                             int32_t s, int32_t op) {
    BilinearType0OpacityMmxModel(d, c, u, l, fy, x, s, op);
}
void BilinearType11PlainMmx(uint32_t* d, int32_t c, const uint32_t* u, const uint32_t* l, int32_t fy, int32_t x,
                            int32_t s) {
    BilinearType11PlainMmxModel(d, c, u, l, fy, x, s);
}
void BilinearType11OpacityMmx(uint32_t* d, int32_t c, const uint32_t* u, const uint32_t* l, int32_t fy, int32_t x,
                              int32_t s, int32_t op) {
    BilinearType11OpacityMmxModel(d, c, u, l, fy, x, s, op);
}
#endif

void FillPortableStretchRows(RasterRoutineTable& t) {
// RASTER_NEAREST_PIXEL_ROWS expands each plain and opacity row name it lists into a table
// assignment of Nearest or NearestOpacity over that row's pixel function.
#define STRETCH_PLAIN_ROW(name, pixel) t.stretch##name = Nearest<pixel>;
#define STRETCH_OPACITY_ROW(name, pixel) t.stretch##name = NearestOpacity<pixel>;
    RASTER_NEAREST_PIXEL_ROWS(STRETCH_PLAIN_ROW, STRETCH_OPACITY_ROW)
#undef STRETCH_PLAIN_ROW
#undef STRETCH_OPACITY_ROW
    t.bilinearType0Plain = Bilinear<SampleCopy>;
    t.bilinearType0Opacity = BilinearType0Opacity;
    t.bilinearType11Plain = Bilinear<Type11Plain>;
    t.bilinearType11Opacity = BilinearType11Opacity;
}

// Writes only these eight slots. When called after FillPortableStretchRows, every other stretch
// and bilinear slot keeps its portable row.
void SelectMmxStretchRows(RasterRoutineTable& t) {
    t.stretchType0Plain = StretchType0PlainMmx;
    t.stretchType0Opacity = StretchType0OpacityMmx;
    t.stretchType2Plain = StretchType2PlainMmx;
    t.stretchType11Plain = StretchType11PlainMmx;
    t.bilinearType0Plain = BilinearType0PlainMmx;
    t.bilinearType0Opacity = BilinearType0OpacityMmx;
    t.bilinearType11Plain = BilinearType11PlainMmx;
    t.bilinearType11Opacity = BilinearType11OpacityMmx;
}
