// QuadBlt, PlgBlt and FillQuad: one scanline rasteriser in 13.19 fixed point.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/image/bg_kernels.h"

using namespace gear_bg;

namespace {

// Vertices: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
constexpr int kNeighbour1[4] = {1, 0, 0, 1};
// Together with kNeighbour1, these are the two vertices joined to each vertex by an edge: 0 is
// joined to 1 and 2, and 3 is also joined to 1 and 2.
constexpr int kNeighbour2[4] = {2, 3, 3, 2};
// The diagonal partner, which each edge walk reaches at its third vertex.
constexpr int kOpposite[4] = {3, 2, 1, 0};

// Beyond this the 64-bit steps could overflow; such quads are not drawn.
constexpr int32_t kCoordLimit = 1 << 20;

// The limit keeps every shift below 64 bits: a source difference of at most 2^21 is shifted by 19
// for the edge value and by 19 again for the span step, reaching 2^59.
bool InRange(const POINT* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i].x < -kCoordLimit || p[i].x > kCoordLimit || p[i].y < -kCoordLimit || p[i].y > kCoordLimit)
            return false;
    return true;
}

// walk lists the vertices one edge visits in order, and pos is the vertex its current segment
// starts from. x, u and v are the destination x and the source point in 13.19 fixed point, and xs,
// us and vs are their negated steps per scanline, which the loop subtracts. End gives the
// segment's far vertex, or -1 past the last.
struct Edge {
    int walk[4];
    int pos = 0;
    int64_t x = 0, xs = 0, u = 0, us = 0, v = 0, vs = 0;
    int End() const { return pos < 3 ? walk[pos + 1] : -1; }
};

// span(y, xLeft, width, uLeft, vLeft, du, dv) draws the clipped span.
template <class Span>
void Rasterise(const POINT* D, const POINT* S, const RECT& clip, bool fullWidthDivisor, Span span) {
    // FillQuad passes no source; the zero points then keep u and v at zero.
    static constexpr POINT kNone[4] = {};
    if (!S) S = kNone;
    // Sorted by y, then x, so ord[0] is the topmost vertex and the leftmost of any tie.
    std::array<int, 4> ord{0, 1, 2, 3};
    std::stable_sort(ord.begin(), ord.end(), [D](int a, int b) {
        return D[a].y != D[b].y ? D[a].y < D[b].y : D[a].x < D[b].x;
    });
    const int t = ord[0], o = kOpposite[t], p = kNeighbour1[t], q = kNeighbour2[t];
    // The sign of the cross product tells which neighbour of the top lies to the left: top (0,0)
    // with p (10,0) and q (0,10) gives -100, so q is the left one.
    const int64_t cross = int64_t(D[p].y - D[t].y) * (D[q].x - D[t].x) - int64_t(D[q].y - D[t].y) * (D[p].x - D[t].x);
    const int l = cross < 0 ? q : p;
    const int r = cross < 0 ? p : q;
    // A quad whose vertex opposite the top is the second highest is not drawn.
    if (ord[1] == o) return;
    // Both edges run from the top down opposite sides to the opposite vertex, then on to the
    // remaining one.
    Edge le{{t, l, o, r}}, re{{t, r, o, l}};
    // Sets the slopes of segment a→b and restarts u and v at a, while x carries on from the
    // previous segment. With x going from 0 to 10 over 5 rows, xs is -2 in 13.19, so each
    // subtraction moves 2 pixels right. A flat segment leaves the steps as they were.
    auto start = [&](Edge& e) {
        const int a = e.walk[e.pos], b = e.walk[e.pos + 1];
        const int64_t h = D[b].y - D[a].y;
        if (h == 0) return;
        e.xs = (int64_t(D[a].x - D[b].x) << 19) / h;
        e.us = (int64_t(S[a].x - S[b].x) << 19) / h;
        e.vs = (int64_t(S[a].y - S[b].y) << 19) / h;
        e.u = int64_t(S[a].x) << 19;
        e.v = int64_t(S[a].y) << 19;
    };
    le.x = int64_t(D[t].x) << 19;
    // With a flat top the right edge starts at r, since its first segment t→r has no height and
    // start leaves its steps at zero.
    re.x = D[ord[1]].y == D[ord[0]].y ? int64_t(D[r].x) << 19 : int64_t(D[t].x) << 19;
    start(le);
    start(re);
    // The three phases run between the four sorted vertex rows. At each vertex reached, the edge
    // ending there (the left one checked first) moves to its next segment, and pos never passes 2.
    for (int phase = 0; phase < 3; ++phase) {
        if (phase > 0) {
            const int reached = ord[phase];
            if (le.End() == reached && le.pos < 2) {
                ++le.pos;
                start(le);
            } else if (re.End() == reached && re.pos < 2) {
                ++re.pos;
                start(re);
            }
        }
        // Each phase covers the rows from its upper vertex up to, but not including, the next, so
        // the last vertex row is never drawn.
        for (int32_t y = D[ord[phase]].y; y < D[ord[phase + 1]].y; ++y) {
            // Edges are stepped before the row is used, so row y takes the position one step
            // below. Rows outside the clip are still stepped to keep both edges in line.
            le.x -= le.xs, le.u -= le.us, le.v -= le.vs;
            re.x -= re.xs, re.u -= re.us, re.v -= re.vs;
            if (y < clip.top || y >= clip.bottom) continue;
            // The shift floors, also for negative x; an empty or crossed span is skipped.
            const int64_t xl = le.x >> 19;
            int64_t w = (re.x >> 19) - xl;
            if (w <= 0) continue;
            int64_t du = 0, dv = 0;
            // The span step is the source difference over w-1, which lands the last pixel on the
            // right edge's value, or over w when fullWidthDivisor is set, which stops one step
            // short. With u at 0 on the left, 10 on the right and w of 11, the step is 1 or 10/11
            // pixel. A single pixel keeps steps of 0.
            if (w > 1) {
                const int64_t div = (fullWidthDivisor ? w : w - 1) << 19;
                du = ((le.u - re.u) << 19) / div;
                dv = ((le.v - re.v) << 19) / div;
            }
            // The right clip shortens the span; the left clip skips pixels and advances u and v by
            // that many steps.
            if (xl + w > clip.right) w = clip.right - xl;
            int64_t skip = clip.left > xl ? clip.left - xl : 0;
            if (w - skip <= 0) continue;
            span(y, int32_t(xl + skip), int32_t(w - skip), le.u - skip * du, le.v - skip * dv, du, dv);
        }
    }
}

