// Stretch rows: the portable ones and the MMX forms (scalar models, with
// SSE2 versions of the bilinear forms).
#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace raster_px;

namespace {

inline uint32_t Copy(uint32_t, uint32_t s) { return s; }
inline uint32_t Opaque(uint32_t, uint32_t s) { return Type1Plain(s); }
inline uint32_t PremulOpacity(uint32_t d, uint32_t s, uint32_t o) { return BlendPixelPremulOpacity(d, s, static_cast<int32_t>(o)); }

template <uint32_t (*Px)(uint32_t, uint32_t)>
void Nearest(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step) {
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], src[x >> 16]);
}
template <uint32_t (*Px)(uint32_t, uint32_t, uint32_t)>
void NearestOpacity(uint32_t* dst, int32_t count, const uint32_t* src, int32_t x, int32_t step, int32_t op) {
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], src[x >> 16], static_cast<uint32_t>(op));
}

inline uint32_t Sample(const uint32_t* up, const uint32_t* lo, int32_t x, uint32_t fyw) {
    int32_t xi = x >> 16;
    uint32_t fx = static_cast<uint32_t>(x >> 8) & 255u;
    return MixArgb(MixArgb(up[xi], up[xi + 1], fx), MixArgb(lo[xi], lo[xi + 1], fx), fyw);
}
inline uint32_t Widen(int32_t v) { return static_cast<uint32_t>(v + (v >> 7)); }

template <uint32_t (*Px)(uint32_t, uint32_t)>
void Bilinear(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy, int32_t x,
              int32_t step) {
    const uint32_t fyw = Widen(fy);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = Px(dst[i], Sample(up, lo, x, fyw));
}

// The portable opacity row raises the opacity by one above 7.
void BilinearType0Opacity(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                          int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy), w = static_cast<uint32_t>(op > 7 ? op + 1 : op);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = MixArgb(dst[i], Sample(up, lo, x, fyw), w);
}
void BilinearType11Opacity(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                           int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = BlendPixelPremulOpacity(dst[i], Sample(up, lo, x, fyw), op);
}

// MMX-form pixel arithmetic: all four channels, premultiplied over as
// sat(s + d - floor(d * sA / 256)).
inline uint32_t PremulMmx(uint32_t d, uint32_t s) {
    uint32_t sa = A(s), out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t dc = Ch(d, sh);
        out |= Sat(Ch(s, sh) + dc - ((dc * sa) >> 8)) << sh;
    }
    return out;
}
inline uint32_t LerpOpacity(uint32_t d, uint32_t s, uint32_t o) { return MixArgb(d, s, o); }
inline uint32_t LerpAlpha(uint32_t d, uint32_t s) { return MixArgb(d, s, A(s)); }

}  // namespace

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
    Nearest<PremulMmx>(dst, count, src, x, step);
}

void BilinearType0PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy,
                                int32_t x, int32_t step) {
    Bilinear<Copy>(dst, count, up, lo, fy, x, step);
}
void BilinearType0OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                  int32_t fy, int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy), w = Widen(op);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = MixArgb(dst[i], Sample(up, lo, x, fyw), w);
}
void BilinearType11PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                 int32_t fy, int32_t x, int32_t step) {
    Bilinear<PremulMmx>(dst, count, up, lo, fy, x, step);
}
void BilinearType11OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo,
                                   int32_t fy, int32_t x, int32_t step, int32_t op) {
    const uint32_t fyw = Widen(fy), w = Widen(op);
    for (int32_t i = 0; i < count; ++i, x += step) dst[i] = PremulMmx(dst[i], ScaleArgb(Sample(up, lo, x, fyw), w));
}

#if defined(__SSE2__)
namespace {

// Bilinear samples of one pixel as four 16-bit words in the low half.
inline __m128i SampleWords(const uint32_t* up, const uint32_t* lo, int32_t x, __m128i fyw, __m128i ifyw) {
    const __m128i zero = _mm_setzero_si128();
    int32_t xi = x >> 16;
    int16_t fx = static_cast<int16_t>((x >> 8) & 255);
    __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(up + xi));
    __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo + xi));
    __m128i ul = _mm_unpacklo_epi32(u, l);  // up[xi], lo[xi], up[xi+1], lo[xi+1]
    __m128i left = _mm_unpacklo_epi8(ul, zero), right = _mm_unpackhi_epi8(ul, zero);
    // (a * (256 - w) + b * w) >> 8 stays within 16 unsigned bits: exact floor.
    __m128i tb = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<int16_t>(256 - fx))),
                      _mm_mullo_epi16(right, _mm_set1_epi16(fx))),
        8);
    __m128i bottom = _mm_unpackhi_epi64(tb, tb);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tb, ifyw), _mm_mullo_epi16(bottom, fyw)), 8);
}

