// IGFontMaker: the one service through which every glyph of the program is made. Fonts
// are registered with a decoration style under a style GUID; text asks for a character
// code in a style and gets a decorated glyph image, where the undecorated cell lies in
// it, and the glyph's metrics. Decorated glyphs stay in a cache keyed by code and style.
// It also lists the installed Japanese font families for font choosers.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/font/font.h"
#include "engine/image/gear_color.h"

struct IGBg;
struct IGCDBNode;

inline constexpr GUID CLSID_GearFontMaker = MakeGUID("{4841CDF1-D2F5-4BAC-93A7-E5697639CE47}");
// The service is published under both.
inline constexpr GUID IID_IGFontMaker = MakeGUID("{3E71DF00-9709-414B-BF6A-E414D977020F}");
inline constexpr GUID IID_IGFontMaker2 = MakeGUID("{CDD1796E-B695-4559-8382-37767DBA03F3}");
// The styles the application registers at start: 16 and 10 pixels, white with a soft
// black edge.
inline constexpr GUID GUID_GearFontStyleDefault = MakeGUID("{84CAAA5C-8287-4391-96C9-C7CE51436963}");
inline constexpr GUID GUID_GearFontStyleSmall = MakeGUID("{9A9688FC-CCF0-41E8-83F7-E4718A65C93B}");

enum GEAR_FONT_STYLE : uint32_t {
    GEAR_FONT_STYLE_COLOR = 0x1,
    GEAR_FONT_STYLE_COLOR2 = 0x2,
    GEAR_FONT_STYLE_SHADOW = 0x10,
    GEAR_FONT_STYLE_SHADOW_COLOR2 = 0x20,
    GEAR_FONT_STYLE_SHADOW2 = 0x100,
    GEAR_FONT_STYLE_SHADOW2_COLOR2 = 0x200,
    GEAR_FONT_STYLE_EDGE = 0x1000,
    GEAR_FONT_STYLE_EDGE_COLOR2 = 0x2000,
    GEAR_FONT_STYLE_BLUR = 0x10000,
};

// The decoration of a glyph. A second colour makes a vertical gradient from the first
// (top row) to it; without COLOR only the decorations are drawn.
struct GearFontStyle {
    uint32_t flags = 0;
    GearColor color, color2;
    int32_t shadowDx = 0, shadowDy = 0;
    GearColor shadowColor, shadowColor2;
    int32_t shadow2Dx = 0, shadow2Dy = 0;
    GearColor shadow2Color, shadow2Color2;  // always drawn as a gradient
    int32_t edgeSize = 0;
    GearColor edgeColor, edgeColor2;
    int32_t blurX = 0, blurY = 0;
};

// One cached glyph.
struct IGFontMakerCacheData : IUnknown {
    virtual HRESULT Set(IGBg* image, const RECT* rect, const GearGlyphMetrics* metrics) = 0;
    // The image with a reference added when asked; rectangle and metrics copied.
    virtual HRESULT Get(IGBg** image, RECT* rect, GearGlyphMetrics* metrics) = 0;
};

struct IGFontMaker : IUnknown {
    // Registers (or re-registers, under a new style index) font and style.
    virtual HRESULT RegisterFont(const GUID* style, IGFont* font, const GearFontStyle* decoration) = 0;
    virtual HRESULT UnregisterFont(const GUID* style) = 0;
    // E_FAIL when not registered; the font with a reference added, a copy of the style.
    virtual HRESULT GetFontInfo(const GUID* style, IGFont** font, GearFontStyle* decoration) = 0;
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheLimit(int limit) = 0;
    virtual int GetCacheLimit() = 0;
    // A decorated glyph, not cached. Without an image asked for only metrics and rectangle.
    virtual HRESULT MakeCharImage(int code, IGFont* font, const GearFontStyle* decoration, IGBg** image, RECT* rect,
                                  GearGlyphMetrics* metrics) = 0;
    // A decorated glyph through the cache: the same image object for the same code and style.
    virtual HRESULT GetFont(int code, const GUID* style, IGBg** image, RECT* rect, GearGlyphMetrics* metrics) = 0;
    // The decoration of a glyph image into a new, larger image; rect gets where the
    // undecorated cell lies in it.
    virtual HRESULT ApplyStyle(IGBg* glyph, const GearFontStyle* decoration, IGBg** out, RECT* rect) = 0;
    // The installed families under "fontlist/" (not an added reference), listed when first asked for.
    virtual IGCDBNode* GetFontList() = 0;
    // The margins a style adds around a glyph of size {w, h}:
    // {left, top, right + w, bottom + h}.
    virtual HRESULT GetStyleMargins(const int size[2], const GearFontStyle* decoration, RECT* out) = 0;
};
