// Internals shared by the picture's blit, fill and quad kernels: the blend
// tables, the cached factor tables, the per-pixel formulas and the surface
// view with its clipping geometry.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/image/bg.h"

namespace gear_bg {

// T1[b][a] = a * b / 255, T2[b][a] = a * (255 - b) / 255, and the weight
// table W[A][x] = 255 * x / A that the straight-over formula divides by.
extern uint8_t g_product[256 * 256];
extern uint8_t g_inverse[256 * 256];
extern uint8_t g_weight[256 * 256];

inline uint32_t T1(uint32_t b, uint32_t a) { return g_product[(b << 8) | a]; }
inline uint32_t T2(uint32_t b, uint32_t a) { return g_inverse[(b << 8) | a]; }

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 255u; }
inline uint32_t Alpha(uint32_t p) { return p >> 24; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Source factor S and destination factor D per alpha value, rebuilt only when
// the factor words change. The row kernels compute the same factors from the
// alpha byte; these tables are kept as their scalar model.
struct FactorTables {
    uint32_t fd;
    uint32_t fs;
    uint32_t s[256];
    uint32_t d[256];
    void Prepare(uint32_t destFactor, uint32_t sourceFactor);
};
FactorTables& AddFactors();
FactorTables& OpacityFactors();

// p + 2 * floor((q - p) * f / 512), clamped to a byte; f up to 256.
inline uint32_t Lerp2(uint32_t p, uint32_t q, uint32_t f) {
    int32_t v = static_cast<int32_t>(p) + 2 * ((static_cast<int32_t>(q) - static_cast<int32_t>(p)) *
                                               static_cast<int32_t>(f) >> 9);
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}
inline uint32_t Lerp2Pixel(uint32_t d, uint32_t s, uint32_t f) {
    return Pack(Lerp2(Alpha(d), Alpha(s), f), Lerp2(Ch(d, 16), Ch(s, 16), f), Lerp2(Ch(d, 8), Ch(s, 8), f),
                Lerp2(Ch(d, 0), Ch(s, 0), f));
}

// The bilinear sample of mode 2 (fx, fy below 256): Lerp2Pixel across, then down.
inline uint32_t SmoothSample(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy) {
#if defined(__SSE2__)
    // Lerp2 in 16-bit lanes: the high half of (q - p) (f << 7) is ((q - p) f) >> 9 for
    // f below 256; the upper and lower rows go through the first step together.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_set1_epi16(0), hi = _mm_set1_epi16(255);
    const __m128i p = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(bl), int(tl)), zero);
    const __m128i q = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(br), int(tr)), zero);
    __m128i d = _mm_mulhi_epi16(_mm_sub_epi16(q, p), _mm_set1_epi16(short(fx << 7)));
    const __m128i across = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(p, _mm_add_epi16(d, d)), lo), hi);
    const __m128i down = _mm_unpackhi_epi64(across, across);
    d = _mm_mulhi_epi16(_mm_sub_epi16(down, across), _mm_set1_epi16(short(fy << 7)));
    const __m128i v = _mm_add_epi16(across, _mm_add_epi16(d, d));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
    return Lerp2Pixel(Lerp2Pixel(tl, tr, fx), Lerp2Pixel(bl, br, fx), fy);
#endif
}

// Straight over with coverage k (destination with alpha).
inline uint32_t Over(uint32_t d, uint32_t s, uint32_t k) {
    uint32_t da = T1(Alpha(d), 255 - k);
    uint32_t a = k + da;
    if (a == 0) return d;
    uint32_t ws = g_weight[(a << 8) | k];
    uint32_t wd = g_weight[(a << 8) | da];
    return Pack(a, T1(ws, Ch(s, 16)) + T1(wd, Ch(d, 16)), T1(ws, Ch(s, 8)) + T1(wd, Ch(d, 8)),
                T1(ws, Ch(s, 0)) + T1(wd, Ch(d, 0)));
}

