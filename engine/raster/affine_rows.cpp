// Affine rows: the portable rows, the MMX forms (scalar models, SSE2 for the
// bilinear ones) and the two colour-key rows.
#include "engine/raster/affine_rows.h"

#include <cstddef>

#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/sample_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace raster_px;

namespace {

// Positions advance with wrap-around, as 32-bit registers do.
inline int32_t Step(int32_t a, int32_t d) {
    // Adding as unsigned avoids signed overflow: 0x7FFF0000 + 0x00020000 gives 0x80010000, a
    // negative position.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d));
}
// pitch is in bytes, so the offset is applied to a byte pointer. The product row × pitch is
// computed in ptrdiff_t.
inline const uint32_t* RowAt(const uint32_t* bits, int32_t pitch, std::ptrdiff_t row) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(bits) + row * pitch);
}
// Takes the whole parts of the 16.16 positions with an arithmetic shift. For example, u =
// 0x00028000 (2.5) reads column 2, and a negative position rounds down, so -0.5 reads column -1.
inline uint32_t Nearest(const uint32_t* bits, int32_t pitch, int32_t u, int32_t v) {
    return RowAt(bits, pitch, v >> 16)[u >> 16];
}

// Px receives the destination pixel and the sampled pixel and returns the new destination pixel.
template <uint32_t (*Px)(uint32_t, uint32_t)>
void NearestRow(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                int32_t pitch) {
    for (int32_t i = 0; i < count; ++i, u = Step(u, du), v = Step(v, dv))
        dst[i] = Px(dst[i], Nearest(bits, pitch, u, v));
}
// op is passed to Px unchanged for each pixel.
template <uint32_t (*Px)(uint32_t, uint32_t, uint32_t)>
void NearestOpacityRow(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                       int32_t dv, int32_t pitch, int32_t op) {
    for (int32_t i = 0; i < count; ++i, u = Step(u, du), v = Step(v, dv))
        dst[i] = Px(dst[i], Nearest(bits, pitch, u, v), static_cast<uint32_t>(op));
}

// The portable sample widens both weights and shifts arithmetically.
inline uint32_t PortableSample(const uint32_t* bits, int32_t pitch, int32_t u, int32_t v) {
    // (u >> 8) & 255 is the top byte of the fraction: u = 0x00018040 reads column 1 with weight
    // 0x80 = 128.
    const uint32_t* top = RowAt(bits, pitch, v >> 16) + (u >> 16);
    // The second row pointer is the pixel directly below top, one pitch further on.
    return BilinearSample(top, RowAt(top, pitch, 1), Widen(static_cast<uint32_t>(u >> 8) & 255u),
                          Widen(static_cast<uint32_t>(v >> 8) & 255u));
}
// The MMX sample keeps the horizontal weight at 0..255 and shifts logically.
inline uint32_t MmxSample(const uint32_t* bits, int32_t pitch, int32_t u, int32_t v) {
    // Logical shifts read a negative position as a large one: u = 0xFFFF0000 is column 65535 here
    // but column -1 in PortableSample. For non-negative positions both samplers pick the same
    // pixel and the same fraction byte.
    const uint32_t* top = RowAt(bits, pitch, static_cast<uint32_t>(v) >> 16) + (static_cast<uint32_t>(u) >> 16);
    // The horizontal weight is the raw fraction byte (0..255), and only the vertical weight goes
    // through Widen.
    return BilinearSample(top, RowAt(top, pitch, 1), (static_cast<uint32_t>(u) & 0xFFFFu) >> 8,
                          Widen((static_cast<uint32_t>(v) & 0xFFFFu) >> 8));
}

using Sampler = uint32_t (*)(const uint32_t*, int32_t, int32_t, int32_t);

// Px is a callable, so the opacity forms can pass a lambda that holds the widened weight.
template <Sampler Sample, typename Px>
void BilinearRow(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                 int32_t pitch, Px px) {
    for (int32_t i = 0; i < count; ++i, u = Step(u, du), v = Step(v, dv)) dst[i] = px(dst[i], Sample(bits, pitch, u, v));
}