// A null clip means the whole picture; the result is limited to the picture and may be empty.
RECT ClipOf(const RECT* clip, const RECT& picture) {
    RECT c = clip ? *clip : picture;
    GearRectIntersect(&c, &c, &picture);
    return c;
}

// row(d, s, n) blends n gathered source pixels into the span. The source
// coordinates move linearly along a span, so the pixels that sample inside
// the source form one run: its ends are found first, and inside it no pixel
// needs a bounds test.
template <class Row>
void QuadRows(const SurfaceBase& dst, const SurfaceBase& src, const POINT* S, const POINT* D, const RECT& clip,
              bool fullWidthDivisor, Row row) {
    // Pixels before the first inside sample and after the last are left as they are. The backward
    // search stops at first at the latest, since that pixel is inside. The run is gathered in
    // chunks of 64 on the stack, so row always gets contiguous source pixels.
    Rasterise(D, S, clip, fullWidthDivisor,
              [&](int32_t y, int32_t x, int32_t w, int64_t u, int64_t v, int64_t du, int64_t dv) {
                  auto inside = [&](int64_t i) {
                      const int64_t us = (u - i * du) >> 19, vs = (v - i * dv) >> 19;
                      return us >= 0 && us < src.size.cx && vs >= 0 && vs < src.size.cy;
                  };
                  int32_t first = 0;
                  while (first < w && !inside(first)) ++first;
                  if (first == w) return;
                  int32_t end = w;
                  while (!inside(end - 1)) --end;
                  uint32_t* d = dst.Row(y) + x;
                  int64_t uu = u - first * du, vv = v - first * dv;
                  constexpr int32_t kChunk = 64;
                  uint32_t gathered[kChunk];
                  for (int32_t i = first; i < end;) {
                      const int32_t n = std::min(kChunk, end - i);
                      for (int32_t k = 0; k < n; ++k, uu -= du, vv -= dv)
                          gathered[k] = src.Row(int32_t(vv >> 19))[uu >> 19];
                      row(d + i, gathered, n);
                      i += n;
                  }
              });
}

// Turns a per-pixel formula into the row function QuadRows expects.
template <class Px>
void QuadKernel(const SurfaceBase& dst, const SurfaceBase& src, const POINT* S, const POINT* D, const RECT& clip,
                bool fullWidthDivisor, Px px) {
    QuadRows(dst, src, S, D, clip, fullWidthDivisor, PixelRows(px));
}

}  // namespace

