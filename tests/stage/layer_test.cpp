/*
 * Checks GearScLayer's cross-fade between a shown sprite and the next one, counted on the frame
 * clock. A new sprite fades up to its own alpha and an old one fades out, while a zero time swaps
 * at once. The same sprite or null as the next sprite, placement from plane info, and leaving and
 * rejoining the tree are also covered. The fixture hangs the layer under the frame root and gives
 * it two 200 × 100 opaque sprites. A sprite dropped from the layer is detached only on a later
 * frame, which is why many checks step one extra frame first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/stage/sc_layer.h"
#include "stage_fixture.h"

namespace {

class Layer : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        layer = ref_ptr<GearScLayer>(new GearScLayer());
        root->AddChild(layer.Get(), 0);
        Frame();
    }
    void BeforeStop() override {
        layer.Release();
        a.Release();
        b.Release();
    }
    static ref_ptr<GearSprite> Sprite(uint8_t alpha = 255) {
        ref_ptr<GearSprite> s(new GearSprite());
        s->SetSize(200, 100);
        s->SetAlpha(alpha);
        return s;
    }
    bool IsChild(GearSprite* s) { return s->GetParent() == layer.Get(); }

    ref_ptr<GearScLayer> layer;
    ref_ptr<GearSprite> a = Sprite(), b = Sprite();
};

TEST_F(Layer, CrossFadeCurvesAtChosenTimes) {
    layer->SetSprite(a.Get(), 0);
    Frame();
    ASSERT_TRUE(IsChild(a.Get()));
    EXPECT_FALSE(layer->IsFading());

    layer->SetSprite(b.Get(), 1000);
    EXPECT_TRUE(layer->IsFading());
    // Elapsed ms -> {new sprite's alpha, old sprite's alpha}: the new one eases in over the
    // first 900 ms at 1.2 times the curve, the old one waits 300 ms and then falls to 0
    // over 500 ms on 1 - cos.
    struct Point {
        // Point pairs a time in ms with the expected alpha of the new sprite and of the old
        // sprite.
        uint32_t t;
        int in, out;
    };
    const std::vector<Point> points = {
        {100, 63, 255}, {299, 169, 255}, {450, 229, 227}, {530, 253, 191},
        {540, 255, 185}, {550, 255, 180}, {799, 255, 0},  {800, 255, 0},
    };
    uint32_t at = 0;
    for (const Point& p : points) {
        // FramesFor advances only by the gap since the previous point, so the time reached is the
        // point's own time.
        FramesFor(p.t - at);
        at = p.t;
        EXPECT_EQ(b->GetAlpha(), p.in) << "at " << p.t << " ms";
        EXPECT_EQ(a->GetAlpha(), p.out) << "at " << p.t << " ms";
    }
    // The fade still counts as running at 800 ms, even though both alphas have settled. It ends
    // only once the full 1000 ms has passed.
    EXPECT_TRUE(layer->IsFading());
    FramesFor(200);
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->CurrentSprite(), b.Get());
    EXPECT_EQ(layer->NextSprite(), nullptr);
    Frame();
    EXPECT_FALSE(a->HasParent()) << "the old sprite leaves the layer";
    EXPECT_TRUE(IsChild(b.Get()));
}

TEST_F(Layer, OneMillisecondFadeShowsTheNewAtOnceAndEndsAfterOneMs) {
    layer->SetSprite(a.Get(), 0);
    Frame();
    // With a 1 ms fade, the first step already shows the new sprite at 255 and the old at 0, yet
    // the fade ends only one millisecond later.
    layer->SetSprite(b.Get(), 1);
    Frame(0);
    EXPECT_TRUE(layer->IsFading());
    EXPECT_EQ(b->GetAlpha(), 255);
    EXPECT_EQ(a->GetAlpha(), 0);
    Frame(1);
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->CurrentSprite(), b.Get());
}

TEST_F(Layer, NewSpriteFadesToItsOwnAlphaAndKeepsIt) {
    ref_ptr<GearSprite> half = Sprite(128);
    layer->SetSprite(half.Get(), 1000);
    FramesFor(450);
    EXPECT_EQ(half->GetAlpha(), 115);  // 1.2 x 96, the curve's 0.75 of 128
    FramesFor(150);
    // By 600 ms the 1.2 factor has carried the sprite past its curve, and it is held at its own
    // alpha of 128, not 255.
    EXPECT_EQ(half->GetAlpha(), 128);
    layer->EndFade();
    EXPECT_EQ(half->GetAlpha(), 128);
    EXPECT_EQ(layer->CurrentSprite(), half.Get());
}

TEST_F(Layer, EndFadeMidwayRestoresTheNewSpritesAlpha) {
    layer->SetSprite(a.Get(), 0);
    layer->SetSprite(b.Get(), 1000);
    FramesFor(100);
    ASSERT_LT(b->GetAlpha(), 255);
    layer->EndFade();
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(b->GetAlpha(), 255);
    EXPECT_EQ(layer->CurrentSprite(), b.Get());
    Frame();
    EXPECT_FALSE(a->HasParent());
}

TEST_F(Layer, SameSpriteOnlyEndsTheFadeAndNullEmptiesTheLayer) {
    layer->SetSprite(a.Get(), 0);
    layer->SetSprite(b.Get(), 1000);
    FramesFor(100);
    layer->SetSprite(b.Get(), 500);  // now the shown one
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->CurrentSprite(), b.Get());

    // A null sprite with 500 ms fades the shown sprite out. It holds full alpha for 150 ms (30%)
    // and has gone once 500 ms have passed.
    layer->SetSprite(nullptr, 500);
    EXPECT_TRUE(layer->IsFading());
    FramesFor(149);
    EXPECT_EQ(b->GetAlpha(), 255) << "the old sprite waits 30% of the time";
    FramesFor(51);
    EXPECT_LT(b->GetAlpha(), 255);
    FramesFor(300);
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->CurrentSprite(), nullptr);
    Frame();
    EXPECT_FALSE(b->HasParent());

    layer->SetSprite(a.Get(), 0);
    Frame();
    // Null with zero time empties the layer at once, and the old sprite is detached on the next
    // frame.
    layer->SetSprite(nullptr, 0);
    EXPECT_EQ(layer->CurrentSprite(), nullptr);
    Frame();
    EXPECT_FALSE(a->HasParent());
    EXPECT_EQ(layer->ChildCount(), 0u);
}

TEST_F(Layer, PlaneInfoPlacesTheShownSpriteFromTheBottomEdge) {
    layer->SetSprite(a.Get(), 0);
    // The values are x, y, alpha and two zooms, where 4096 is a scale of 1, so 8192 gives scaleX
    // 2. The y position is measured from the bottom edge: −20 + 600 − 100 (the sprite's height) =
    // 480.
    layer->SetPlaneInfo({30, -20, 200, 8192, 4096});
    EXPECT_EQ(a->GetPosition()[0], 30.0f);
    EXPECT_EQ(a->GetPosition()[1], -20.0f + 600 - 100);
    EXPECT_EQ(a->GetAlpha(), 200);
    ASSERT_NE(a->GetMatrix(), nullptr);
    EXPECT_EQ(a->MatrixBuilder().transform[0].scaleX, 2.0f);
    EXPECT_EQ(a->MatrixBuilder().transform[0].scaleY, 1.0f);
    const std::vector<float> zoomed(a->GetMatrix(), a->GetMatrix() + 16);

    // Unit zoom leaves the earlier scale in place.
    layer->SetPlaneInfo({0, 0, 255, 4096, 4096});
    ASSERT_NE(a->GetMatrix(), nullptr);
    EXPECT_EQ(std::vector<float>(a->GetMatrix(), a->GetMatrix() + 16), zoomed);
    // With y 0 the sprite sits at 0 + 600 − 100 = 500.
    EXPECT_EQ(a->GetPosition()[1], 500.0f);

    // A sprite still fading in is left alone.
    b->SetPosition(7, 7, 0);
    layer->SetSprite(b.Get(), 1000);
    // Only the shown sprite a is placed. b is still fading in and keeps its (7, 7) position, while
    // the layer stores the new plane info.
    layer->SetPlaneInfo({10, 10, 255, 4096, 4096});
    EXPECT_EQ(b->GetPosition()[0], 7.0f);
    EXPECT_EQ(a->GetPosition()[0], 10.0f);
    EXPECT_EQ(layer->PlaneInfo(), (ScPlaneInfo{10, 10, 255, 4096, 4096}));
}

TEST_F(Layer, LeavingAndRejoiningTheTreeKeepsTheSpriteAndEndsTheFade) {
    layer->SetSprite(a.Get(), 0);
    Frame();
    layer->SetSprite(b.Get(), 1000);
    FramesFor(100);
    // Detaching in the middle of a fade ends the fade with b as the shown sprite, and rejoining
    // restores only b. Two frames pass before b is back in the live tree.
    layer->Detach();
    Frame();
    EXPECT_FALSE(layer->HasParent());
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->CurrentSprite(), b.Get());

    root->AddChild(layer.Get(), 5);
    Frame();
    Frame();
    EXPECT_TRUE(IsChild(b.Get()));
    EXPECT_EQ(b->GetRoot(), root.Get()) << "the shown sprite is in the live tree again";
    EXPECT_FALSE(a->HasParent());
    EXPECT_EQ(layer->ChildCount(), 1u);
}

}  // namespace