// Per channel T1[k][s] + T2[k][d]; the alpha byte of d stays.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t k) {
    return (d & 0xFF000000u) | Pack(0, T1(k, Ch(s, 16)) + T2(k, Ch(d, 16)), T1(k, Ch(s, 8)) + T2(k, Ch(d, 8)),
                                    T1(k, Ch(s, 0)) + T2(k, Ch(d, 0)));
}

// Per channel min(255, d + T1[k][s]); the alpha byte of d stays.
inline uint32_t AddScaled(uint32_t d, uint32_t s, uint32_t k) {
    auto c = [&](int sh) { return std::min(255u, Ch(d, sh) + T1(k, Ch(s, sh))); };
    return (d & 0xFF000000u) | Pack(0, c(16), c(8), c(0));
}

// The picture as the kernels see it.
struct SurfaceBase {
    uint32_t* bits = nullptr;
    RECT rect;
    SIZE size;
    int32_t pitch = 0;
    uint32_t* const* lines = nullptr;

    explicit SurfaceBase(IGBg* bg);
    uint32_t* Row(int32_t y) const { return lines[y]; }

    // Nearest geometry of src drawn into this surface. Beyond the plain
    // clipping, the clip is limited to this surface and an unscaled source
    // rectangle to the source surface, so that no kernel leaves either.
    bool CalcBltGeometry(GearBltGeometry* out, const SurfaceBase& src, int x, int y, const RECT* sourceRect,
                         const SIZE* size, const RECT* clip) const;
    // 16.16 geometry of the smooth kernels; unscaled is set when the sizes
    // are equal (the caller then draws as mode 0).
    bool CalcSmoothGeometry(GearBltGeometry* out, const SurfaceBase& src, int x, int y, const RECT* sourceRect,
                            const SIZE* size, const RECT* clip) const;
};

struct PixelARGB {};
struct PixelXRGB {};

template <class Pixel>
struct Surface : SurfaceBase {
    using SurfaceBase::SurfaceBase;
};

// Source columns (or rows) of a scaled nearest geometry, one per destination
// column, -1 where the sample lies outside the source picture.
enum class Stepping { SampleThenStep, StepThenSample };
void MapColumns(const GearBltGeometry& g, Stepping rule, int32_t sourceWidth, int32_t* out);
void MapRows(const GearBltGeometry& g, Stepping rule, int32_t sourceHeight, int32_t* out);

// F4: source with alpha at full opacity over a picture without alpha.
inline uint32_t SourceOver(uint32_t d, uint32_t s) {
    const uint32_t a = Alpha(s);
    if (a == 0) return d;
    if (a == 255) return s & 0x00FFFFFFu;
    const uint32_t ia = 256 - a;
    auto c = [&](int sh) { return ((Ch(s, sh) * a) >> 8) + ((Ch(d, sh) * ia) >> 8); };
    return Pack(0, c(16), c(8), c(0));
}

// hi(s * fs) + hi(d * fd) per channel, byte-saturated; alpha byte 0.
inline uint32_t FactorPixel(uint32_t d, uint32_t s, uint32_t fs, uint32_t fd) {
    auto c = [&](int sh) {
        return std::min(255u, ((Ch(s, sh) * Ch(fs, sh)) >> 8) + ((Ch(d, sh) * Ch(fd, sh)) >> 8));
    };
    return Pack(0, c(16), c(8), c(0));
}

