/*
 * Unit tests for the background sprite (GearSpriteBg), the box sprite (GearSpriteBox) and the
 * GearColor record, built on the SpriteTest fixture. Pictures come from MakeBg, their metadata
 * from SetInfo, and single pixels are read back with At. A sprite's values are set first, then
 * UpdateState makes them current and reports whether anything changed, and then Draw paints the
 * given state into a target clipped by a dirty rectangle.
 */
#include <numbers>

#include "engine/sprite/sprite_bg.h"
#include "sprite_fixture.h"

namespace {

using SpriteBg = SpriteTest;

// Returns the sprite's current source rectangle. The -1 start values show up in a failed
// comparison if GetSourceRect leaves any field unwritten.
RECT SourceOf(GearSpriteBg& s) {
    RECT r{-1, -1, -1, -1};
    s.GetSourceRect(&r);
    return r;
}

// A 200-wide strip with num 4 and width 50 splits into four 50 x 10 cells. The first cell is
// selected initially, and an out-of-range index is clamped to the nearest cell.
TEST_F(SpriteBg, PatternStripSelectsACellLimitedToTheStrip) {
    ref_ptr<IGBg> strip = MakeBg(200, 10, false);
    SetInfo(strip.Get(), [](IGCDBNode* t) {
        t->CreateLong("PgxInfo/num")->SetValue(4);
        t->CreateLong("PgxInfo/width")->SetValue(50);
        t->CreateLong("PgxInfo/height")->SetValue(10);
    });
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    ASSERT_EQ(s->SetBg(strip.Get()), S_OK);
    EXPECT_EQ(SourceOf(*s), (RECT{0, 0, 50, 10}));
    EXPECT_EQ(s->GetSize()[0], 50);
    struct Case {
        int index;
        RECT cell;
    } cases[] = {{2, {100, 0, 150, 10}}, {9, {150, 0, 200, 10}}, {-3, {0, 0, 50, 10}}};
    for (const Case& c : cases) {
        EXPECT_EQ(s->SelectPattern(c.index), S_OK);
        EXPECT_EQ(SourceOf(*s), c.cell) << "index " << c.index;
    }
    // A picture that is no strip shows whole.
    ref_ptr<IGBg> plain = MakeBg(30, 20, false);
    s->SetBg(plain.Get());
    EXPECT_EQ(SourceOf(*s), (RECT{0, 0, 30, 20}));
}

// The layer rectangle is stored as left, top, right, bottom in array slots 0..3, so face/1 gives a
// 20 x 10 size.
TEST_F(SpriteBg, LayersSelectTheirRectangleAndAMissingOneSelectsNothing) {
    ref_ptr<IGBg> sheet = MakeBg(64, 64, false);
    SetInfo(sheet.Get(), [](IGCDBNode* t) {
        IGCDBDataLongArray* r = t->CreateLongArray("LayerInfo/face/1/rect");
        r->SetValue(5, 0), r->SetValue(6, 1), r->SetValue(25, 2), r->SetValue(16, 3);
    });
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    ASSERT_EQ(s->SetBgLayer(sheet.Get(), "face", 1), S_OK);
    EXPECT_EQ(SourceOf(*s), (RECT{5, 6, 25, 16}));
    EXPECT_EQ(s->GetSize()[0], 20);
    EXPECT_EQ(s->GetSize()[1], 10);
    // SelectLayer returns S_OK for an unknown name but empties the source rectangle and the size.
    EXPECT_EQ(s->SelectLayer("hand", 0), S_OK) << "no error for a missing layer";
    EXPECT_EQ(SourceOf(*s), (RECT{0, 0, 0, 0}));
    EXPECT_EQ(s->GetSize()[0], 0);
    // Drawn: nothing.
    ref_ptr<IGBg> target = MakeBg(64, 64, false, 0x123456);
    s->UpdateState(nullptr, nullptr);
    const RECT all{0, 0, 64, 64};
    s->Draw(target.Get(), s->GetState(), &all);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(At(target.Get(), x, y), 0x123456u);
}

// Without a picture, every setter returns E_FAIL, GetBg leaves the out pointer at null, and the
// size stays zero.
TEST_F(SpriteBg, OperationsWithoutAPictureFailAndChangeNothing) {
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    const RECT r{0, 0, 5, 5};
    IGBg* out = nullptr;
    EXPECT_EQ(s->SetSourceRect(&r), E_FAIL);
    EXPECT_EQ(s->SelectPattern(0), E_FAIL);
    EXPECT_EQ(s->SelectLayer("a", 0), E_FAIL);
    EXPECT_EQ(s->GetBg(&out, nullptr), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s->GetSize()[0], 0);
    // Dropping the picture also drops the provider.
    struct Provider : GearUnknownImpl<IGImage> {
        HRESULT Update(GearSpriteBg*) override { return S_OK; }
    };
    ref_ptr<IGImage> provider(new Provider());
    ref_ptr<IGBg> bg = MakeBg(4, 4, false);
    s->SetBg(bg.Get());
    s->SetImageSource(provider.Get());
    EXPECT_EQ(s->SetBg(nullptr), S_OK);
    EXPECT_EQ(s->GetImageSource(), nullptr);
    EXPECT_EQ(s->GetBg(&out, nullptr), E_FAIL);
}

// Two SetSourceRect calls between frames count as one change, and the later rectangle wins, giving
// size 20.
TEST_F(SpriteBg, PendingValuesShowWholeInTheNextFrameWithOneChange) {
    ref_ptr<IGBg> bg = MakeBg(40, 40, false);
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    s->SetBg(bg.Get());
    s->UpdateState(nullptr, nullptr);
    // The first UpdateState takes the new picture, so this second one has nothing left to report.
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
    const RECT first{0, 0, 10, 10}, second{0, 0, 20, 20};
    s->SetSourceRect(&first);
    s->SetSourceRect(&second);
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
    EXPECT_EQ(s->GetState()->size[0], 20);
    s->SetBlendMode(GEAR_BLT_ADD);
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr)) << "a blend mode is a change";
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
}

