/*
 * Renders decorated glyphs and supplies the three blending routines. Each routine goes through
 * BlendRows, which steps a Gradient once per row and composites with Composite wherever the
 * coverage is above 0. GearApplyGlyphStyle sizes the output from the edge, shadow and blur margins
 * and builds one edge map. It then draws the first shadow from the edge map, the second shadow
 * from the glyph alpha, the edge, and the fill colour, in that order, and finally blurs the whole
 * image. GearGetStyleMargins gives the same margins without blur, for measuring.
 */
#include "engine/font/glyph_decoration.h"

#include <algorithm>
#include <vector>

#include "engine/image/bg.h"

namespace {

// x ⊗ y of the routines: ((x + 1 when x > 0) × y) >> 8.
inline uint32_t Mul(uint32_t x, uint32_t y) { return ((x + (x > 0)) * y) >> 8; }

// Composites colour (a, r, g, b) at coverage g over the pixel d.
inline uint32_t Composite(uint32_t d, uint32_t g, uint32_t ca, const uint32_t c[3]) {
    // The source alpha is the colour alpha scaled by the coverage; p is the part of the
    // destination it hides.
    const uint32_t as = Mul(ca, g);
    const uint32_t ad = d >> 24;
    const uint32_t p = Mul(as, ad);
    const int a = static_cast<int>(as + ad) - static_cast<int>(p);
    // a is at most 0 only when both alphas are 0; the pixel is then left as it was.
    if (a <= 0) return d;
    // 65536 / A does not fit 16 bits at A = 1: any product with it overflows to 255.
    const uint32_t q = 65536u / static_cast<uint32_t>(a);
    uint32_t out = static_cast<uint32_t>(a) << 24;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const uint32_t dc = (d >> shift) & 0xFF;
        // A premultiplied sum: the destination weighted by its alpha, plus the colour weighted by
        // as, less the hidden destination share. Multiplying by q then divides by a. Example: ca
        // 255, g 128, an empty pixel, and a channel of 255 give as = 128, a = 128, q = 512 and n =
        // 128. The product is 65536, which clamps to 255.
        const uint32_t n = ((dc * (ad + (ad > 0))) >> 8) + Mul(as, c[i]) - ((dc * (p + (p > 0))) >> 8);
        const uint32_t product = n * q;
        out |= (product > 0xFFFF ? 255u : product >> 8) << shift;
    }
    return out;
}

// The colour of each row: four channels × 256, stepped once per row.
class Gradient {
public:
    // Each channel is 8.8 fixed point. The step reaches c2 after h steps, but the last row drawn
    // is h - 1. Example: going from 0 to 255 over 10 rows gives a step of 6528, so the bottom row
    // gets 58752 >> 8 = 229.
    Gradient(uint32_t c1, uint32_t c2, int h) {
        for (int i = 0; i < 4; ++i) {
            const int shift = 24 - 8 * i;
            const int a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
            value_[i] = a * 256;
            step_[i] = h > 0 ? (b - a) * 256 / h : 0;
        }
    }
    uint32_t Alpha() const { return static_cast<uint32_t>(value_[0]) >> 8; }
    void Colour(uint32_t c[3]) const {
        for (int i = 0; i < 3; ++i) c[i] = static_cast<uint32_t>(value_[i + 1]) >> 8;
    }
    void Next() {
        for (int i = 0; i < 4; ++i) value_[i] += step_[i];
    }

private:
    int value_[4];
    int step_[4];
};

template <class CoverageAt>
void BlendRows(uint32_t* dst, int pitch, int w, int h, uint32_t c1, uint32_t c2, bool skipClear, CoverageAt coverage) {
    Gradient colour(c1, c2, h);
    // The gradient advances on every row, skipped rows included, so each row's colour depends only
    // on its y.
    for (int y = 0; y < h; ++y, colour.Next()) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t ca = colour.Alpha();
        // Only GearBlendAlpha skips rows whose colour alpha is 0; the other two routines still
        // composite them.
        if (skipClear && ca == 0) continue;
        uint32_t c[3];
        colour.Colour(c);
        for (int x = 0; x < w; ++x) {
            const uint32_t g = coverage(x, y);
            // Zero coverage leaves the destination pixel untouched.
            if (g > 0) row[x] = Composite(row[x], g, ca, c);
        }
    }
}

// The blend routines do not bound-check, so every placement is checked against the output size
// first.
bool Fits(IGBg* image, int x, int y, int w, int h) {
    const SIZE* size = image->GetSize();
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= size->cx && y + h <= size->cy;
}