// Bilinear samples of two pixels, as eight 16-bit words.
inline __m128i SampleWords2(const uint32_t* up, const uint32_t* lo, int32_t xa, int32_t xb, __m128i fyw,
                            __m128i ifyw) {
    const __m128i zero = _mm_setzero_si128();
    const int32_t ia = xa >> 16, ib = xb >> 16;
    __m128i u = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up + ia)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(up + ib)));
    __m128i l = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo + ia)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo + ib)));
    // u: up[ia], up[ib], up[ia+1], up[ib+1]
    const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>((xa >> 8) & 255)),
                                         _mm_set1_epi16(static_cast<int16_t>((xb >> 8) & 255)));
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
    __m128i top = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(u, zero), iw), _mm_mullo_epi16(_mm_unpackhi_epi8(u, zero), w)), 8);
    __m128i bottom = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(l, zero), iw), _mm_mullo_epi16(_mm_unpackhi_epi8(l, zero), w)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, ifyw), _mm_mullo_epi16(bottom, fyw)), 8);
}

inline __m128i LerpWords(__m128i d, __m128i s, __m128i w, __m128i iw) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}
inline __m128i PremulWords(__m128i d, __m128i s) {
    __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    return _mm_sub_epi16(_mm_add_epi16(s, d), _mm_srli_epi16(_mm_mullo_epi16(d, sa), 8));
}

enum class Kind { Copy, Opacity, Premul, PremulOpacity };

template <Kind K>
void BilinearSimd(uint32_t* dst, int32_t count, const uint32_t* up, const uint32_t* lo, int32_t fy, int32_t x,
                  int32_t step, int32_t op) {
    const __m128i zero = _mm_setzero_si128();
    const int16_t fw = static_cast<int16_t>(fy + (fy >> 7));
    const __m128i fyw = _mm_set1_epi16(fw), ifyw = _mm_set1_epi16(static_cast<int16_t>(256 - fw));
    const int16_t ow = static_cast<int16_t>(op + (op >> 7));
    const __m128i w = _mm_set1_epi16(ow), iw = _mm_set1_epi16(static_cast<int16_t>(256 - ow));
    int32_t i = 0;
    for (; i < count; i += 2) {
        const bool pair = i + 1 < count;
        __m128i s = pair ? SampleWords2(up, lo, x, x + step, fyw, ifyw) : SampleWords(up, lo, x, fyw, ifyw);
        x += 2 * step;
        __m128i r;
        if constexpr (K == Kind::Copy) {
            r = s;
        } else {
            __m128i d = _mm_unpacklo_epi8(pair ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i))
                                               : _mm_cvtsi32_si128(static_cast<int>(dst[i])),
                                          zero);
            if constexpr (K == Kind::Opacity) r = LerpWords(d, s, w, iw);
            if constexpr (K == Kind::Premul) r = PremulWords(d, s);
            if constexpr (K == Kind::PremulOpacity) r = PremulWords(d, _mm_srli_epi16(_mm_mullo_epi16(s, w), 8));
        }
        __m128i packed = _mm_packus_epi16(r, r);
        if (pair)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), packed);
        else
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    }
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
    t.stretchType0Plain = Nearest<Copy>;
    t.stretchType0Hold = Nearest<Type0Hold>;
    t.stretchType0Opacity = NearestOpacity<Type0Opacity>;
    t.stretchType0Both = NearestOpacity<Type0Both>;
    t.stretchType1Plain = Nearest<Opaque>;
    t.stretchType1Opacity = NearestOpacity<Type1Opacity>;
    t.stretchType2Plain = Nearest<Type2Plain>;
    t.stretchType2Hold = Nearest<Type2Hold>;
    t.stretchType2Opacity = NearestOpacity<Type2Opacity>;
    t.stretchType2Both = NearestOpacity<Type2Both>;
    t.stretchType3Plain = Nearest<Type3Plain>;
    t.stretchType3Opacity = NearestOpacity<Type3Opacity>;
    t.stretchType11Plain = Nearest<Type11Plain>;
    t.stretchType11Hold = Nearest<raster_px::BlendPixelPremulHold>;
    t.stretchType11Opacity = NearestOpacity<PremulOpacity>;
    t.stretchType11Both = NearestOpacity<Type11Both>;
    t.stretchType12Plain = Nearest<raster_px::BlendPixelPremulUnion>;
    t.stretchType12Opacity = NearestOpacity<Type12Opacity>;
    t.stretchType14Plain = Nearest<Type14Plain>;
    t.stretchType14Opacity = NearestOpacity<raster_px::BlendPixelAlphaUnionOpacity>;
    t.stretchType15Opacity = NearestOpacity<Type15Opacity>;
    t.bilinearType0Plain = Bilinear<Copy>;
    t.bilinearType0Opacity = BilinearType0Opacity;
    t.bilinearType11Plain = Bilinear<Type11Plain>;
    t.bilinearType11Opacity = BilinearType11Opacity;
}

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
