// The smooth (bilinear) kernels of mode 2 into a picture without alpha.
//
// Two forms give the same pixels. The per-pixel form follows the formulas
// directly; it is the model of the row form and draws a picture into itself.
// The row form maps the columns once per call and works a row at a time:
// without source alpha a source row is interpolated across once and then
// shared by every destination row that reads it; with source alpha the
// samples are gathered once per source row and blended four pixels at a time.
#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/image/bg_kernels.h"

namespace gear_bg {

namespace {

// L7: p + 2 * floor((q - p) * g / 256) with g = floor(255 * f / 512); the
// alpha byte comes out 0.
inline uint32_t Lerp7(uint32_t p, uint32_t q, uint32_t f) {
    const int32_t g = int32_t(255 * f / 512);
    auto c = [&](int sh) {
        int32_t a = int32_t(Ch(p, sh)), b = int32_t(Ch(q, sh));
        return uint32_t(std::clamp(a + 2 * ((b - a) * g >> 8), 0, 255));
    };
    return Pack(0, c(16), c(8), c(0));
}

enum class Kind { Plain, Opacity, AlphaOpacity, Alpha };

// The blend of one source sample with the destination pixel before the
// samples of an alpha source are combined.
template <Kind K>
inline uint32_t PreBlend(uint32_t dp, uint32_t s, uint32_t op) {
    if constexpr (K == Kind::AlphaOpacity)
        return Mix(dp, s, T1(Alpha(s), op));
    else
        return Lerp2Pixel(dp, s, Alpha(s));
}

template <Kind K>
void SmoothPixels(const SurfaceBase& dst, const SurfaceBase& src, const GearBltGeometry& g, uint32_t op) {
    const int32_t sw = src.size.cx, sh = src.size.cy;
    const int32_t width = g.dst.right - g.dst.left;
    // How many pixels of a row may read the next column.
    int64_t firstPart = width;
    if (g.xRemainder != 0) {
        const int64_t den = (int64_t(g.xStep) << 16) + g.xRemainder;
        const int64_t num = (int64_t(sw) - 2 - g.src.left) * 65536 - g.xError;
        firstPart = std::clamp<int64_t>(num / den, 0, width);
    }
    // Indices are kept inside the source whatever rectangle was given.
    auto col = [sw](int64_t c) { return int32_t(std::clamp<int64_t>(c, 0, sw - 1)); };
    auto rowAt = [&](int64_t r) { return src.Row(int32_t(std::clamp<int64_t>(r, 0, sh - 1))); };

    int64_t row = g.src.top;
    int64_t used = row;
    int32_t yErr = g.yError;
    for (int32_t y = g.dst.top; y < g.dst.bottom; ++y) {
        yErr += g.yRemainder;
        if (yErr >= 0) ++row, yErr -= 0x10000;
        int64_t upRow = used, loRow = used;
        if (row < sh - 1) {
            upRow = row;
            loRow = row + 1;
            used = row;
        }
        const uint32_t* up = rowAt(upRow);
        const uint32_t* lo = rowAt(loRow);
        const uint32_t fy = uint32_t(yErr >> 8) & 255u;
        uint32_t* d = dst.Row(y) + g.dst.left;
        int64_t c = g.src.left;
        int32_t xErr = g.xError;
        for (int32_t i = 0; i < width; ++i) {
            xErr += g.xRemainder;
            if (xErr >= 0) ++c, xErr -= 0x10000;
            const uint32_t fx = uint32_t(xErr >> 8) & 255u;
            const int32_t c0 = col(c);
            const int32_t c1 = i < firstPart ? col(c + 1) : c0;
            uint32_t tl = up[c0], tr = up[c1], bl = lo[c0], br = lo[c1];
            if constexpr (K == Kind::Plain || K == Kind::Opacity) {
                const uint32_t v = Lerp2Pixel(Lerp2Pixel(tl, tr, fx), Lerp2Pixel(bl, br, fx), fy);
                d[i] = K == Kind::Plain ? v : Lerp2Pixel(d[i], v, op);
            } else {
                const uint32_t dp = d[i];
                tl = PreBlend<K>(dp, tl, op), tr = PreBlend<K>(dp, tr, op);
                bl = PreBlend<K>(dp, bl, op), br = PreBlend<K>(dp, br, op);
                d[i] = Lerp7(Lerp7(tl, tr, fx), Lerp7(bl, br, fx), fy);
            }
            c += g.xStep;
        }
        row += g.yStep;
    }
}

// ---- the row form ----

// What every destination row of a call shares: per column the two source
// columns read and the fraction between them, and per destination row the
// two source rows and theirs, all stepped exactly as the per-pixel form.
struct SmoothMap {
    std::vector<int32_t> c0, c1;
    std::vector<uint32_t> fx;
    struct Row {
        int32_t up, lo;
        uint32_t fy;
    };
    std::vector<Row> rows;

