// Glyphs for the engine's fonts. A face is opened by name at a pixel cell height and
// gives 1-bit glyph bitmaps with the metrics text layout reads: the cell advance, the
// origin of the black box relative to the pen on the baseline, the black box, and the
// face's ascent and widest advance. Codes are 16-bit Shift-JIS codes (lead byte × 256 +
// trail byte, or the single byte); the source turns them into Unicode itself.
//
// The installed source is the system's (FreeType over fontconfig, where the Windows face
// names of game data stand for the IPA families); tests install a headless twin.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct FontRequest {
    std::string face;  // Shift-JIS; empty: the default Japanese face
    int height = 16;   // pixels from the top of the cell to its bottom
    int weight = 400;  // 700 and above draw bold
    bool italic = false;
};

struct FontMetrics {
    int height = 0;        // the cell height asked for
    int ascent = 0;        // from the top of the cell to the baseline
    int descent = 0;       // height − ascent
    int aveCharWidth = 0;  // average advance
    int maxCharWidth = 0;  // widest advance
    bool fixedPitch = false;
};

struct GlyphBitmap {
    int cellIncX = 0;   // pen advance
    int originX = 0;    // left edge of the black box, right of the pen
    int originY = 0;    // top edge of the black box, above the baseline
    int blackBoxX = 0;  // black box width and height; 0 for a blank glyph
    int blackBoxY = 0;
    // blackBoxY rows of RowBytes(blackBoxX) bytes, top row first, leftmost pixel in the
    // most significant bit. Empty for a blank glyph or when only metrics were asked.
    std::vector<uint8_t> bits;

    // Rows are padded to whole 32-bit words.
    static int RowBytes(int width) { return ((width + 31) >> 3) & ~3; }
    bool Pixel(int x, int y) const {
        return (bits[static_cast<size_t>(y) * RowBytes(blackBoxX) + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

class GlyphFace {
public:
    virtual ~GlyphFace() = default;
    virtual const FontMetrics& Metrics() const = 0;
    // The family that was opened (Shift-JIS), as the font list names it.
    virtual const std::string& Family() const = 0;
    // False when the face has no glyph for the code. With withBits clear only the
    // metrics are filled.
    virtual bool Glyph(uint16_t code, bool withBits, GlyphBitmap* out) = 0;
};

struct FontFamilyInfo {
    std::string name;  // Shift-JIS
    bool fixedPitch = false;
    // Metrics of the family at a 16-pixel cell.
    int height = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // Null when no face can be opened at all.
    virtual std::unique_ptr<GlyphFace> Open(const FontRequest& request) = 0;
    // Installed families that can draw Japanese text, each once, in name order.
    virtual std::vector<FontFamilyInfo> Families() = 0;
};

// The installed source; the system's unless a test installed another.
GlyphSource& CurrentGlyphSource();
// Installs a source (borrowed; null goes back to the system's). Returns the previous one.
GlyphSource* SetCurrentGlyphSource(GlyphSource* source);

// FreeType over fontconfig.
std::unique_ptr<GlyphSource> MakeSystemGlyphSource();

// The Unicode character of a Shift-JIS code, false when code page 932 has none.
bool SjisCodeToUnicode(uint16_t code, char32_t* out);
// The same through a fresh conversion every time: the form the one above is held to.
bool SjisCodeToUnicodePlain(uint16_t code, char32_t* out);

}  // namespace plat
