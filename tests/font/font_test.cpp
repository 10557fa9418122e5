/*
 * Tests GearFont against two glyph sources. One is the headless block font from FontTest, whose
 * fixed shapes let single alpha values be checked. The other is the system source that
 * SystemFontTest installs for its own tests. A face is opened at oversampling × the cell height,
 * and N × N samples become one alpha byte, so values are multiples of 256/N², with 256 stored as
 * 255. The tests cover lazy opening of the face, metrics, blank and missing codes, gaiji
 * overrides, and whether metrics asked alone equal those of the rendered glyph.
 */
#include <set>
#include <tuple>

#include "engine/base/buffer.h"
#include "font_fixture.h"

namespace {

// The levels a 4 × 4 reduction can give: multiples of 16 up to 240, plus 255 for all sixteen
// samples.
bool IsCoverageLevel(int v) { return v == 255 || (v % 16 == 0 && v <= 240); }

// Fetches the alpha map and expects S_OK; gives an empty vector when no buffer came back.
std::vector<uint8_t> Alpha(GearFont* font, int code, GearGlyphMetrics* metrics = nullptr) {
    ref_ptr<IGBuffer> alpha;
    EXPECT_EQ(font->GetGlyphAlpha(code, reinterpret_cast<IGBuffer**>(alpha.Receive()), metrics), S_OK) << code;
    if (!alpha.Get()) return {};
    auto* p = static_cast<const uint8_t*>(alpha->GetData());
    return std::vector<uint8_t>(p, p + alpha->GetSize());
}

// The block font at cell 64: its black box spans cell columns 6..57 and rows 6..51, a
// checkerboard down to row 28, solid below.
TEST_F(FontTest, BlockGlyphReducesIntoCoverageLevels) {
    ref_ptr<GearFont> font = MakeFont(16);
    // The face is opened on its first use, as it was asked for.
    EXPECT_TRUE(glyphs_.source().opened.empty());
    // Asking for the cell size is the first use here, and it opens the face.
    EXPECT_EQ(font->GetCellSize()[0], 16);
    EXPECT_EQ(font->GetCellSize()[1], 16);
    ASSERT_EQ(glyphs_.source().opened.size(), 1u);
    // 16 × the oversampling of 4.
    EXPECT_EQ(glyphs_.source().opened[0].height, 64);
    // With no face given, the font opens its default face name.
    EXPECT_EQ(glyphs_.source().opened[0].face, GearSjis("ＭＳ ゴシック"));

    GearGlyphMetrics m;
    std::vector<uint8_t> a = Alpha(font.Get(), 0x82A0, &m);  // "あ"
    EXPECT_EQ(m, (GearGlyphMetrics{16, 16, 13, 2, 13}));
    ASSERT_EQ(a.size(), 256u);
    auto px = [&](int x, int y) { return a[size_t(y) * 16 + x]; };
    EXPECT_EQ(px(5, 10), 255);  // 16 solid samples: 256 stored as 255
    EXPECT_EQ(px(5, 3), 128);   // 8 of 16 samples
    EXPECT_EQ(px(1, 10), 128);  // two of four columns inside
    EXPECT_EQ(px(5, 7), 224);   // one checker row, three solid
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(15, 15), 0);
    // Every byte, not only the sampled ones, must be one of the 4 × 4 levels.
    for (uint8_t v : a) EXPECT_TRUE(IsCoverageLevel(v)) << int(v);