uint32_t* PixelAt(IGBg* image, int x, int y) { return image->GetLineTable()[y] + x; }

}  // namespace

void GearBlendCoverage(uint32_t* dst, int pitch, const uint8_t* coverage, int w, int h, uint32_t c1, uint32_t c2) {
    BlendRows(dst, pitch, w, h, c1, c2, false,
              [&](int x, int y) { return uint32_t{coverage[static_cast<size_t>(y) * w + x]}; });
}

void GearBlendAlpha(uint32_t* dst, int pitch, const uint32_t* source, int w, int h, uint32_t c1, uint32_t c2) {
    BlendRows(dst, pitch, w, h, c1, c2, true,
              [&](int x, int y) { return source[static_cast<size_t>(y) * w + x] >> 24; });
}

void GearBlendFill(uint32_t* dst, int pitch, int w, int h, uint32_t c1, uint32_t c2) {
    BlendRows(dst, pitch, w, h, c1, c2, false, [](int, int) { return 255u; });
}

namespace {

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Margins before the edge and blur are taken in.
Margins ShadowMargins(const GearFontStyle& style, int e) {
    Margins m;
    if (style.flags & GEAR_FONT_STYLE_SHADOW) {
        // The first shadow is drawn from the edge map, which reaches e past the glyph, so each
        // side needs e less or more the offset. Example: e 2 and dx 3 give left 0 and right 5. The
        // second shadow uses the bare glyph, so only its offset counts.
        m.left = std::max(0, e - style.shadowDx);
        m.top = std::max(0, e - style.shadowDy);
        m.right = std::max(0, e + style.shadowDx);
        m.bottom = std::max(0, e + style.shadowDy);
    }
    if (style.flags & GEAR_FONT_STYLE_SHADOW2) {
        m.left = std::max(m.left, -style.shadow2Dx);
        m.top = std::max(m.top, -style.shadow2Dy);
        m.right = std::max(m.right, style.shadow2Dx);
        m.bottom = std::max(m.bottom, style.shadow2Dy);
    }
    return m;
}

int EdgeOf(const GearFontStyle& style) { return (style.flags & GEAR_FONT_STYLE_EDGE) ? style.edgeSize : 0; }

// The edge map: each pixel the near-union of the glyph alphas within e pixels.
std::vector<uint8_t> EdgeMap(IGBg* glyph, int w, int h, int e) {
    const uint32_t* const* lines = glyph->GetLineTableConst();
    const int ew = w + 2 * e, eh = h + 2 * e;
    std::vector<uint8_t> map(static_cast<size_t>(ew) * eh, 0);
    // With no edge the map is the glyph alpha itself, exactly w bytes per row.
    if (e <= 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) map[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(lines[y][x] >> 24);
        return map;
    }
    for (int y = 0; y < eh; ++y) {
        for (int x = 0; x < ew; ++x) {
            // The square is centred on glyph pixel (x − e, y − e); its order matters.
            uint32_t v = 0;
            for (int sy = std::max(y - 2 * e, 0); sy <= std::min(y, h - 1); ++sy) {
                for (int sx = std::max(x - 2 * e, 0); sx <= std::min(x, w - 1); ++sx) {
                    const uint32_t a = lines[sy][sx] >> 24;
                    // A union of coverage, rounding down at each step, which makes the visiting
                    // order matter. Example: v 128 merged with a 128 gives 128 + 63 = 191.
                    v = a + (((255 - a) * v) >> 8);
                }
            }
            map[static_cast<size_t>(y) * ew + x] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
        }
    }
    return map;
}

}  // namespace

// Blur is left out here, while GearApplyGlyphStyle adds it; every side is at least the edge size.
void GearGetStyleMargins(const int size[2], const GearFontStyle& style, RECT* out) {
    if (!out) return;
    const int e = EdgeOf(style);
    const Margins m = ShadowMargins(style, e);
    *out = RECT{std::max(m.left, e), std::max(m.top, e), std::max(m.right, e) + size[0],
                std::max(m.bottom, e) + size[1]};
}

