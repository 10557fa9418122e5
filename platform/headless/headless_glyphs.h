// The test twin of the glyph source: one fixed block font, drawn from rules rather than
// from a font file, so glyphs and metrics are the same on every machine; it records the
// faces opened and the glyphs asked for.
//
// At a cell height H: ascent H − H/5; every glyph a black box from H/10 right of the pen
// to H/10 before its advance, from H/10 below the cell top down to the baseline, its
// upper half a checkerboard (the top-left pixel set), its lower half solid. Advance H/2
// for single-byte codes 0x21-0x7E and 0xA1-0xDF, H for double-byte codes with a legal
// lead and trail byte; the spaces 0x20 and 0x8140 are blank; other codes have no glyph.
#pragma once
#include <string>
#include <vector>

#include "platform/glyph_source.h"

namespace plat {

class HeadlessGlyphSource final : public GlyphSource {
public:
    HeadlessGlyphSource();
    std::unique_ptr<GlyphFace> Open(const FontRequest& request) override;
    std::vector<FontFamilyInfo> Families() override {
        ++familyCalls;
        return families;
    }

    // What the engine asked for.
    std::vector<FontRequest> opened;
    int familyCalls = 0;
    int glyphCalls = 0;
    int bitmapCalls = 0;
    // What Families reports; a test may change it.
    std::vector<FontFamilyInfo> families;
    // When set, a face not among the families opens as this one, as a system falls back
    // to a face it has; when empty, any face opens under the name asked for.
    std::string fallback;
};

// Installs a headless glyph source for the life of the scope.
class ScopedHeadlessGlyphs {
public:
    ScopedHeadlessGlyphs() : previous_(SetCurrentGlyphSource(&source_)) {}
    ~ScopedHeadlessGlyphs() { SetCurrentGlyphSource(previous_); }
    ScopedHeadlessGlyphs(const ScopedHeadlessGlyphs&) = delete;
    ScopedHeadlessGlyphs& operator=(const ScopedHeadlessGlyphs&) = delete;
    HeadlessGlyphSource& source() { return source_; }

private:
    HeadlessGlyphSource source_;
    GlyphSource* previous_;
};

}  // namespace plat
