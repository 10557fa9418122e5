/*
 * Row routines on 32-bit pixels (byte 0 lowest, alpha in the top byte) written with SSE2
 * intrinsics, plus scalar loops for the routines done one pixel at a time; SelectCpuColourRows
 * writes them into a RasterRoutineTable by CPU feature bits. Fills go through BlockWalk, which
 * stores single pixels until the row reaches a 64-byte boundary so that the block stores can be
 * aligned. The blend and mix rows widen bytes to 16-bit words with Lo and Hi, multiply, shift by 8
 * and pack back. They then finish the last few pixels with a scalar model or with one pixel in the
 * low lane. No routine keeps state between calls.
 */
#include "engine/raster/colour_rows_packed.h"

#include <algorithm>
#include <cstring>

#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

#include <emmintrin.h>

namespace {

// Byte n of a pixel, with n = 0 the lowest.
inline uint32_t Ch(uint32_t p, int n) { return (p >> (8 * n)) & 255u; }
inline bool Aligned64(const uint32_t* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

// Single pixels until the 64-byte boundary, whole blocks, single pixels again.
template <class Px, class Block>
inline void BlockWalk(uint32_t* row, int32_t count, Px px, Block block) {
    // A row that is not on a 4-byte boundary never reaches a 64-byte one, so single pixels fill
    // all of it. A row at an address ending in 0x30 with count 40 takes 4 single pixels, two
    // blocks of 16, then 4 more.
    int32_t i = 0;
    for (; i < count && !Aligned64(row + i); ++i) px(row + i);
    for (; i + 16 <= count; i += 16) block(row + i);
    for (; i < count; ++i) px(row + i);
}

// Each widens the low or high eight bytes into eight 16-bit words, for arithmetic that needs more
// than a byte.
inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Keeps the low 16 bits of each product, which is exact while the product fits in 16 bits, for
// instance 255 times 256.
inline __m128i MulShr8(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }
// Per-byte floor((x + y) / 2): the rounding-up average less the odd bit.
inline __m128i FloorAverage(__m128i x, __m128i y) {
    // For x = 3 and y = 4 the average rounds up to 4, the odd bit is 1, and the result is 3.
    return _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1)));
}
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool Pf>
void MixWeighted(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    // Each word gets ((x << 8) + (y - x) w) >> 8 with wrapping 16-bit arithmetic and a logical
    // shift, so x = 100, y = 200, w = 128 give (25600 + 12800) >> 8 = 150. The tail goes to
    // MixRowsWeightedMmxModel, which does the same word arithmetic per channel.
    const __m128i vw = _mm_set1_epi16(static_cast<int16_t>(w));
    auto lerp = [&](__m128i x, __m128i y) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(x, 8), _mm_mullo_epi16(_mm_sub_epi16(y, x), vw)), 8);
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The prefetching form asks for the next 64 bytes of both sources.
        if constexpr (Pf) {
            _mm_prefetch(reinterpret_cast<const char*>(a + i) + 64, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(b + i) + 64, _MM_HINT_T0);
        }
        __m128i x = Load(a + i), y = Load(b + i);
        Store(dst + i, _mm_packus_epi16(lerp(Lo(x), Lo(y)), lerp(Hi(x), Hi(y))));
    }
    if (i < count) MixRowsWeightedMmxModel(dst + i, a + i, b + i, count - i, w);
}