    SmoothMap(const SurfaceBase& src, const GearBltGeometry& g) {
        const int32_t sw = src.size.cx, sh = src.size.cy;
        const int32_t width = g.dst.right - g.dst.left;
        int64_t firstPart = width;
        if (g.xRemainder != 0) {
            const int64_t den = (int64_t(g.xStep) << 16) + g.xRemainder;
            const int64_t num = (int64_t(sw) - 2 - g.src.left) * 65536 - g.xError;
            firstPart = std::clamp<int64_t>(num / den, 0, width);
        }
        auto col = [sw](int64_t c) { return int32_t(std::clamp<int64_t>(c, 0, sw - 1)); };
        c0.resize(size_t(width));
        c1.resize(size_t(width));
        fx.resize(size_t(width));
        int64_t c = g.src.left;
        int32_t xErr = g.xError;
        for (int32_t i = 0; i < width; ++i) {
            xErr += g.xRemainder;
            if (xErr >= 0) ++c, xErr -= 0x10000;
            fx[size_t(i)] = uint32_t(xErr >> 8) & 255u;
            c0[size_t(i)] = col(c);
            c1[size_t(i)] = i < firstPart ? col(c + 1) : c0[size_t(i)];
            c += g.xStep;
        }
        auto clampRow = [sh](int64_t r) { return int32_t(std::clamp<int64_t>(r, 0, sh - 1)); };
        int64_t row = g.src.top;
        int64_t used = row;
        int32_t yErr = g.yError;
        for (int32_t y = g.dst.top; y < g.dst.bottom; ++y) {
            yErr += g.yRemainder;
            if (yErr >= 0) ++row, yErr -= 0x10000;
            int64_t upRow = used, loRow = used;
            if (row < sh - 1) {
                upRow = row;
                loRow = row + 1;
                used = row;
            }
            rows.push_back({clampRow(upRow), clampRow(loRow), uint32_t(yErr >> 8) & 255u});
            row += g.yStep;
        }
    }
};

// A source row prepared once for every destination row that reads it: two
// rows of values per source row, kept for the last two rows asked for.
struct RowCache {
    struct Slot {
        int32_t key = -1;
        std::vector<uint32_t> a, b;
    };
    Slot slots[2];

    template <class Fill>
    const Slot& Get(int32_t key, int32_t keep, Fill fill) {
        for (Slot& s : slots)
            if (s.key == key) return s;
        Slot& s = slots[0].key == keep ? slots[1] : slots[0];
        s.key = key;
        fill(s);
        return s;
    }
};

#if defined(__SSE2__)

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// p + 2 * floor((q - p) * f / 512) per word, f7 = f << 7 with f < 256.
inline __m128i Lerp9(__m128i p, __m128i q, __m128i f7) {
    const __m128i m = _mm_mulhi_epi16(_mm_sub_epi16(q, p), f7);
    return _mm_add_epi16(p, _mm_add_epi16(m, m));
}
// p + 2 * floor((q - p) * g / 256) per word, g8 = g << 8 with g < 128.
inline __m128i Lerp8(__m128i p, __m128i q, __m128i g8) { return Lerp9(p, q, g8); }

// Both interpolations of bytes land in [-1, max(p, q)]: only the floor at 0 needs
// restoring before the next one.
inline __m128i ClampByte(__m128i v) { return _mm_max_epi16(v, _mm_setzero_si128()); }

// The alpha word of each of the two pixels in a half, in all four words.
inline __m128i AlphaWords(__m128i w) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xFF), 0xFF); }

