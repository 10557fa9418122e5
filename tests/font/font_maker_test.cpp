/*
 * Tests GearFontMaker, which keeps a font and a GearFontStyle under a style GUID and hands back
 * decorated glyph images, margins and metrics from GetFont. It caches the images in an IGIfCache2
 * whose keys the tests build from code × 65536. Before each test the fixture registers a 16-pixel
 * block font under kStyle with an edged white style, and Glyph wraps GetFont and expects success.
 * The tests cover cache reuse, invalidation when a style is registered again, the cache limit and
 * trimming, unknown styles, and the font list.
 */
#include "engine/config/cdb_node.h"
#include "engine/font/gear_font_maker.h"
#include "engine/font/glyph_decoration.h"
#include "font_fixture.h"

namespace {

// Two style ids; only kStyle is ever registered.
constexpr GUID kStyle = MakeGUID("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kOther = MakeGUID("{66666666-2222-3333-4444-555555555555}");

// White text with a one-pixel black edge at alpha 0x7F.
GearFontStyle EdgedWhite() {
    GearFontStyle style;
    style.flags = 0x3003;
    style.color = style.color2 = {255, 255, 255, 255};
    style.edgeSize = 1;
    style.edgeColor = style.edgeColor2 = {0, 0, 0, 0x7F};
    return style;
}

class FontMakerTest : public FontTest {
protected:
    // Each test starts with kStyle already registered to font_.
    void SetUp() override {
        FontTest::SetUp();
        maker_ = ref_ptr<GearFontMaker>(new GearFontMaker());
        font_ = MakeFont(16);
        const GearFontStyle style = EdgedWhite();
        ASSERT_EQ(maker_->RegisterFont(&kStyle, font_.Get(), &style), S_OK);
    }
    ref_ptr<IGBg> Glyph(int code, const GUID& style, RECT* rect = nullptr, GearGlyphMetrics* m = nullptr) {
        ref_ptr<IGBg> image;
        EXPECT_EQ(maker_->GetFont(code, &style, reinterpret_cast<IGBg**>(image.Receive()), rect, m), S_OK);
        return image;
    }
    ref_ptr<GearFontMaker> maker_;
    ref_ptr<GearFont> font_;
};

TEST_F(FontMakerTest, CacheAnswersTheSameImageUntilReregistered) {
    RECT rect;
    GearGlyphMetrics m;
    ref_ptr<IGBg> first = Glyph(0x82A0, kStyle, &rect, &m);
    // bitmapCalls counts renderings in the headless source; a cache hit must not add one.
    const int drawn = glyphs_.source().bitmapCalls;
    ref_ptr<IGBg> second = Glyph(0x82A0, kStyle);
    // The very same object, not an equal copy.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(glyphs_.source().bitmapCalls, drawn);
    // The 16 × 16 glyph grows by its one-pixel edge to 18 × 18, with the glyph cell at (1, 1).
    EXPECT_EQ(rect, (RECT{1, 1, 17, 17}));
    EXPECT_EQ(m, (GearGlyphMetrics{16, 16, 13, 2, 13}));
    EXPECT_EQ(*first->GetSize(), (SIZE{18, 18}));

    const GearFontStyle style = EdgedWhite();
    // Registering the style again, even with equal values, makes the next request build a new
    // image.
    maker_->RegisterFont(&kStyle, font_.Get(), &style);
    ref_ptr<IGBg> third = Glyph(0x82A0, kStyle);
    EXPECT_NE(third.Get(), first.Get());

    // Metrics alone are not cached.
    RECT margins;
    EXPECT_EQ(maker_->GetFont(0x82A2, &kStyle, nullptr, &margins, &m), S_OK);
    EXPECT_EQ(margins, (RECT{1, 1, 17, 17}));
    // 0x82A2 × 65536 overflows int, so the product is formed unsigned and only then cast.
    const int32_t key = int32_t(uint32_t(0x82A2) * 65536u + 1);
    EXPECT_FALSE(maker_->GetCache()->Exists(key));
    EXPECT_TRUE(maker_->GetCache()->Exists(int32_t(uint32_t(0x82A0) * 65536u + 1)));
    DUMP_STRIP_ON_FAILURE("font_maker_cache", first.Get(), third.Get());
}

TEST_F(FontMakerTest, CacheTrimsAtItsLimit) {
    ASSERT_EQ(maker_->SetCacheLimit(3), S_OK);
    EXPECT_EQ(maker_->GetCacheLimit(), 3);
    for (int code = 0x41; code < 0x46; ++code) Glyph(code, kStyle);  // released at once
    IGIfCache2* cache = maker_->GetCache();
    // Looks up a code's entry under the key form used in this test.
    auto held = [&](int code) { return cache->Exists(int32_t(uint32_t(code) * 65536u)); };
    // Each addition trims while the maker still holds the new glyph: that one is not counted.
    EXPECT_FALSE(held(0x41));
    EXPECT_TRUE(held(0x42) && held(0x43) && held(0x44) && held(0x45));
    // An explicit Trim, with no glyph held outside, brings the count down to the limit of 3 by
    // dropping 0x42.
    maker_->GetCache()->Trim();
    EXPECT_FALSE(held(0x42));
    EXPECT_TRUE(held(0x43) && held(0x44) && held(0x45));

    // ClearCache removes every entry.
    EXPECT_EQ(maker_->ClearCache(), S_OK);
    EXPECT_FALSE(held(0x45));
    // Emptying keeps the limit: glyphs made afterwards are cached again.
    EXPECT_EQ(maker_->GetCacheLimit(), 3);
    ref_ptr<IGBg> again = Glyph(0x46, kStyle);
    EXPECT_TRUE(held(0x46));
}

TEST_F(FontMakerTest, UnknownStylesAndInfo) {
    ref_ptr<IGBg> image;
    // An unregistered style fails both lookups, yet unregistering it still reports success.
    EXPECT_EQ(maker_->GetFont(0x41, &kOther, reinterpret_cast<IGBg**>(image.Receive()), nullptr, nullptr), E_FAIL);
    EXPECT_EQ(maker_->GetFontInfo(&kOther, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(maker_->UnregisterFont(&kOther), S_OK);
    ref_ptr<IGFont> font;
    GearFontStyle style;
    // GetFontInfo returns the registered font object itself together with its style.
    ASSERT_EQ(maker_->GetFontInfo(&kStyle, reinterpret_cast<IGFont**>(font.Receive()), &style), S_OK);
    EXPECT_EQ(font.Get(), static_cast<IGFont*>(font_.Get()));
    EXPECT_EQ(style.flags, 0x3003u);
    EXPECT_EQ(style.edgeColor.alpha, 0x7F);
    EXPECT_EQ(maker_->UnregisterFont(&kStyle), S_OK);
    // Once unregistered, kStyle fails like any unknown style.
    EXPECT_EQ(maker_->GetFontInfo(&kStyle, nullptr, nullptr), E_FAIL);
    // A code the font cannot draw fails through.
    EXPECT_EQ(maker_->MakeCharImage(0x7F, font_.Get(), &style, reinterpret_cast<IGBg**>(image.Receive()), nullptr,
                                    nullptr),
              E_FAIL);
}

// The list is made when first asked for, once.
TEST_F(FontMakerTest, FontListSkipsVerticalFaces) {
    // Making the maker must not yet have asked the source for its families.
    EXPECT_EQ(glyphs_.source().familyCalls, 0) << "made with the maker";
    IGCDBNode* list = maker_->GetFontList();
    ASSERT_NE(list, nullptr);
    // A second call returns the same node, and the source has been asked only once.
    EXPECT_EQ(maker_->GetFontList(), list);
    EXPECT_EQ(glyphs_.source().familyCalls, 1);
    IGCDBNode* gothic = list->FindNode("fontlist/HeadlessGothic");
    ASSERT_NE(gothic, nullptr);
    EXPECT_NE(list->FindNode("fontlist/HeadlessMincho"), nullptr);
    // The name with a leading '@' is not listed.
    EXPECT_EQ(list->FindNode("fontlist/@HeadlessGothic"), nullptr);
    auto value = [&](const char* name) {
        auto* data = static_cast<IGCDBDataLong*>(gothic->FindData(name));
        return data ? data->GetValue() : -1;
    };
    // Values come from the headless source's family entry; −1 means the value is absent.
    EXPECT_EQ(value("isfixed"), 1);
    EXPECT_EQ(value("height"), 16);
    EXPECT_EQ(value("width_ave"), 8);
    EXPECT_EQ(value("width_max"), 16);
}

}  // namespace