// The provider is called on each of the four UpdateState calls. The blend mode it sets on the
// second call makes both the second and the third call report a change. Only the fourth reports
// none.
TEST_F(SpriteBg, ProviderSetsValuesThatShowInTheNextFrame) {
    struct Provider : GearUnknownImpl<IGImage> {
        HRESULT Update(GearSpriteBg* sprite) override {
            if (++calls == 2) sprite->SetBlendMode(GEAR_BLT_ADD);
            return S_OK;
        }
        int calls = 0;
    };
    ref_ptr<IGBg> bg = MakeBg(8, 8, false);
    ref_ptr<Provider> provider(new Provider());
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    s->SetBg(bg.Get());
    s->SetImageSource(provider.Get());
    s->UpdateState(nullptr, nullptr);
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr)) << "the provider's new value is pending";
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr)) << "and drawn now";
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
    EXPECT_EQ(provider->calls, 4);
}

// The corners are taken in the order top-left, top-right, bottom-left, bottom-right.
TEST_F(SpriteBg, TrapezoidIsDrawnAsAQuadNotAsAParallelogram) {
    ref_ptr<IGBg> bg = MakeBg(10, 10, false, 0xFFFFFF);
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    s->SetBg(bg.Get());
    // Top and bottom edges equally wide, the right edge twice as long as the left one.
    GearSpriteState state;
    state.hasMatrix = true;
    state.size[0] = state.size[1] = 10;
    // A parallelogram built from the first three corners would end at (10,10). The true bottom
    // edge runs from (0,10) to (10,20).
    const float corners[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 20, 0}};
    std::memcpy(state.corners, corners, sizeof corners);
    s->UpdateState(nullptr, nullptr);
    ref_ptr<IGBg> target = MakeBg(32, 32, false);
    const RECT all{0, 0, 32, 32};
    s->Draw(target.Get(), &state, &all);
    // At x 8 the bottom edge lies at y 18, so (8,15) is inside the quad but below the
    // parallelogram's y 10.
    EXPECT_EQ(At(target.Get(), 8, 15), 0xFFFFFFu) << "inside the trapezoid, outside the parallelogram";
    // At x 1 the bottom edge lies at y 11, so y 15 falls outside the quad.
    EXPECT_EQ(At(target.Get(), 1, 15), 0u) << "below the left edge";
}