// The bilinear rows with either sample: the sample itself or Px over the destination,
// or the sample mixed over it by the widened opacity.
template <Sampler Sample, uint32_t (*Px)(uint32_t, uint32_t)>
void BilinearPixelRow(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                      int32_t dv, int32_t pitch) {
    BilinearRow<Sample>(dst, count, bits, u, v, du, dv, pitch, Px);
}
template <Sampler Sample>
void BilinearMixRow(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                    int32_t pitch, int32_t op) {
    // The opacity is widened once per row rather than once per pixel.
    const uint32_t w = Widen(static_cast<uint32_t>(op));
    BilinearRow<Sample>(dst, count, bits, u, v, du, dv, pitch, [w](uint32_t d, uint32_t s) { return MixArgb(d, s, w); });
}

void AffineBilinearType11Opacity(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                 int32_t du, int32_t dv, int32_t pitch, int32_t op) {
    const int32_t w = static_cast<int32_t>(Widen(static_cast<uint32_t>(op)));
    BilinearRow<PortableSample>(dst, count, bits, u, v, du, dv, pitch,
                                [w](uint32_t d, uint32_t s) { return BlendPixelPremulOpacity(d, s, w); });
}
}  // namespace

void ColorKeyRow(uint32_t* row, int32_t count, uint32_t key) {
    for (int32_t i = 0; i < count; ++i) {
        // Alpha is cleared first, so a matched pixel keeps its colour and ends with alpha 0.
        uint32_t c = row[i] & 0x00FFFFFFu;
        // The key is compared as a whole 32-bit value against a 24-bit colour. A key with a
        // nonzero top byte, such as 0xFF00FF00, matches no pixel, and every pixel becomes opaque.
        row[i] = c == key ? c : c | 0xFF000000u;
    }
}
void ColorKeyRowCmov(uint32_t* row, int32_t count, uint32_t key) {
    // Masking the key drops its top byte, so 0xFF00FF00 matches colour 0x00FF00.
    const uint32_t k = key & 0x00FFFFFFu;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = row[i] & 0x00FFFFFFu;
        // Chooses the alpha without a branch.
        row[i] = c | (c == k ? 0u : 0xFF000000u);
    }
}

// Copies nearest samples in groups of four, then finishes with a tail loop. Positions advance
// exactly as in one plain loop: for example, count 10 gives two groups of four and then two single
// pixels.
void AffineType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                         int32_t dv, int32_t pitch) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int k = 0; k < 4; ++k, u = Step(u, du), v = Step(v, dv)) dst[i + k] = Nearest(bits, pitch, u, v);
    }
    for (; i < count; ++i, u = Step(u, du), v = Step(v, dv)) dst[i] = Nearest(bits, pitch, u, v);
}
void AffineType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du,
                           int32_t dv, int32_t pitch, int32_t op) {
    // Nearest samples are mixed over the destination by MixArgb, with op passed as given.
    NearestOpacityRow<MixArgb>(dst, count, bits, u, v, du, dv, pitch, op);
}

void AffineBilinearType0PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                      int32_t du, int32_t dv, int32_t pitch) {
    // The scalar model of the SSE2 plain row: MmxSample, copied by SampleCopy.
    BilinearPixelRow<MmxSample, SampleCopy>(dst, count, bits, u, v, du, dv, pitch);
}
void AffineBilinearType0OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                        int32_t du, int32_t dv, int32_t pitch, int32_t op) {
    BilinearMixRow<MmxSample>(dst, count, bits, u, v, du, dv, pitch, op);
}
void AffineBilinearType11PlainMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                       int32_t du, int32_t dv, int32_t pitch) {
    // The sample is laid over the destination through SamplePremulMmx.
    BilinearPixelRow<MmxSample, SamplePremulMmx>(dst, count, bits, u, v, du, dv, pitch);
}
void AffineBilinearType11OpacityMmxModel(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                         int32_t du, int32_t dv, int32_t pitch, int32_t op) {
    const uint32_t w = Widen(static_cast<uint32_t>(op));
    // The sample is scaled by the widened opacity first and then laid over the destination as a
    // premultiplied pixel.
    BilinearRow<MmxSample>(dst, count, bits, u, v, du, dv, pitch,
                           [w](uint32_t d, uint32_t s) { return SamplePremulMmx(d, ScaleArgb(s, w)); });
}