// Opacity is masked to its low byte, so 256 draws nothing and 300 acts as 44. A picture without
// alpha accepts only the normal, add and smooth modes; a picture with alpha ignores mode and
// always draws with Over. Empty clips, missing pixel memory and out-of-range points return S_OK
// without drawing.
HRESULT GearBg::QuadBlt(IGBg* source, const POINT sourcePoints[4], const POINT destinationPoints[4], int opacity,
                        const RECT* clip, bool fullWidthDivisor, int mode) {
    if (!source || !sourcePoints || !destinationPoints) return E_FAIL;
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    if (!alpha_ && mode != GEAR_BLT_NORMAL && mode != GEAR_BLT_ADD && mode != GEAR_BLT_SMOOTH) return E_FAIL;
    SurfaceBase dst(this), src(source);
    const RECT c = ClipOf(clip, dst.rect);
    if (!dst.bits || !src.bits || c.left >= c.right || !InRange(sourcePoints, 4) || !InRange(destinationPoints, 4))
        return S_OK;
    const POINT* S = sourcePoints;
    const POINT* D = destinationPoints;
    const bool sa = source->HasAlpha();
    // Coverage is the source alpha at full opacity, T1(op, alpha) below it, or op for a source
    // without alpha.
    if (alpha_) {
        if (sa && op == 255)
            QuadKernel(dst, src, S, D, c, fullWidthDivisor, [](uint32_t d, uint32_t s) { return Over(d, s, Alpha(s)); });
        else if (sa)
            QuadKernel(dst, src, S, D, c, fullWidthDivisor,
                       [op](uint32_t d, uint32_t s) { return Over(d, s, T1(op, Alpha(s))); });
        else
            QuadKernel(dst, src, S, D, c, fullWidthDivisor, [op](uint32_t d, uint32_t s) { return Over(d, s, op); });
    } else if (mode == GEAR_BLT_ADD) {
        if (sa)
            QuadKernel(dst, src, S, D, c, fullWidthDivisor,
                       [op](uint32_t d, uint32_t s) { return AddScaled(d, s, T1(Alpha(s), op)); });
        else
            QuadKernel(dst, src, S, D, c, fullWidthDivisor, [op](uint32_t d, uint32_t s) { return AddScaled(d, s, op); });
    } else if (sa) {
        // The normal and smooth modes both take this nearest path; at full opacity a source with
        // alpha goes through the row lerp by source alpha, and a source without alpha is copied.
        if (op == 255)
            QuadRows(dst, src, S, D, c, fullWidthDivisor, RowLerpAlpha);
        else
            QuadKernel(dst, src, S, D, c, fullWidthDivisor,
                       [op](uint32_t d, uint32_t s) { return Mix(d, s, T1(Alpha(s), op)); });
    } else {
        if (op == 255)
            QuadRows(dst, src, S, D, c, fullWidthDivisor, RowCopy);
        else
            QuadKernel(dst, src, S, D, c, fullWidthDivisor, [op](uint32_t d, uint32_t s) { return Mix(d, s, op); });
    }
    return S_OK;
}

// The three points place the source rectangle's top-left, top-right and bottom-left corners; the
// fourth is points[1] + points[2] - points[0], so (0,0), (10,2) and (3,8) give (13,10).
HRESULT GearBg::PlgBlt(IGBg* source, const RECT* sourceRect, const POINT points[3], int opacity, const RECT* clip,
                       int mode) {
    if (!source || !points) return E_FAIL;
    const RECT s = sourceRect ? *sourceRect : *source->GetRect();
    const POINT sp[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
    // The fourth point may leave the 32-bit range; saturated, it is still out of range
    // for the rasteriser, which then draws nothing.
    auto fourth = [](int32_t a, int32_t b, int32_t c) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b - c, INT32_MIN, INT32_MAX));
    };
    const POINT dp[4] = {points[0], points[1], points[2],
                         {fourth(points[1].x, points[2].x, points[0].x), fourth(points[1].y, points[2].y, points[0].y)}};
    return QuadBlt(source, sp, dp, opacity, clip, false, mode);
}

// The colour's top byte is dropped and opacity is the coverage; with no source, the span's source
// values go unused.
HRESULT GearBg::FillQuad(const POINT points[4], uint32_t colour, int opacity, const RECT* clip, int mode) {
    if (!points) return E_FAIL;
    const uint32_t op = uint32_t(opacity) & 255u;
    if (op == 0) return S_OK;
    if (!alpha_ && mode != GEAR_BLT_NORMAL && mode != GEAR_BLT_ADD && mode != GEAR_BLT_SMOOTH) return E_FAIL;
    SurfaceBase dst(this);
    const RECT c = ClipOf(clip, dst.rect);
    if (!dst.bits || c.left >= c.right || !InRange(points, 4)) return S_OK;
    const uint32_t C = colour & 0xFFFFFFu;
    auto fill = [&](auto px) {
        Rasterise(points, nullptr, c, false, [&](int32_t y, int32_t x, int32_t w, int64_t, int64_t, int64_t, int64_t) {
            uint32_t* d = dst.Row(y) + x;
            for (int32_t i = 0; i < w; ++i) d[i] = px(d[i]);
        });
    };
    if (alpha_)
        fill([C, op](uint32_t d) { return Over(d, C, op); });
    else if (mode == GEAR_BLT_ADD)
        fill([C, op](uint32_t d) { return AddScaled(d, C, op); });
    else
        fill([C, op](uint32_t d) { return Mix(d, C, op); });
    return S_OK;
}