// A dirty rectangle that touches the picture's box by one pixel, on any side, gets that
// pixel; one that ends where the box begins gets nothing. Plain and upright-matrix states,
// unscaled and scaled (10 x 10 drawn 20 x 20).
TEST_F(SpriteBg, RectanglesAtTheEdgesOfThePicture) {
    ref_ptr<IGBg> bg = MakeBg(10, 10, false, 0xFFFFFF);
    ref_ptr<GearSpriteBg> s(new GearSpriteBg());
    s->SetBg(bg.Get());
    s->UpdateState(nullptr, nullptr);
    for (const bool matrix : {false, true}) {
        for (const int size : {10, 20}) {
            GearSpriteState state;
            state.size[0] = state.size[1] = size;
            // With position 5, a size of 10 covers pixels 5..14 and a size of 20 covers 5..24, so
            // end is 15 or 25.
            state.position[0] = state.position[1] = 5;
            if (matrix) {
                state.hasMatrix = true;
                // The matrix corners describe the same upright box as the plain position and size,
                // so both paths must clip alike.
                const float e = 5.0f + float(size);
                const float corners[4][3] = {{5, 5, 0}, {e, 5, 0}, {5, e, 0}, {e, e, 0}};
                std::memcpy(state.corners, corners, sizeof corners);
            }
            const int end = 5 + size;
            const struct {
                RECT rect;
                int x, y;
                bool drawn;
            } cases[] = {
                {{0, 0, 6, 6}, 5, 5, true},         {{end - 1, end - 1, 40, 40}, end - 1, end - 1, true},
                {{0, 8, 6, 9}, 5, 8, true},         {{end - 1, 0, 40, 6}, end - 1, 5, true},
                {{0, 0, 5, 40}, 4, 8, false},       {{end, 0, 40, 40}, end, 8, false},
                {{0, end, 40, 40}, 8, end, false},  {{0, 0, 40, 5}, 8, 4, false},
            };
            for (const auto& c : cases) {
                ref_ptr<IGBg> target = MakeBg(40, 40, false);
                s->Draw(target.Get(), &state, &c.rect);
                EXPECT_EQ(At(target.Get(), c.x, c.y), c.drawn ? 0xFFFFFFu : 0u)
                    << "matrix " << matrix << " size " << size << " at " << c.x << "," << c.y;
            }
        }
    }
}

// A new box starts at opaque white, so setting that same word again is not a change.
TEST_F(SpriteBg, BoxReportsAChangeOnlyForANewColourOrMode) {
    ref_ptr<GearSpriteBox> box(new GearSpriteBox());
    box->SetSize(4, 4);
    box->UpdateState(nullptr, nullptr);
    uint32_t colour = 0;
    box->GetColor(&colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu) << "opaque white";
    box->SetColor(0xFFFFFFFFu);
    EXPECT_FALSE(box->UpdateState(nullptr, nullptr));
    box->SetColor(0x80FF0000u);
    EXPECT_TRUE(box->UpdateState(nullptr, nullptr));
    box->SetBlendMode(GEAR_BLT_ADD);
    EXPECT_TRUE(box->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(box->UpdateState(nullptr, nullptr));
}

// 128 x 128 / 255 gives about 64, and blue 255 scaled by that opacity onto black gives 0x40.
TEST_F(SpriteBg, BoxOpacityIsTheStateAlphaTimesTheColourAlpha) {
    // Blue 255 at alpha 128 under a parent of alpha 128: opacity 64.
    GearSprite parent;
    parent.SetAlpha(128);
    ref_ptr<GearSpriteBox> box(new GearSpriteBox());
    box->SetSize(4, 4);
    box->SetPosition(2, 2, 0);
    // SetRGBA reads red from the top byte, so 0x0000FF80 is blue 255 at alpha 128.
    box->SetColor(GearColor().SetRGBA(0x0000FF80u).Word());
    parent.UpdateState(nullptr, nullptr);
    // The box takes its inherited alpha from the parent's state, so the parent must be updated
    // first.
    box->UpdateState(parent.GetState(), nullptr);
    ref_ptr<IGBg> target = MakeBg(8, 8, false);
    const RECT dirty{0, 0, 4, 8};  // the right half stays untouched
    box->Draw(target.Get(), box->GetState(), &dirty);
    // The box covers x 2..5. Pixel (4,2) lies inside the box but outside the dirty rectangle, and
    // (1,2) lies left of the box.
    EXPECT_EQ(At(target.Get(), 2, 2), 0x000040u);
    EXPECT_EQ(At(target.Get(), 3, 5), 0x000040u);
    EXPECT_EQ(At(target.Get(), 4, 2), 0u);
    EXPECT_EQ(At(target.Get(), 1, 2), 0u);
}

// SetRGBA takes red from the highest byte, while Word packs the bytes as alpha, blue, green, red
// from high to low.
TEST(GearColorRecord, SetRgbaReadsRedFirstAndTheWordIsAbgr) {
    GearColor c;
    c.SetRGBA(0x11223344u);
    EXPECT_EQ(c.red, 0x11);
    EXPECT_EQ(c.green, 0x22);
    EXPECT_EQ(c.blue, 0x33);
    EXPECT_EQ(c.alpha, 0x44);
    EXPECT_EQ(c.Word(), 0x44332211u);
    uint32_t raw = 0;
    // Copying the record's four bytes into a word checks that the fields are laid out red first,
    // so on a little-endian machine they read back as the same value Word returns.
    std::memcpy(&raw, &c, 4);
    EXPECT_EQ(raw, 0x44332211u) << "the record's bytes read as one little-endian word";
}

}  // namespace