#if defined(__SSE2__)
namespace {

using raster_words::Combine;
using raster_words::Kind;


// One pixel's bilinear sample as four 16-bit words in the low half.
inline __m128i SampleWords(const uint32_t* bits, int32_t pitch, int32_t u, int32_t v) {
    const __m128i zero = _mm_setzero_si128();
    // Uses unsigned shifts as MmxSample does, so the SIMD form and its model read the same pixels.
    const uint32_t* top = RowAt(bits, pitch, static_cast<uint32_t>(v) >> 16) + (static_cast<uint32_t>(u) >> 16);
    const uint32_t* bottom = RowAt(top, pitch, 1);
    // fx stays at 0..255 and fy is widened, matching MmxSample's weights.
    const int16_t fx = static_cast<int16_t>((static_cast<uint32_t>(u) & 0xFFFFu) >> 8);
    const int16_t fy = static_cast<int16_t>(Widen((static_cast<uint32_t>(v) & 0xFFFFu) >> 8));
    // words: top[0], bottom[0] | top[1], bottom[1]
    __m128i tb = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    // Each 8-byte load takes a pixel and its right neighbour. Unpacking against zero turns each
    // byte into a word, so left and right each hold one column of the 2×2 block.
    __m128i left = _mm_unpacklo_epi8(tb, zero), right = _mm_unpackhi_epi8(tb, zero);
    // (a * (256 - w) + b * w) >> 8 stays within 16 unsigned bits: exact floor.
    __m128i h = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<int16_t>(256 - fx))),
                                             _mm_mullo_epi16(right, _mm_set1_epi16(fx))),
                               8);
    // The low half of h is the top row blended across and the high half is the bottom row. Copying
    // the high half down lines the bottom row up with the top row, and the vertical blend leaves
    // the pixel in the low four words.
    __m128i lower = _mm_unpackhi_epi64(h, h);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(h, _mm_set1_epi16(static_cast<int16_t>(256 - fy))),
                                        _mm_mullo_epi16(lower, _mm_set1_epi16(fy))),
                          8);
}

template <Kind K>
void BilinearSimd(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v, int32_t du, int32_t dv,
                  int32_t pitch, int32_t op) {
    const __m128i zero = _mm_setzero_si128();
    // op + (op >> 7) maps 0..255 onto 0..256: 127 stays 127, 128 becomes 129 and 255 becomes 256.
    const int16_t ow = static_cast<int16_t>(op + (op >> 7));
    // iw is the complementary weight, so w + iw = 256.
    const __m128i w = _mm_set1_epi16(ow), iw = _mm_set1_epi16(static_cast<int16_t>(256 - ow));
    for (int32_t i = 0; i < count; ++i, u = Step(u, du), v = Step(v, dv)) {
        const __m128i s = SampleWords(bits, pitch, u, v);
        // The Copy kind never reads the destination. The other kinds unpack the destination's four
        // bytes into words, just like the sample.
        __m128i d = s;
        if constexpr (K != Kind::Copy) d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), zero);
        const __m128i r = Combine<K>(d, s, w, iw);
        // packus saturates each word to 0..255, and the pixel is taken from the low 32 bits.
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
    }
}
}  // namespace

