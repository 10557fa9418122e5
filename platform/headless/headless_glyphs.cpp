/*
 * Draws the headless block font from rules. Open logs each request and returns a BlockFace, which
 * derives its metrics from the requested height and computes each glyph when asked. A face keeps a
 * reference to its source to count glyph and bitmap calls there, so the source must outlive every
 * face it opened.
 */
#include "platform/headless/headless_glyphs.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace plat {

namespace {

// Shift-JIS trail bytes run 0x40-0xFC, skipping 0x7F; the lead byte is checked on its own through
// IsSjisLeadByte.
bool LegalTrail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

class BlockFace final : public GlyphFace {
public:
    BlockFace(HeadlessGlyphSource& source, const FontRequest& request) : source_(source) {
        // Heights below 1 are raised to 1. At h = 16: ascent 13, descent 3, average width 8,
        // widest 16.
        const int h = std::max(request.height, 1);
        metrics_.height = h;
        metrics_.ascent = h - h / 5;
        metrics_.descent = h / 5;
        metrics_.aveCharWidth = h / 2;
        metrics_.maxCharWidth = h;
        metrics_.fixedPitch = true;
        family_ = request.face.empty() ? std::string("HeadlessGothic") : request.face;
        // Checked against the family list as it stands when the face opens.
        if (!source.fallback.empty() &&
            std::none_of(source.families.begin(), source.families.end(),
                         [this](const FontFamilyInfo& f) { return f.name == family_; }))
            family_ = source.fallback;
    }
    const FontMetrics& Metrics() const override { return metrics_; }
    const std::string& Family() const override { return family_; }

    bool Glyph(uint16_t code, bool withBits, GlyphBitmap* out) override {
        ++source_.glyphCalls;
        const int h = metrics_.height;
        int advance;
        bool blank = code == 0x20 || code == 0x8140;
        if (code <= 0xFF) {
            if (!((code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF))) return false;
            advance = h / 2;
        } else {
            if (!IsSjisLeadByte(static_cast<unsigned char>(code >> 8)) || !LegalTrail(code & 0xFF)) return false;
            advance = h;
        }
        *out = GlyphBitmap{};
        out->cellIncX = advance;
        const int margin = h / 10;
        // At h = 16 a single-byte glyph gets margin 1 and a 6×12 box at originX 1, originY 12,
        // ending on the baseline; a box of no width or height leaves only the advance.
        if (blank || advance - 2 * margin <= 0 || metrics_.ascent - margin <= 0) return true;
        out->originX = margin;
        out->originY = metrics_.ascent - margin;
        out->blackBoxX = advance - 2 * margin;
        out->blackBoxY = metrics_.ascent - margin;
        if (!withBits) return true;
        ++source_.bitmapCalls;
        // A 6-pixel row takes RowBytes(6) = 4 bytes.
        const int rowBytes = GlyphBitmap::RowBytes(out->blackBoxX);
        out->bits.assign(static_cast<size_t>(rowBytes) * out->blackBoxY, 0);
        // With 12 rows, rows 6-11 are solid and the rows above set pixels where x + y is even.
        for (int y = 0; y < out->blackBoxY; ++y)
            for (int x = 0; x < out->blackBoxX; ++x)
                if (y >= out->blackBoxY / 2 || (x + y) % 2 == 0)
                    out->bits[static_cast<size_t>(y) * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
        return true;
    }

private:
    HeadlessGlyphSource& source_;
    FontMetrics metrics_;
    std::string family_;
};

}  // namespace

// The same 16-pixel metrics BlockFace gives at h = 16.
HeadlessGlyphSource::HeadlessGlyphSource() {
    families = {{"HeadlessGothic", true, 16, 8, 16}, {"@HeadlessGothic", true, 16, 8, 16},
                {"HeadlessMincho", true, 16, 8, 16}};
}

// Never null: every request is logged, then opened.
std::unique_ptr<GlyphFace> HeadlessGlyphSource::Open(const FontRequest& request) {
    opened.push_back(request);
    return std::make_unique<BlockFace>(*this, request);
}

}  // namespace plat