    // The image is white with the coverage as alpha.
    ref_ptr<IGBg> image;
    ASSERT_EQ(font->GetGlyphImage(0x82A0, reinterpret_cast<IGBg**>(image.Receive()), nullptr), S_OK);
    EXPECT_TRUE(image->HasAlpha());
    // Alpha 0x80 is the 128 coverage of (5, 3), while the colour stays white.
    EXPECT_EQ(At(image.Get(), 5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(image.Get(), 5, 3), 0x80FFFFFFu);
}

TEST_F(FontTest, BlankAndMissingGlyphs) {
    ref_ptr<GearFont> font = MakeFont(16);
    GearGlyphMetrics m;
    std::vector<uint8_t> space = Alpha(font.Get(), 0x20, &m);
    EXPECT_EQ(m.advance, 8);
    // A space is 8 wide and 16 high, with every byte 0.
    EXPECT_EQ(space, std::vector<uint8_t>(8 * 16, 0));
    // 0x8140 is full width: 16 × 16 = 256 bytes.
    EXPECT_EQ(Alpha(font.Get(), 0x8140, &m).size(), 16u * 16u);

    // Codes with no glyph, codes beyond 16 bits and negative codes all fail.
    for (int code : {0x7F, 0x80, 0x8120, 0x10000, -1}) {
        ref_ptr<IGBg> image;
        EXPECT_EQ(font->GetGlyphImage(code, reinterpret_cast<IGBg**>(image.Receive()), &m), E_FAIL) << code;
    }
    // Metrics alone draw nothing.
    const int drawn = glyphs_.source().bitmapCalls;
    EXPECT_EQ(font->GetGlyphImage(0x82A0, nullptr, &m), S_OK);
    EXPECT_EQ(m.advance, 16);
    EXPECT_EQ(glyphs_.source().bitmapCalls, drawn);
}

TEST_F(FontTest, OversamplingAndDescription) {
    ref_ptr<GearFont> font(new GearFont());
    LOGFONTA description;
    description.lfWeight = 700;
    description.lfItalic = 1;
    std::strcpy(description.lfFaceName, "Face");
    // Cell height 10 with oversampling 2, bold weight and italic.
    ASSERT_EQ(font->CreateIndirect(10, &description, 2), S_OK);
    EXPECT_EQ(font->GetCellSize()[1], 10);
    ASSERT_EQ(glyphs_.source().opened.size(), 1u);
    const plat::FontRequest& asked = glyphs_.source().opened.back();
    // 10 × 2 = 20 is the height asked of the source.
    EXPECT_EQ(asked.height, 20);
    EXPECT_EQ(asked.weight, 700);
    EXPECT_TRUE(asked.italic);
    EXPECT_STREQ(font->GetFaceName(), "Face");
    // With N = 2 every sample adds 64: levels are 0, 64, 128, 192 and 255.
    for (uint8_t v : Alpha(font.Get(), 0x8250)) EXPECT_TRUE(v % 64 == 0 || v == 255) << int(v);
    EXPECT_TRUE(font->CanDraw(0x82A0));
    EXPECT_TRUE(font->IsGdiFont());

    // Size 0 is refused.
    EXPECT_EQ(font->Create(0, nullptr, 4), E_FAIL);
    EXPECT_EQ(font->CreateIndirect(16, nullptr, 0), S_OK);  // a factor below 1 draws at 1
    EXPECT_EQ(font->GetOversampling(), 1);
}

TEST_F(FontTest, GaijiReplaceSingleCodes) {
    ref_ptr<GearFont> font = MakeFont(16);
    ref_ptr<IGBg> mark = MakeBg(24, 24);
    mark->Fill(0x7F123456, nullptr);
    // The mark is 24 × 24, filled with alpha 0x7F.
    ASSERT_EQ(font->SetGaiji(0x9880, mark.Get(), nullptr), S_OK);

    ref_ptr<IGBg> image;
    GearGlyphMetrics m;
    ASSERT_EQ(font->GetGlyphImage(0x9880, reinterpret_cast<IGBg**>(image.Receive()), &m), S_OK);
    EXPECT_EQ(image.Get(), mark.Get());  // the image itself, not a copy
    // Without given metrics, advance and height come from the mark's 24 × 24 size, and the rest
    // follow as 22, 1, 22.
    EXPECT_EQ(m, (GearGlyphMetrics{24, 24, 22, 1, 22}));
    // A gaiji's alpha map is its image's alpha: 0x7F everywhere.
    EXPECT_EQ(Alpha(font.Get(), 0x9880), std::vector<uint8_t>(24 * 24, 0x7F));

    const GearGlyphMetrics given{20, 16, 12, 0, 20};
    // Given metrics replace the derived ones.
    font->SetGaiji(0x9880, mark.Get(), &given);
    EXPECT_EQ(font->GetGlyphImage(0x9880, nullptr, &m), S_OK);
    EXPECT_EQ(m, given);
    font->SetGaiji(0x9880, nullptr, nullptr);
    EXPECT_EQ(font->GetGlyphImage(0x9880, nullptr, &m), S_OK);  // back to the face's glyph
    EXPECT_EQ(m.advance, 16);

    font->SetGaiji(0x41, mark.Get(), nullptr);
    font->Create(16, nullptr, 4);  // making the font again empties the map
    EXPECT_EQ(font->GetGlyphImage(0x41, nullptr, &m), S_OK);
    // 0x41 is the face's half-width glyph again, with advance 8.
    EXPECT_EQ(m.advance, 8);
}

// The real source: the game's faces map to the IPA families, names from the font list
// open themselves, and its glyphs reduce to the same coverage levels.
class SystemFontTest : public FontTest {
protected:
    // Swaps in the system source for these tests. TearDown puts the previous one back before the
    // registry is released.
    void SetUp() override {
        FontTest::SetUp();
        system_ = plat::MakeSystemGlyphSource();
        previous_ = plat::SetCurrentGlyphSource(system_.get());
    }
    void TearDown() override {
        plat::SetCurrentGlyphSource(previous_);
        FontTest::TearDown();
    }
    std::unique_ptr<plat::GlyphSource> system_;
    plat::GlyphSource* previous_ = nullptr;
};

TEST_F(SystemFontTest, GameFacesMapToIpaFamilies) {
    const struct {
        const char* face;
        const char* family;
    } cases[] = {{"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
                 {"ＭＳ 明朝", "IPAMincho"}, {"ＭＳ Ｐ明朝", "IPAPMincho"}};
    for (const auto& c : cases) {
        ref_ptr<GearFont> font = MakeFont(16, c.face);
        // GetFamily reports the family that the face name was mapped to.
        EXPECT_EQ(font->GetFamily(), c.family) << c.face;
    }
    // Any other name still gives a face that draws Japanese.
    ref_ptr<GearFont> other = MakeFont(16, "No Such Face");
    GearGlyphMetrics m;
    EXPECT_EQ(other->GetGlyphImage(0x82A0, nullptr, &m), S_OK);
}

TEST_F(SystemFontTest, GlyphsAndMetricsOfIpaGothic) {
    ref_ptr<GearFont> fixed = MakeFont(16, "ＭＳ ゴシック");
    ref_ptr<GearFont> proportional = MakeFont(16, "ＭＳ Ｐゴシック");
    GearGlyphMetrics wide, narrow, slim;
    // A wide glyph and a narrow letter from the fixed face, and a slim letter from the
    // proportional one.
    std::vector<uint8_t> a = Alpha(fixed.Get(), 0x8ABF, &wide);  // "漢"
    Alpha(fixed.Get(), 'A', &narrow);
    Alpha(proportional.Get(), 'i', &slim);
    EXPECT_EQ(wide.advance, 16);
    EXPECT_EQ(wide.height, 16);
    EXPECT_EQ(narrow.advance, 8);
    EXPECT_LT(slim.advance, 8);
    EXPECT_GT(wide.ascent, 10);
    EXPECT_LT(wide.ascent, 16);
    // The set of alpha values must show antialiasing yet still use only the 4 × 4 levels.
    std::set<int> levels(a.begin(), a.end());
    EXPECT_GT(levels.size(), 4u);  // antialiased, not just on and off
    EXPECT_TRUE(levels.count(255));
    for (int v : levels) EXPECT_TRUE(IsCoverageLevel(v)) << v;
    EXPECT_EQ(fixed->GetCellSize()[1], 16);
    EXPECT_GE(fixed->GetCellSize()[0], 16);
}

// Metrics asked alone skip the rendering: they must be those of the rendered glyph, for
// every face the game names, at several sizes, plain, bold and slanted.
TEST_F(SystemFontTest, MetricsAloneMatchTheRenderedGlyph) {
    std::vector<uint16_t> codes;
    // Every third single-byte code, then every 37th double-byte code from 0x8140.
    for (int code = 0x20; code < 0xFF; code += 3) codes.push_back(static_cast<uint16_t>(code));
    for (int code = 0x8140; code < 0x9FFC; code += 37) codes.push_back(static_cast<uint16_t>(code));
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝"}) {
        // Heights are the ones asked of the source, already oversampled: 64 is 16 × 4, and 3 is a
        // tiny size.
        for (const auto& [height, weight, italic] : {std::tuple{64, 400, false}, std::tuple{40, 400, false},
                                                     std::tuple{96, 400, false}, std::tuple{3, 400, false},
                                                     std::tuple{64, 700, false}, std::tuple{64, 400, true}}) {
            plat::FontRequest request;
            request.face = GearSjis(face);
            request.height = height;
            request.weight = weight;
            request.italic = italic;
            std::unique_ptr<plat::GlyphFace> glyphs = system_->Open(request);
            ASSERT_NE(glyphs, nullptr);
            int drawn = 0;
            for (uint16_t code : codes) {
                plat::GlyphBitmap full, alone;
                // true asks for the bitmap and false for metrics only; both must agree on whether
                // the code exists.
                const bool rendered = glyphs->Glyph(code, true, &full);
                ASSERT_EQ(glyphs->Glyph(code, false, &alone), rendered) << std::hex << code;
                if (!rendered) continue;
                // Counts glyphs with pixels; blank glyphs still have their metrics compared.
                drawn += !full.bits.empty();
                EXPECT_TRUE(alone.bits.empty());
                EXPECT_EQ(std::tuple(alone.cellIncX, alone.originX, alone.originY, alone.blackBoxX, alone.blackBoxY),
                          std::tuple(full.cellIncX, full.originX, full.originY, full.blackBoxX, full.blackBoxY))
                    << face << " " << height << " " << std::hex << code;
            }
            // More than 100 drawn glyphs per face and size, so the comparison covers real ink.
            EXPECT_GT(drawn, 100) << face << " " << height;
        }
    }
}

TEST_F(SystemFontTest, FontListNamesOpenTheirOwnFamily) {
    // Each listed family must open under its own name, and the list gives it a height of 16.
    std::vector<plat::FontFamilyInfo> families = system_->Families();
    std::set<std::string> names;
    for (const auto& f : families) names.insert(f.name);
    for (const char* ipa : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"}) EXPECT_TRUE(names.count(ipa)) << ipa;
    for (const auto& f : families) {
        ref_ptr<GearFont> font(new GearFont());
        ASSERT_EQ(font->Create(12, f.name.c_str(), 4), S_OK);
        EXPECT_EQ(font->GetFamily(), f.name);
        EXPECT_EQ(f.height, 16);
    }
}

}  // namespace