void AffineBilinearType0PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                 int32_t du, int32_t dv, int32_t pitch) {
    // The plain forms have no opacity and pass 0.
    BilinearSimd<Kind::Copy>(dst, count, bits, u, v, du, dv, pitch, 0);
}
void AffineBilinearType0OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                   int32_t du, int32_t dv, int32_t pitch, int32_t op) {
    BilinearSimd<Kind::Opacity>(dst, count, bits, u, v, du, dv, pitch, op);
}
void AffineBilinearType11PlainMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                  int32_t du, int32_t dv, int32_t pitch) {
    BilinearSimd<Kind::Premul>(dst, count, bits, u, v, du, dv, pitch, 0);
}
void AffineBilinearType11OpacityMmx(uint32_t* dst, int32_t count, const uint32_t* bits, int32_t u, int32_t v,
                                    int32_t du, int32_t dv, int32_t pitch, int32_t op) {
    BilinearSimd<Kind::PremulOpacity>(dst, count, bits, u, v, du, dv, pitch, op);
}
#else
// Without SSE2, each of these entries runs its scalar model.
void AffineBilinearType0PlainMmx(uint32_t* d, int32_t c, const uint32_t* b, int32_t u, int32_t v, int32_t du,
                                 int32_t dv, int32_t p) {
    AffineBilinearType0PlainMmxModel(d, c, b, u, v, du, dv, p);
}
void AffineBilinearType0OpacityMmx(uint32_t* d, int32_t c, const uint32_t* b, int32_t u, int32_t v, int32_t du,
                                   int32_t dv, int32_t p, int32_t op) {
    AffineBilinearType0OpacityMmxModel(d, c, b, u, v, du, dv, p, op);
}
void AffineBilinearType11PlainMmx(uint32_t* d, int32_t c, const uint32_t* b, int32_t u, int32_t v, int32_t du,
                                  int32_t dv, int32_t p) {
    AffineBilinearType11PlainMmxModel(d, c, b, u, v, du, dv, p);
}
void AffineBilinearType11OpacityMmx(uint32_t* d, int32_t c, const uint32_t* b, int32_t u, int32_t v, int32_t du,
                                    int32_t dv, int32_t p, int32_t op) {
    AffineBilinearType11OpacityMmxModel(d, c, b, u, v, du, dv, p, op);
}
#endif

// Writes every affine entry from the portable forms. RASTER_NEAREST_PIXEL_ROWS expands into one
// assignment per nearest-row pixel operation, using NearestRow for plain entries and
// NearestOpacityRow for opacity entries.
void FillPortableAffineRows(RasterRoutineTable& t) {
#define AFFINE_PLAIN_ROW(name, pixel) t.affine##name = NearestRow<pixel>;
#define AFFINE_OPACITY_ROW(name, pixel) t.affine##name = NearestOpacityRow<pixel>;
    RASTER_NEAREST_PIXEL_ROWS(AFFINE_PLAIN_ROW, AFFINE_OPACITY_ROW)
#undef AFFINE_PLAIN_ROW
#undef AFFINE_OPACITY_ROW
    t.affineBilinearType0Plain = BilinearPixelRow<PortableSample, SampleCopy>;
    t.affineBilinearType0Opacity = BilinearMixRow<PortableSample>;
    t.affineBilinearType11Plain = BilinearPixelRow<PortableSample, Type11Plain>;
    t.affineBilinearType11Opacity = AffineBilinearType11Opacity;
    t.colorKeyRow = ColorKeyRow;
}

// Overwrites only these six entries, so it must run after FillPortableAffineRows; run in the other
// order, the portable bilinear rows would be put back.
void SelectMmxAffineRows(RasterRoutineTable& t) {
    t.affineType0Plain = AffineType0PlainMmx;
    t.affineType0Opacity = AffineType0OpacityMmx;
    t.affineBilinearType0Plain = AffineBilinearType0PlainMmx;
    t.affineBilinearType0Opacity = AffineBilinearType0OpacityMmx;
    t.affineBilinearType11Plain = AffineBilinearType11PlainMmx;
    t.affineBilinearType11Opacity = AffineBilinearType11OpacityMmx;
}

// After this call, keys are compared on their low 24 bits only. It must run after
// FillPortableAffineRows, which also sets colorKeyRow.
void SelectCmovColorKeyRow(RasterRoutineTable& t) { t.colorKeyRow = ColorKeyRowCmov; }