// Row forms of the hot formulas (SSE2), equal pixel for pixel to the scalar
// ones above: F4 SourceOver; F5 FactorPixel with the opacity factors; F6
// FactorPixel with the add factors, with and without source alpha; F2
// Lerp2Pixel by op; and Lerp2Pixel by the source alpha. d and s may not
// overlap.
void RowSourceOver(uint32_t* d, const uint32_t* s, int32_t n);
// Over with coverage T1(op, source alpha) (the source alpha itself at op 255) into a
// picture with alpha.
void RowStraightOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
// Over with coverage op of a source without alpha into a picture with alpha: the row
// above with every source alpha byte taken as 255, since T1(op, 255) is op.
void RowOpaqueOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
void RowOpacityOver(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
void RowAddAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
void RowAdd(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
void RowLerp(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op);
void RowLerpAlpha(uint32_t* d, const uint32_t* s, int32_t n);

inline void RowCopy(uint32_t* d, const uint32_t* s, int32_t n) { std::copy_n(s, n, d); }
// n pixels of v: the cleared area under each frame's changes is such a fill.
void RowFill(uint32_t* d, int32_t n, uint32_t v);

// A per-pixel formula px(d, s) -> new d as a row function.
template <class Px>
auto PixelRows(Px px) {
    return [px](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) d[i] = px(d[i], s[i]);
    };
}

// Draws src into dst over the geometry with row(d, s, n), which blends n
// source pixels into n destination pixels. Scaled rows are first gathered
// into a scratch row; a source row that repeats is gathered once.
template <class Row>
void RunRows(const SurfaceBase& dst, const SurfaceBase& src, const GearBltGeometry& g, Stepping rule, Row row) {
    const int32_t w = g.dst.right - g.dst.left;
    const int32_t h = g.dst.bottom - g.dst.top;
    if (w <= 0 || h <= 0) return;
    if (g.unscaled) {
        for (int32_t j = 0; j < h; ++j)
            row(dst.Row(g.dst.top + j) + g.dst.left, src.Row(g.src.top + j) + g.src.left, w);
        return;
    }
    // Kept per thread, as they only grow: a turning mark is a scaled blit every frame.
    thread_local std::vector<int32_t> cols, rows;
    thread_local std::vector<uint32_t> gathered;
    if (cols.size() < static_cast<size_t>(w)) cols.resize(static_cast<size_t>(w));
    if (rows.size() < static_cast<size_t>(h)) rows.resize(static_cast<size_t>(h));
    MapColumns(g, rule, src.size.cx, cols.data());
    MapRows(g, rule, src.size.cy, rows.data());
    // Columns step forward, so those inside the source are one run.
    int32_t first = 0, last = w;
    while (first < w && cols[first] < 0) ++first;
    while (last > first && cols[last - 1] < 0) --last;
    if (first == last) return;
    if (gathered.size() < static_cast<size_t>(w)) gathered.resize(static_cast<size_t>(w));
    // A picture drawn into itself may change the row it reads.
    const bool reuse = dst.bits != src.bits;
    int32_t held = -1;
    for (int32_t j = 0; j < h; ++j) {
        if (rows[j] < 0) continue;
        if (rows[j] != held || !reuse) {
            const uint32_t* s = src.Row(rows[j]);
            for (int32_t i = first; i < last; ++i) gathered[i] = s[cols[i]];
            held = rows[j];
        }
        row(dst.Row(g.dst.top + j) + g.dst.left + first, gathered.data() + first, last - first);
    }
}

template <class Px>
void RunNearest(const SurfaceBase& dst, const SurfaceBase& src, const GearBltGeometry& g, Stepping rule, Px px) {
    RunRows(dst, src, g, rule, PixelRows(px));
}

// Smooth (bilinear) blit of mode 2 into a picture without alpha.
void SmoothBlt(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
               const RECT* clip);
// The same blit one pixel at a time, straight from the formulas: the model
// the row form above is held to, and the form for a picture drawn into itself.
void SmoothBltPixels(IGBg* dest, IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
                     const RECT* clip);
#if defined(__x86_64__) || defined(__i386__)
#define GEAR_ROWS_AVX2 1
#endif
// The widest vector form the smooth and straight-over rows may use where the processor
// has it: 0 the scalar rows, 1 SSE2, 2 AVX2, 3 AVX-512 (the default; the smooth rows stop
// at AVX2). For tests.
constexpr int kWidestVectorLevel = 3;
extern int g_vectorLimit;
inline void SetVectorLimit(int level) { g_vectorLimit = level; }
// The widest form both the processor and the limit allow.
inline int VectorLevel() {
#if GEAR_ROWS_AVX2
    static const int cpu = __builtin_cpu_supports("avx512bw") ? 3 : __builtin_cpu_supports("avx2") ? 2 : 1;
#elif defined(__SSE2__)
    constexpr int cpu = 1;
#else
    constexpr int cpu = 0;
#endif
    return std::min(cpu, g_vectorLimit);
}

}  // namespace gear_bg