template <int Dir>
void Upsample(uint32_t* dst, int32_t count, const uint32_t* src) {
    if (count <= 0) return;
    // Pair k writes source pixel k, then the floor average of pixels k and k + 1 (Dir steps
    // backward in the mirrored form); the last one or two outputs repeat source pixel pairs. Count
    // 6 gives s0, avg(s0,s1), s1, avg(s1,s2), s2, s2, and count 2 gives s0, s0.
    const int32_t pairs = count >= 3 ? (count - 1) / 2 : 0;
    int32_t i = 0;
    // Four pairs per step read source pixels i .. i + 4, all within 0 .. pairs.
    for (; i + 4 <= pairs; i += 4) {
        __m128i s, n;
        if constexpr (Dir > 0) {
            s = Load(src + i);
            n = Load(src + i + 1);
        } else {
            // Backward loads take the four pixels ending at src - i and reverse them with shuffle
            // 0x1B, so lane 0 of s holds src[-i] and lane 0 of n holds src[-i - 1].
            s = _mm_shuffle_epi32(Load(src - i - 3), 0x1B);
            n = _mm_shuffle_epi32(Load(src - i - 4), 0x1B);
        }
        __m128i avg = FloorAverage(s, n);
        // Interleaving the source and average lanes writes four output pairs in order.
        Store(dst + 2 * i, _mm_unpacklo_epi32(s, avg));
        Store(dst + 2 * i + 4, _mm_unpackhi_epi32(s, avg));
    }
    for (; i < pairs; ++i) {
        dst[2 * i] = src[Dir * i];
        dst[2 * i + 1] = AverageBytes(src[Dir * i], src[Dir * (i + 1)]);
    }
    for (int32_t k = 2 * pairs; k < count; ++k) dst[k] = src[Dir * pairs];
}

// c is a premultiplied channel, e its alpha and f the alpha widened to 0..256. A channel above its
// alpha gives the curve's last entry scaled by f plus the excess, capped at 255. Otherwise c is
// scaled by the table entry g for e, clamped to 255 as the curve index, and the curve value is
// scaled back by f.
inline uint32_t CurveChannel(uint32_t c, uint32_t e, uint32_t f, uint32_t g, const uint8_t* t) {
    if (c > e) return std::min<uint32_t>(255, ((t[255] * f) >> 8) + (c - e));
    return (t[std::min<uint32_t>(255, (c * g) >> 8)] * f) >> 8;
}

}  // namespace

void FillRowMmx(uint32_t* row, int32_t count, uint32_t v) {
    const __m128i q = _mm_set1_epi32(static_cast<int>(v));
    BlockWalk(
        row, count, [v](uint32_t* p) { *p = v; },
        [q](uint32_t* p) {
            // Eight 8-byte stores cover the 64-byte block.
            for (int k = 0; k < 16; k += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(p + k), q);
        });
}

void FillRowSse(uint32_t* row, int32_t count, uint32_t v) {
    const __m128i q = _mm_set1_epi32(static_cast<int>(v));
    BlockWalk(
        row, count, [v](uint32_t* p) { *p = v; },
        [q](uint32_t* p) {
            // The stores are aligned because BlockWalk hands over only 64-byte-aligned block
            // pointers.
            for (int k = 0; k < 16; k += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + k), q);
        });
}

void FillRowStreamSse(uint32_t* row, int32_t count, uint32_t v) {
    const __m128i q = _mm_set1_epi32(static_cast<int>(v));
    BlockWalk(
        row, count, [v](uint32_t* p) { *p = v; },
        [q](uint32_t* p) {
            // Non-temporal stores also need 16-byte alignment, which the block pointer has.
            for (int k = 0; k < 16; k += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p + k), q);
        });
    // Streaming stores are weakly ordered: fence them so that a reader
    // synchronised by a plain release store sees the row.
    _mm_sfence();
}

void FillColorKeepAlphaRowMmx(uint32_t* row, int32_t count, uint32_t k) {
    // The low 24 bits take k's colour while each pixel keeps its own top byte; the block form uses
    // aligned loads and stores.
    const uint32_t colour = k & 0x00FFFFFFu;
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour)), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    BlockWalk(
        row, count, [colour](uint32_t* p) { *p = (*p & 0xFF000000u) | colour; },
        [c, alpha](uint32_t* p) {
            for (int n = 0; n < 16; n += 4) {
                auto* q = reinterpret_cast<__m128i*>(p + n);
                _mm_store_si128(q, _mm_or_si128(_mm_and_si128(_mm_load_si128(q), alpha), c));
            }
        });
}

void Rgb24ToArgbRowMmx(uint32_t* dst, const uint8_t* src, int32_t count) {
    int32_t i = 0;
    // Four bytes read per pixel but the last, whose fourth byte may lie past the row.
    for (; i + 1 < count; ++i) {
        uint32_t v;
        // The fourth byte read belongs to the next pixel and is overwritten by the OR with
        // 0xFF000000; the byte order relies on a little-endian host.
        std::memcpy(&v, src + 3 * i, 4);
        dst[i] = v | 0xFF000000u;
    }
    // The last pixel is assembled from its three bytes, so nothing is read past 3 * count.
    if (i < count) dst[i] = 0xFF000000u | uint32_t{src[3 * i + 2]} << 16 | uint32_t{src[3 * i + 1]} << 8 | src[3 * i];
}