// floor(v / 255) per word for v up to 255 * 255.
inline __m128i Div255(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// Per-pixel factors f (one per 32-bit lane) as words f << shift, spread over
// the four words of the low and the high pixel pair.
inline void SpreadFactors(const uint32_t* f, int shift, __m128i* lo, __m128i* hi) {
    const __m128i v = _mm_slli_epi32(Load(f), shift);
    const __m128i w = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    *lo = _mm_unpacklo_epi32(w, w);
    *hi = _mm_unpackhi_epi32(w, w);
}

inline __m128i Gather(const uint32_t* s, const int32_t* c) {
    return _mm_set_epi32(int32_t(s[c[3]]), int32_t(s[c[2]]), int32_t(s[c[1]]), int32_t(s[c[0]]));
}

#endif

// out[i] = L(s[c0[i]], s[c1[i]], fx[i]) on all four bytes.
void AcrossRow(const uint32_t* s, const SmoothMap& m, uint32_t* out) {
    const int32_t n = int32_t(m.c0.size());
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    for (; VectorLevel() >= 1 && i + 4 <= n; i += 4) {
        const __m128i p = Gather(s, &m.c0[size_t(i)]), q = Gather(s, &m.c1[size_t(i)]);
        __m128i flo, fhi;
        SpreadFactors(&m.fx[size_t(i)], 7, &flo, &fhi);
        const __m128i lo = Lerp9(_mm_unpacklo_epi8(p, z), _mm_unpacklo_epi8(q, z), flo);
        const __m128i hi = Lerp9(_mm_unpackhi_epi8(p, z), _mm_unpackhi_epi8(q, z), fhi);
        Store(out + i, _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = Lerp2Pixel(s[m.c0[size_t(i)]], s[m.c1[size_t(i)]], m.fx[size_t(i)]);
}

// d = L(a, b, fy), or with opacity d = L(d, L(a, b, fy), op).
template <Kind K>
void DownRow(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t fy, uint32_t op) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128i f7 = _mm_set1_epi16(int16_t(fy << 7)), o7 = _mm_set1_epi16(int16_t(op << 7));
    for (; VectorLevel() >= 1 && i + 4 <= n; i += 4) {
        const __m128i av = Load(a + i), bv = Load(b + i);
        __m128i v = _mm_packus_epi16(Lerp9(_mm_unpacklo_epi8(av, z), _mm_unpacklo_epi8(bv, z), f7),
                                     Lerp9(_mm_unpackhi_epi8(av, z), _mm_unpackhi_epi8(bv, z), f7));
        if constexpr (K == Kind::Opacity) {
            const __m128i dv = Load(d + i);
            v = _mm_packus_epi16(Lerp9(_mm_unpacklo_epi8(dv, z), _mm_unpacklo_epi8(v, z), o7),
                                 Lerp9(_mm_unpackhi_epi8(dv, z), _mm_unpackhi_epi8(v, z), o7));
        }
        Store(d + i, v);
    }
#endif
    for (; i < n; ++i) {
        const uint32_t v = Lerp2Pixel(a[i], b[i], fy);
        d[i] = K == Kind::Plain ? v : Lerp2Pixel(d[i], v, op);
    }
}

#if defined(__SSE2__)
// The blend of a half (two pixels as words) of samples s over the destination d.
template <Kind K>
inline __m128i PreBlendWords(__m128i d, __m128i s, __m128i op) {
    const __m128i a = AlphaWords(s);
    if constexpr (K == Kind::AlphaOpacity) {
        const __m128i k = Div255(_mm_mullo_epi16(a, op));
        return _mm_add_epi16(Div255(_mm_mullo_epi16(s, k)),
                             Div255(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), k))));
    } else {
        return ClampByte(Lerp9(d, s, _mm_slli_epi16(a, 7)));
    }
}

template <Kind K>
inline __m128i AlphaHalf(__m128i d, __m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i gx, __m128i gy,
                         __m128i op) {
    tl = PreBlendWords<K>(d, tl, op), tr = PreBlendWords<K>(d, tr, op);
    bl = PreBlendWords<K>(d, bl, op), br = PreBlendWords<K>(d, br, op);
    const __m128i top = ClampByte(Lerp8(tl, tr, gx)), bottom = ClampByte(Lerp8(bl, br, gx));
    return ClampByte(Lerp8(top, bottom, gy));
}
#endif

#if GEAR_ROWS_AVX2
// The same words eight pixels at a time; the 128-bit halves of each register
// unpack and pack on their own, so the pixel order comes back as it went in.
#define GEAR_AVX2 __attribute__((target("avx2"), always_inline)) inline
namespace avx2 {
GEAR_AVX2 __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
GEAR_AVX2 __m256i Lerp(__m256i p, __m256i q, __m256i f) {
    const __m256i m = _mm256_mulhi_epi16(_mm256_sub_epi16(q, p), f);
    return _mm256_add_epi16(p, _mm256_add_epi16(m, m));
}
GEAR_AVX2 __m256i Floor0(__m256i v) { return _mm256_max_epi16(v, _mm256_setzero_si256()); }
GEAR_AVX2 __m256i Div255(__m256i v) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8)),
                             8);
}
template <Kind K>
GEAR_AVX2 __m256i PreBlend(__m256i d, __m256i s, __m256i op) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (K == Kind::AlphaOpacity) {
        const __m256i k = Div255(_mm256_mullo_epi16(a, op));
        return _mm256_add_epi16(Div255(_mm256_mullo_epi16(s, k)),
                                Div255(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), k))));
    } else {
        return Floor0(Lerp(d, s, _mm256_slli_epi16(a, 7)));
    }
}
template <Kind K>
GEAR_AVX2 __m256i Half(__m256i d, __m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i gx, __m256i gy,
                       __m256i op) {
    tl = PreBlend<K>(d, tl, op), tr = PreBlend<K>(d, tr, op);
    bl = PreBlend<K>(d, bl, op), br = PreBlend<K>(d, br, op);
    const __m256i top = Floor0(Lerp(tl, tr, gx)), bottom = Floor0(Lerp(bl, br, gx));
    return Floor0(Lerp(top, bottom, gy));
}
}  // namespace avx2

