// IGFont: a font that turns a character code (16-bit Shift-JIS) into an 8-bit coverage
// glyph of a fixed cell height with the metrics layout needs. Either drawn from a
// system face at N times the size and reduced N × N, or read from a "GFNT" file of
// glyphs made earlier; single codes can be replaced by images (gaiji).
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGBg;
struct IGBuffer;
struct IGStream;

inline constexpr GUID CLSID_GearFont = MakeGUID("{48DD59B7-4DDF-4AF0-B9EF-A36F45261837}");

// In pixels of the cell.
struct GearGlyphMetrics {
    int16_t advance = 0;
    int16_t height = 0;
    int16_t ascent = 0;
    int16_t leftBearing = 0;
    int16_t blackBoxWidth = 0;

    friend bool operator==(const GearGlyphMetrics&, const GearGlyphMetrics&) = default;
};

// The description of a system font, in the classic record's layout.
struct LOGFONTA {
    int32_t lfHeight = 1;
    int32_t lfWidth = 1;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 128;         // Shift-JIS
    uint8_t lfOutPrecision = 7;      // outline fonts only
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 2;           // proof quality
    uint8_t lfPitchAndFamily = 0x31;  // fixed pitch, modern family
    char lfFaceName[32] = {};
};

struct IGFont : IUnknown {
    // Reset, the face (null: "ＭＳ ゴシック") into the description, then CreateIndirect.
    virtual HRESULT Create(int size, const char* face, int oversampling) = 0;
    // A font of cell height size, drawn at oversampling times that and reduced.
    virtual HRESULT CreateIndirect(int size, const LOGFONTA* description, int oversampling) = 0;
    // Reads a "GFNT" file; on failure the font is left reset.
    virtual HRESULT LoadFontFile(IGStream* stream) = 0;
    virtual HRESULT LoadFontFile(const char* path) = 0;
    virtual HRESULT Reset() = 0;
    // Cell width (the widest character) and cell height.
    virtual const int* GetCellSize() = 0;
    virtual bool CanDraw(int code) = 0;
    virtual bool IsGdiFont() = 0;
    virtual const char* GetFaceName() = 0;
    // A null image removes the code's gaiji; without metrics they follow the image size.
    virtual HRESULT SetGaiji(int code, IGBg* image, const GearGlyphMetrics* metrics) = 0;
    // Writes every drawable code to a "GFNT" file: 1 written, E_FAIL otherwise.
    virtual HRESULT SaveFontFile(const char* path, const void* selection, const void* reserved) = 0;
    // A white image with the coverage as alpha; either out-argument may be null.
    virtual HRESULT GetGlyphImage(int code, IGBg** image, GearGlyphMetrics* metrics) = 0;
    // advance × height coverage bytes.
    virtual HRESULT GetGlyphAlpha(int code, IGBuffer** alpha, GearGlyphMetrics* metrics) = 0;
};