void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b) {
    int32_t i = 0;
    // Four pixels per step use FloorAverage, and the rest use AverageBytes.
    for (; i + 4 <= count; i += 4) Store(dst + i, FloorAverage(Load(a + i), Load(b + i)));
    for (; i < count; ++i) dst[i] = AverageBytes(a[i], b[i]);
}

void Upsample2xRowMmx(uint32_t* dst, int32_t count, const uint32_t* src) { Upsample<1>(dst, count, src); }
void Upsample2xMirroredRowMmx(uint32_t* dst, int32_t count, const uint32_t* src) { Upsample<-1>(dst, count, src); }

void MixRowsWeightedMmxModel(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    // The 16-bit word arithmetic: (x << 8) + (y - x) * w, wrapped, shifted logically.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t out = 0;
        for (int n = 0; n < 4; ++n) {
            // The cast to uint16_t reproduces the vector's wrapping words: x = 200, y = 0, w = 255
            // give 51200 - 51000 = 200, which shifts to 0.
            const int32_t x = static_cast<int32_t>(Ch(a[i], n)), y = static_cast<int32_t>(Ch(b[i], n));
            const uint16_t word = static_cast<uint16_t>((x << 8) + (y - x) * w);
            out |= static_cast<uint32_t>(word >> 8) << (8 * n);
        }
        dst[i] = out;
    }
}
void MixRowsWeightedMmx(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    MixWeighted<false>(dst, a, b, count, w);
}
void MixRowsWeightedMmx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    MixWeighted<true>(dst, a, b, count, w);
}

void MixColorRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t o) {
    // Each colour byte becomes (d (255 - o) + c o) >> 8 and alpha comes from d; with o in 0..255
    // the sum stays within 65025, so the words do not wrap. d = 0, c = 255, o = 255 give 254.
    const __m128i t = _mm_set1_epi16(static_cast<int16_t>(o)), inv = _mm_set1_epi16(static_cast<int16_t>(255 - o));
    // The colour's words times t, alpha word 0.
    const __m128i ct = _mm_mullo_epi16(Lo(_mm_set1_epi32(static_cast<int>(k & 0x00FFFFFFu))), t);
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    auto tint = [&](__m128i d) {
        auto half = [&](__m128i dw) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dw, inv), ct), 8); };
        __m128i r = _mm_packus_epi16(half(Lo(d)), half(Hi(d)));
        // packus clips each word to a byte, and the mask puts back d's alpha byte.
        return _mm_or_si128(_mm_and_si128(r, colourMask), _mm_andnot_si128(colourMask, d));
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) Store(row + i, tint(Load(row + i)));
    // Tail pixels go through the same lanes one at a time, in the low 32 bits.
    for (; i < count; ++i) row[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(tint(_mm_cvtsi32_si128(static_cast<int>(row[i])))));
}

void CompositeColorRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t a) {
    const uint32_t ua = static_cast<uint32_t>(std::clamp(a, 0, 255));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i], da = p >> 24;
        // The share w from CompositeShareTable mixes each colour byte as (p (256 - w) + k w) >> 8;
        // k's top byte is never read.
        const uint32_t w = CompositeShareTable[ua][da];
        uint32_t out = uint32_t{CompositeAlphaTable[ua][da]} << 24;
        for (int n = 0; n < 3; ++n) out |= ((Ch(p, n) * (256 - w) + Ch(k, n) * w) >> 8) << (8 * n);
        row[i] = out;
    }
}