template <Kind K>
__attribute__((target("avx2"))) int32_t AlphaRowAvx2(uint32_t* d, const uint32_t* t0, const uint32_t* t1,
                                                      const uint32_t* b0, const uint32_t* b1, const uint32_t* gx,
                                                      int32_t n, uint32_t fy, uint32_t op) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i gy = _mm256_set1_epi16(int16_t((255 * fy / 512) << 8)), o = _mm256_set1_epi16(int16_t(op));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i dv = avx2::Load(d + i), tl = avx2::Load(t0 + i), tr = avx2::Load(t1 + i);
        const __m256i bl = avx2::Load(b0 + i), br = avx2::Load(b1 + i);
        const __m256i g = _mm256_slli_epi32(avx2::Load(gx + i), 8);
        const __m256i w = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
        const __m256i glo = _mm256_unpacklo_epi32(w, w), ghi = _mm256_unpackhi_epi32(w, w);
        const __m256i rl = avx2::Half<K>(_mm256_unpacklo_epi8(dv, z), _mm256_unpacklo_epi8(tl, z),
                                         _mm256_unpacklo_epi8(tr, z), _mm256_unpacklo_epi8(bl, z),
                                         _mm256_unpacklo_epi8(br, z), glo, gy, o);
        const __m256i rh = avx2::Half<K>(_mm256_unpackhi_epi8(dv, z), _mm256_unpackhi_epi8(tl, z),
                                         _mm256_unpackhi_epi8(tr, z), _mm256_unpackhi_epi8(bl, z),
                                         _mm256_unpackhi_epi8(br, z), ghi, gy, o);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_and_si256(_mm256_packus_epi16(rl, rh), _mm256_set1_epi32(0x00FFFFFF)));
    }
    return i;
}
#undef GEAR_AVX2
#endif

// The kernels with source alpha over one destination row; t0/t1 and b0/b1
// hold the samples of the upper and lower row, gx the per-column factor g.
template <Kind K>
void AlphaRow(uint32_t* d, const uint32_t* t0, const uint32_t* t1, const uint32_t* b0, const uint32_t* b1,
              const uint32_t* fx, const uint32_t* gx, int32_t n, uint32_t fy, uint32_t op) {
    int32_t i = 0;
#if GEAR_ROWS_AVX2
    if (VectorLevel() >= 2) i = AlphaRowAvx2<K>(d, t0, t1, b0, b1, gx, n, fy, op);
#endif
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128i gy = _mm_set1_epi16(int16_t((255 * fy / 512) << 8)), o = _mm_set1_epi16(int16_t(op));
    for (; VectorLevel() >= 1 && i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i), tl = Load(t0 + i), tr = Load(t1 + i), bl = Load(b0 + i), br = Load(b1 + i);
        __m128i glo, ghi;
        SpreadFactors(gx + i, 8, &glo, &ghi);
        auto lo = [z](__m128i v) { return _mm_unpacklo_epi8(v, z); };
        auto hi = [z](__m128i v) { return _mm_unpackhi_epi8(v, z); };
        const __m128i rl = AlphaHalf<K>(lo(dv), lo(tl), lo(tr), lo(bl), lo(br), glo, gy, o);
        const __m128i rh = AlphaHalf<K>(hi(dv), hi(tl), hi(tr), hi(bl), hi(br), ghi, gy, o);
        Store(d + i, _mm_and_si128(_mm_packus_epi16(rl, rh), _mm_set1_epi32(0x00FFFFFF)));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t dp = d[i];
        d[i] = Lerp7(Lerp7(PreBlend<K>(dp, t0[i], op), PreBlend<K>(dp, t1[i], op), fx[i]),
                     Lerp7(PreBlend<K>(dp, b0[i], op), PreBlend<K>(dp, b1[i], op), fx[i]), fy);
    }
}