HRESULT GearApplyGlyphStyle(IGBg* glyph, const GearFontStyle& style, IGBg** out, RECT* rect) {
    if (!glyph || !out) return E_FAIL;
    int w = 0, h = 0;
    glyph->GetWidthHeight(&w, &h);
    // A negative edge size counts as 0.
    const int e = std::max(EdgeOf(style), 0);
    const bool blur = style.flags & GEAR_FONT_STYLE_BLUR;
    const int bx = blur ? style.blurX : 0, by = blur ? style.blurY : 0;
    Margins m = ShadowMargins(style, e);
    // The blur adds its size on both sides, so the blurred pixels stay inside the image.
    m.left = std::max(m.left, e) + bx;
    m.top = std::max(m.top, e) + by;
    m.right = std::max(m.right, e) + bx;
    m.bottom = std::max(m.bottom, e) + by;
    // Styles come from markup: offsets that would make an absurd picture are refused.
    constexpr int64_t kMaxSide = 0x4000;
    const int64_t ow = int64_t{m.left} + w + m.right, oh = int64_t{m.top} + h + m.bottom;
    // A negative blur can make left or top negative; such styles are refused, like oversized ones.
    if (ow <= 0 || oh <= 0 || ow > kMaxSide || oh > kMaxSide || m.left < 0 || m.top < 0) return E_FAIL;

    ref_ptr<IGBg> o(new GearBg());
    if (FAILED(o->Create(static_cast<int>(ow), static_cast<int>(oh), true, false))) return E_FAIL;
    const int pitch = o->GetPitch();
    const bool glyphAlpha = glyph->HasAlpha();
    // An empty glyph gets no map; every decoration is then skipped, but an image with the margins
    // is still made.
    const std::vector<uint8_t> edge = (w > 0 && h > 0) ? EdgeMap(glyph, w, h, e) : std::vector<uint8_t>{};
    const int ew = w + 2 * e, eh = h + 2 * e;
    const bool empty = w <= 0 || h <= 0;

    auto blendEdge = [&](int x, int y, const GearColor& c1, const GearColor& c2) {
        // The edge map starts e before the glyph, so it is drawn only when that whole rectangle
        // fits.
        if (!empty && Fits(o.Get(), x, y, ew, eh))
            GearBlendCoverage(PixelAt(o.Get(), x, y), pitch, edge.data(), ew, eh, c1.Argb(), c2.Argb());
    };
    // A glyph without alpha is filled whole; the second shadow then keeps one colour.
    auto blendGlyph = [&](int x, int y, const GearColor& c1, const GearColor& c2, const GearColor& fill2) {
        if (empty || !Fits(o.Get(), x, y, w, h)) return;
        if (glyphAlpha)
            GearBlendAlpha(PixelAt(o.Get(), x, y), pitch, glyph->GetBitsConst(), w, h, c1.Argb(), c2.Argb());
        else
            GearBlendFill(PixelAt(o.Get(), x, y), pitch, w, h, c1.Argb(), fill2.Argb());
    };

    if (style.flags & GEAR_FONT_STYLE_SHADOW)
        blendEdge(m.left + style.shadowDx - e, m.top + style.shadowDy - e, style.shadowColor,
                  (style.flags & GEAR_FONT_STYLE_SHADOW_COLOR2) ? style.shadowColor2 : style.shadowColor);
    if (style.flags & GEAR_FONT_STYLE_SHADOW2)
        blendGlyph(m.left + style.shadow2Dx, m.top + style.shadow2Dy, style.shadow2Color, style.shadow2Color2,
                   style.shadow2Color);
    // The edge is drawn after the shadows and before the fill, so the fill covers its inner part.
    if (style.flags & GEAR_FONT_STYLE_EDGE)
        blendEdge(m.left - e, m.top - e, style.edgeColor,
                  (style.flags & GEAR_FONT_STYLE_EDGE_COLOR2) ? style.edgeColor2 : style.edgeColor);
    if (style.flags & GEAR_FONT_STYLE_COLOR) {
        const GearColor& second = (style.flags & GEAR_FONT_STYLE_COLOR2) ? style.color2 : style.color;
        // With COLOR2 set, a glyph without alpha is filled with the second colour.
        blendGlyph(m.left, m.top, style.color, second, second);
    }
    if (blur) {
        if (bx > 1 || by > 1) {
            // Large blurs run as two passes of about half the size each: a blur of 5 runs as 2,
            // then 3.
            o->Blur(bx / 2, by / 2, bx / 2, by / 2, nullptr);
            o->Blur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, nullptr);
        } else {
            o->Blur(bx, by, bx, by, nullptr);
        }
    }
    // The glyph body's place in the output, margins excluded.
    if (rect) *rect = RECT{m.left, m.top, m.left + w, m.top + h};
    *out = o.Get();
    (*out)->AddRef();
    return S_OK;
}
