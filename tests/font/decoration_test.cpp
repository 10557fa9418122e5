/*
 * Checks the glyph decoration code at two levels. First it calls the per-pixel blend routines
 * directly on buffers of one to sixteen pixels and compares against hand-worked values. Then it
 * applies whole styles to small glyph images through GearApplyGlyphStyle and reads single pixels
 * of the result back. Solid and Decorate build the inputs and wrap the style call, while the
 * FontTest fixture supplies At, MakeBg and the image dump. Where given, the optional RECT
 * out-parameter reports where the undecorated glyph sits inside the larger decorated image.
 */
#include "engine/font/glyph_decoration.h"
#include "font_fixture.h"

namespace {

// Makes a w × h picture with every pixel set to one value, opaque white unless another is given;
// opaque white reads as full coverage wherever a glyph is expected.
ref_ptr<IGBg> Solid(int w, int h, uint32_t pixel = 0xFFFFFFFF) {
    ref_ptr<IGBg> bg(new GearBg());
    bg->Create(w, h, true, false);
    bg->Fill(pixel, nullptr);
    return bg;
}

// Runs the style on the glyph and returns the new image. A failed call is only recorded by
// EXPECT_EQ, so the test goes on with out left empty. The rect, when given, receives the glyph's
// place in the output.
ref_ptr<IGBg> Decorate(IGBg* glyph, const GearFontStyle& style, RECT* rect = nullptr) {
    ref_ptr<IGBg> out;
    EXPECT_EQ(GearApplyGlyphStyle(glyph, style, reinterpret_cast<IGBg**>(out.Receive()), rect), S_OK);
    return out;
}

// Each case composites one colour at one coverage over one pixel.
TEST(GlyphPixelRoutines, CompositeArithmetic) {
    const struct {
        const char* what;
        uint32_t dst, colour;
        uint8_t coverage;
        uint32_t expected;
    } cases[] = {
        {"opaque over nothing", 0x00000000, 0xFF336699, 255, 0xFF336699},
        {"half blue over half red", 0x80FF0000, 0xFF0000FF, 128, 0xC05500AA},
        // As = 1 over nothing: 65536 / 1 overflows, a channel with any weight saturates.
        {"alpha 1 takes the overflow path", 0x00000000, 0x01C86400, 255, 0x01FF0000},
        {"transparent colour keeps the colour", 0x80402010, 0x00FFFFFF, 255, 0x80402010},
    };
    // Worked second case: the source weight is 128 and the destination keeps 128 × 127/255 ≈ 64.
    // So alpha is 192 (0xC0), red is 255 × 64/192 = 85 (0x55) and blue is 255 × 128/192 = 170
    // (0xAA).
    for (const auto& c : cases) {
        uint32_t pixel = c.dst;
        // Each case uses a single pixel, stride 4 bytes, and passes the same colour for both
        // colour arguments.
        GearBlendCoverage(&pixel, 4, &c.coverage, 1, 1, c.colour, c.colour);
        EXPECT_EQ(pixel, c.expected) << c.what;
    }
    // Zero coverage must leave the pixel exactly as it was, even under an opaque colour.
    uint32_t untouched = 0x12345678;
    const uint8_t none = 0;
    GearBlendCoverage(&untouched, 4, &none, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(untouched, 0x12345678u);
}

TEST(GlyphPixelRoutines, GradientStepsPerRow) {
    // White to black over 16 rows: the step is -4080, red goes 255, 239, ... 15.
    std::vector<uint32_t> column(16, 0);
    // One column of sixteen one-pixel rows at stride 4: each row gets the colour stepped once
    // further from the first argument towards the second.
    GearBlendFill(column.data(), 4, 1, 16, 0xFFFFFFFF, 0xFF000000);
    for (int k = 0; k < 16; ++k) EXPECT_EQ((column[k] >> 16) & 0xFF, uint32_t(255 - 16 * k)) << k;
    // 3 rows from 0 to 100: 33.33 per row truncated in fixed point, never reaching 100.
    std::vector<uint32_t> rows(3, 0);
    // From red 0 to red 0x64 (100) over three rows.
    GearBlendFill(rows.data(), 4, 1, 3, 0xFF000000, 0xFF640000);
    EXPECT_EQ((rows[0] >> 16) & 0xFF, 0u);
    EXPECT_EQ((rows[1] >> 16) & 0xFF, 33u);
    EXPECT_EQ((rows[2] >> 16) & 0xFF, 66u);
}

// GearBlendAlpha takes a full ARGB source in place of a coverage map; a source pixel of alpha 0
// must change nothing.
TEST(GlyphPixelRoutines, AlphaSourceSkipsClearPixels) {
    const uint32_t source[2] = {0x00FFFFFF, 0x80FFFFFF};
    uint32_t dst[2] = {0x80102030, 0x80102030};
    // Two pixels in one row, stride 8 bytes, with opaque white as the colour.
    GearBlendAlpha(dst, 8, source, 2, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(dst[0], 0x80102030u);
    EXPECT_NE(dst[1], 0x80102030u);
    uint32_t kept[2] = {0x80102030, 0x80102030};
    // With a colour of alpha 0, even the half-covered second pixel keeps its old value.
    GearBlendAlpha(kept, 8, source, 2, 1, 0x00FFFFFF, 0x00FFFFFF);
    EXPECT_EQ(kept[1], 0x80102030u);
}

// Gives the decoration tests the interface registry and headless glyph source that FontTest sets
// up and tears down.
class DecorationTest : public FontTest {};

TEST_F(DecorationTest, MarginsOfStyles) {
    const int size[2] = {10, 16};
    GearFontStyle style;
    style.flags = GEAR_FONT_STYLE_EDGE | GEAR_FONT_STYLE_SHADOW;
    style.edgeSize = 2;
    style.shadowDx = 3;
    style.shadowDy = 1;
    RECT r;
    // size holds the glyph's width and height.
    GearGetStyleMargins(size, style, &r);
    EXPECT_EQ(r, (RECT{2, 2, 15, 19}));
    style.flags |= GEAR_FONT_STYLE_SHADOW2;
    style.shadow2Dx = -4;
    style.shadow2Dy = 6;
    GearGetStyleMargins(size, style, &r);
    // The second shadow's −4 raises the left margin from the edge's 2 to 4.
    EXPECT_EQ(r, (RECT{4, 2, 15, 22}));

    // The default text style: white text, black edge at alpha 0x7F, size 1.
    GearFontStyle text;
    text.flags = 0x3003;
    text.color = text.color2 = {255, 255, 255, 255};
    text.edgeSize = 1;
    text.edgeColor = text.edgeColor2 = {0, 0, 0, 0x7F};
    // A full 10 × 16 block of coverage.
    ref_ptr<IGBg> glyph = Solid(10, 16);
    RECT cell;
    ref_ptr<IGBg> out = Decorate(glyph.Get(), text, &cell);
    // One pixel of edge on each side: 10 + 2 by 16 + 2, with the glyph's cell starting at (1, 1).
    EXPECT_EQ(*out->GetSize(), (SIZE{12, 18}));
    EXPECT_EQ(cell, (RECT{1, 1, 11, 17}));
    // Inside the glyph the white text covers the edge completely.
    EXPECT_EQ(At(out.Get(), 5, 5), 0xFFFFFFFFu);
    // Left of the glyph only the edge shows, at its own alpha 0x7F.
    EXPECT_EQ(At(out.Get(), 0, 5), 0x7F000000u);
    DUMP_STRIP_ON_FAILURE("decoration_default_style", glyph.Get(), out.Get());
}

TEST_F(DecorationTest, ShadowEdgeAndTextLayers) {
    // One opaque pixel, shadow (2, 2) without an edge: O is 3 × 3 bigger by 2.
    ref_ptr<IGBg> dot = MakeBg(2, 1, {0xFFFFFFFF, 0x00FFFFFF});
    GearFontStyle shadow;
    shadow.flags = GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_SHADOW;
    shadow.color = {255, 0, 0, 255};
    shadow.shadowDx = shadow.shadowDy = 2;
    shadow.shadowColor = {0, 0, 255, 255};
    // Red text with a blue shadow two pixels right and two down.
    ref_ptr<IGBg> out = Decorate(dot.Get(), shadow);
    // The width grows from 2 by the shadow's 2, and the height from 1 by 2.
    EXPECT_EQ(*out->GetSize(), (SIZE{4, 3}));
    // The text lands at the origin and the shadow at (2, 2), while the pixel between them stays
    // fully clear.
    EXPECT_EQ(At(out.Get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(out.Get(), 2, 2), 0xFF0000FFu);
    EXPECT_EQ(At(out.Get(), 1, 1), 0u);

    // Edge only: the glyph's own pixels take the edge colour; after a covered pixel an
    // empty one in the square lowers 255 to 254.
    GearFontStyle edge;
    edge.flags = GEAR_FONT_STYLE_EDGE;
    edge.edgeSize = 1;
    edge.edgeColor = {255, 255, 255, 255};
    // An edge of size 1 adds a one-pixel border, so the covered pixel lands at (1, 1) in a 4 × 3
    // image.
    ref_ptr<IGBg> ring = Decorate(dot.Get(), edge);
    EXPECT_EQ(*ring->GetSize(), (SIZE{4, 3}));
    EXPECT_EQ(At(ring.Get(), 0, 1) >> 24, 255u);  // square holds only the covered pixel
    EXPECT_EQ(At(ring.Get(), 1, 1) >> 24, 254u);  // covered, then empty
    EXPECT_EQ(At(ring.Get(), 3, 1) >> 24, 0u);

    // A larger solid block checks a pixel far from any border, where only the glyph's own coverage
    // counts.
    ref_ptr<IGBg> block = Solid(6, 6);
    edge.edgeColor = {0, 0, 0, 255};
    ref_ptr<IGBg> outline = Decorate(block.Get(), edge);
    EXPECT_EQ(At(outline.Get(), 3, 3), 0xFF000000u);
    DUMP_STRIP_ON_FAILURE("decoration_layers", out.Get(), ring.Get(), outline.Get());
}

TEST_F(DecorationTest, GradientTextAndSecondShadow) {
    // A 4 × 16 column of full coverage.
    ref_ptr<IGBg> glyph = Solid(4, 16);
    GearFontStyle style;
    // COLOR with COLOR2 gives a white-to-black run down the rows. The second shadow sits one pixel
    // left, in green at both ends.
    style.flags = GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_COLOR2 | GEAR_FONT_STYLE_SHADOW2;
    style.color = {255, 255, 255, 255};
    style.color2 = {0, 0, 0, 255};
    style.shadow2Dx = -1;
    style.shadow2Dy = 0;
    style.shadow2Color = {0, 255, 0, 255};
    style.shadow2Color2 = {0, 255, 0, 255};
    RECT cell;
    ref_ptr<IGBg> out = Decorate(glyph.Get(), style, &cell);
    // A shadow at dx −1 adds one column on the left only, so the glyph cell starts at x = 1.
    EXPECT_EQ(cell, (RECT{1, 0, 5, 16}));
    // Red down column 1 follows the same sixteen-row steps as GradientStepsPerRow.
    for (int k = 0; k < 16; ++k) EXPECT_EQ((At(out.Get(), 1, k) >> 16) & 0xFF, uint32_t(255 - 16 * k)) << k;
    EXPECT_EQ(At(out.Get(), 0, 0), 0xFF00FF00u);  // the second shadow shows left of the text
    DUMP_STRIP_ON_FAILURE("decoration_gradient", glyph.Get(), out.Get());
}

TEST_F(DecorationTest, BlurRunsInTwoPassesAboveOne) {
    ref_ptr<IGBg> glyph = Solid(4, 4);
    GearFontStyle style;
    style.flags = GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_BLUR;
    style.color = {255, 255, 255, 255};
    // Blur three pixels sideways only, with no vertical blur.
    style.blurX = 3;
    RECT cell;
    ref_ptr<IGBg> out = Decorate(glyph.Get(), style, &cell);
    // Three columns of margin on each side: 4 + 2 × 3 = 10 wide, height unchanged.
    EXPECT_EQ(*out->GetSize(), (SIZE{10, 4}));
    EXPECT_EQ(cell, (RECT{3, 0, 7, 4}));
    // The same picture unblurred, then (1, 0, 1, 0) and (2, 0, 2, 0).
    style.flags &= ~GEAR_FONT_STYLE_BLUR;
    // Clearing the flag gives the plain decorated glyph that the expectation is rebuilt from.
    ref_ptr<IGBg> sharp = Decorate(glyph.Get(), style);
    ref_ptr<IGBg> expected = MakeBg(10, 4);
    expected->Fill(0, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) expected->GetLineTable()[y][x + 3] = At(sharp.Get(), x, y);
    expected->Blur(1, 0, 1, 0, nullptr);
    expected->Blur(2, 0, 2, 0, nullptr);
    // Only row 2 is compared, pixel for pixel across all ten columns.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(At(out.Get(), x, 2), At(expected.Get(), x, 2)) << x;
    EXPECT_NE(At(out.Get(), 1, 2), 0u);  // spread into the margin
    DUMP_STRIP_ON_FAILURE("decoration_blur", out.Get(), expected.Get());
}

}  // namespace