template <Kind K>
void SmoothRows(const SurfaceBase& dst, const SurfaceBase& src, const GearBltGeometry& g, uint32_t op) {
    const SmoothMap m(src, g);
    const int32_t n = int32_t(m.c0.size());
    if (n <= 0) return;
    RowCache cache;
    if constexpr (K == Kind::Plain || K == Kind::Opacity) {
        auto across = [&](int32_t r) {
            return [&, r](RowCache::Slot& s) {
                s.a.resize(size_t(n));
                AcrossRow(src.Row(r), m, s.a.data());
            };
        };
        for (size_t j = 0; j < m.rows.size(); ++j) {
            const SmoothMap::Row& r = m.rows[j];
            const RowCache::Slot& up = cache.Get(r.up, r.lo, across(r.up));
            const RowCache::Slot& lo = cache.Get(r.lo, r.up, across(r.lo));
            DownRow<K>(dst.Row(g.dst.top + int32_t(j)) + g.dst.left, up.a.data(), lo.a.data(), n, r.fy, op);
        }
    } else {
        std::vector<uint32_t> gx(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) gx[size_t(i)] = 255 * m.fx[size_t(i)] / 512;
        auto gather = [&](int32_t r) {
            return [&, r](RowCache::Slot& s) {
                const uint32_t* row = src.Row(r);
                s.a.resize(size_t(n));
                s.b.resize(size_t(n));
                for (int32_t i = 0; i < n; ++i) {
                    s.a[size_t(i)] = row[m.c0[size_t(i)]];
                    s.b[size_t(i)] = row[m.c1[size_t(i)]];
                }
            };
        };
        for (size_t j = 0; j < m.rows.size(); ++j) {
            const SmoothMap::Row& r = m.rows[j];
            const RowCache::Slot& up = cache.Get(r.up, r.lo, gather(r.up));
            const RowCache::Slot& lo = cache.Get(r.lo, r.up, gather(r.lo));
            AlphaRow<K>(dst.Row(g.dst.top + int32_t(j)) + g.dst.left, up.a.data(), up.b.data(), lo.a.data(),
                        lo.b.data(), m.fx.data(), gx.data(), n, r.fy, op);
        }
    }
}

// Whether the two pictures' pixels share memory.
bool Overlap(const SurfaceBase& a, const SurfaceBase& b) {
    auto span = [](const SurfaceBase& s) {
        const uint32_t* first = s.Row(0);
        const uint32_t* last = s.Row(s.size.cy - 1);
        const uint32_t* lo = std::min(first, last);
        const uint32_t* hi = std::max(first, last) + s.size.cx;
        return std::pair{reinterpret_cast<uintptr_t>(lo), reinterpret_cast<uintptr_t>(hi)};
    };
    const auto [a0, a1] = span(a);
    const auto [b0, b1] = span(b);
    return a0 < b1 && b0 < a1;
}

template <bool PerPixel>
void Smooth(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
            const RECT* clip) {
    Surface<PixelXRGB> dst(dest);
    SurfaceBase src(source);
    if (!dst.bits || !src.bits) return;
    GearBltGeometry g;
    if (!dst.CalcSmoothGeometry(&g, src, x, y, sourceRect, size, clip)) return;
    if (g.unscaled) {
        dest->Blt(source, x, y, opacity, sourceRect, size, clip, GEAR_BLT_NORMAL);
        return;
    }
    const uint32_t op = uint32_t(opacity) & 255u;
    // Rows prepared ahead would miss what the call itself writes into its source.
    if (PerPixel || Overlap(dst, src)) {
        if (!source->HasAlpha())
            op == 255 ? SmoothPixels<Kind::Plain>(dst, src, g, op) : SmoothPixels<Kind::Opacity>(dst, src, g, op);
        else
            op == 255 ? SmoothPixels<Kind::Alpha>(dst, src, g, op) : SmoothPixels<Kind::AlphaOpacity>(dst, src, g, op);
        return;
    }
    if (!source->HasAlpha())
        op == 255 ? SmoothRows<Kind::Plain>(dst, src, g, op) : SmoothRows<Kind::Opacity>(dst, src, g, op);
    else
        op == 255 ? SmoothRows<Kind::Alpha>(dst, src, g, op) : SmoothRows<Kind::AlphaOpacity>(dst, src, g, op);
}

}  // namespace

void SmoothBlt(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
               const RECT* clip) {
    Smooth<false>(dest, source, x, y, opacity, sourceRect, size, clip);
}

void SmoothBltPixels(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
                     const RECT* clip) {
    Smooth<true>(dest, source, x, y, opacity, sourceRect, size, clip);
}

}  // namespace gear_bg