void BlendColorPremulRowMmxModel(uint32_t* row, int32_t count, uint32_t k, int32_t a) {
    // a + (a >> 7) leaves 0..127 as they are and moves 128..255 up by one, so 255 becomes 256.
    // Each byte is d - (d a' >> 8) plus its addend, capped at 255: an alpha byte of 100 with a =
    // 255 gives 100 - 100 + 256, capped to 255.
    const uint32_t aw = static_cast<uint32_t>(a + (a >> 7));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        uint32_t out = 0;
        for (int n = 0; n < 4; ++n) {
            const uint32_t d = Ch(p, n), add = n == 3 ? aw : (Ch(k, n) * aw) >> 8;
            out |= std::min<uint32_t>(255, d - ((d * aw) >> 8) + add) << (8 * n);
        }
        row[i] = out;
    }
}

void BlendColorPremulRowMmx(uint32_t* row, int32_t count, uint32_t k, int32_t a) {
    const int16_t aw = static_cast<int16_t>(a + (a >> 7));
    const __m128i va = _mm_set1_epi16(aw);
    // Colour words floor(c * a' / 256), alpha word a'.
    __m128i add = MulShr8(Lo(_mm_set1_epi32(static_cast<int>(k & 0x00FFFFFFu))), va);
    // Words 3 and 7 are the alpha words of the two pixels in a widened half.
    add = _mm_or_si128(add, _mm_set_epi16(aw, 0, 0, 0, aw, 0, 0, 0));
    auto over = [&](__m128i d) {
        auto half = [&](__m128i dw) { return _mm_add_epi16(_mm_sub_epi16(dw, MulShr8(dw, va)), add); };
        // packus saturation clips at 255 as the model's min does; the sum is never negative
        // because d a' >> 8 is at most d.
        return _mm_packus_epi16(half(Lo(d)), half(Hi(d)));
    };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) Store(row + i, over(Load(row + i)));
    for (; i < count; ++i) row[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(over(_mm_cvtsi32_si128(static_cast<int>(row[i])))));
}

void ApplyCurvePremulRowMmx(uint32_t* row, int32_t count, const uint8_t* curves) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        // A zero pixel is left as it is.
        if (p == 0) continue;
        const uint32_t e = p >> 24;
        // Opaque pixels need no unpremultiplying: their channels index the curves directly, byte 0
        // in the first 256 entries, byte 1 in the next 256 and byte 2 in the last 256.
        if (e == 255) {
            row[i] = 0xFF000000u | uint32_t{curves[512 + Ch(p, 2)]} << 16 | uint32_t{curves[256 + Ch(p, 1)]} << 8 |
                     curves[Ch(p, 0)];
            continue;
        }
        // With alpha 0 and a nonzero channel, f = 0 and c > e, so the channel comes out as c
        // unchanged.
        const uint32_t f = e + (e >> 7), g = ReciprocalTable16[e];
        uint32_t out = e << 24;
        for (int n = 0; n < 3; ++n) out |= CurveChannel(Ch(p, n), e, f, g, curves + 256 * n) << (8 * n);
        row[i] = out;
    }
}

void SelectCpuColourRows(RasterRoutineTable& t, uint32_t features) {
    // SSE selects the SSE fills and the streaming fill, which is set only in that case; MMX
    // without SSE takes the MMX fill. Every other entry needs MMX, so SSE without MMX changes only
    // the fills, and both 24-bit conversion entries get the same routine.
    const bool mmx = features & CPU_MMX, mmxExt = features & CPU_MMX_EXT, sse = features & CPU_SSE;
    if (sse) {
        t.fillRow = FillRowSse;
        t.fillRowStream = FillRowStreamSse;
    } else if (mmx) {
        t.fillRow = FillRowMmx;
    }
    if (!mmx) return;
    t.fillColorKeepAlphaRow = FillColorKeepAlphaRowMmx;
    t.rgb24ToArgbRow = Rgb24ToArgbRowMmx;
    t.rgb24ToArgbRowB = Rgb24ToArgbRowMmx;
    t.averageRows = AverageRowsMmx;
    t.upsample2xRow = Upsample2xRowMmx;
    t.upsample2xMirroredRow = Upsample2xMirroredRowMmx;
    t.mixRowsRGB = mmxExt ? MixRowsWeightedMmx2 : MixRowsWeightedMmx;
    t.mixColorRow = MixColorRowMmx;
    t.compositeColorRow = CompositeColorRowMmx;
    t.blendColorPremulRow = BlendColorPremulRowMmx;
    t.applyCurvePremulRow = ApplyCurvePremulRowMmx;
}
