/*
 * Checks the image effector's plain copy, outline, drop shadow and tint against a 10 × 10
 * transparent picture holding an opaque blue 6 × 6 square, reading single pixels of each result.
 * The fixture builds that source for each test and wraps Apply so every call is expected to return
 * S_OK and hand back a new image through its out pointer. Sizes and coordinates are worked out
 * from the effect parameters.
 */
#include "engine/font/gear_image_effector.h"
#include "font_fixture.h"

namespace {

class ImageEffectorTest : public FontTest {
protected:
    ref_ptr<IGBg> Apply(const GearImageEffectParam& param, IGBg* source) {
        ref_ptr<IGBg> out;
        // EXPECT is used here because gtest's ASSERT macros cannot return from a function that
        // returns a value, so a failing call lets the test go on with whatever out holds.
        EXPECT_EQ(effector_.Apply(&param, source, reinterpret_cast<IGBg**>(out.Receive())), S_OK);
        return out;
    }
    GearImageEffector effector_;
    ref_ptr<IGBg> source_ = MakeSource();

    // 10 × 10, opaque blue 6 × 6 in the middle.
    static ref_ptr<IGBg> MakeSource() {
        ref_ptr<IGBg> bg(new GearBg());
        bg->Create(10, 10, true, false);
        // A null rectangle clears the whole picture to 0 first, which is why the border around the
        // square reads as 0 later.
        bg->Fill(0, nullptr);
        RECT inner{2, 2, 8, 8};
        // RECT's right and bottom are exclusive, so {2, 2, 8, 8} covers columns and rows 2 to 7,
        // the 6 × 6 square.
        bg->Fill(0xFF0000FF, &inner);
        return bg;
    }
};

TEST_F(ImageEffectorTest, PlainCopyOutlineAndShadowPlacement) {
    GearImageEffectParam none;
    ref_ptr<IGBg> copy = Apply(none, source_.Get());
    EXPECT_EQ(*copy->GetSize(), (SIZE{10, 10}));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(copy.Get(), x, y), At(source_.Get(), x, y)) << x << "," << y;

    GearImageEffectParam outline;
    outline.outlineMode = 1;
    outline.outlineSize = 2;
    outline.outlineColor = {255, 0, 0, 255};
    ref_ptr<IGBg> outlined = Apply(outline, source_.Get());
    // An outline of size 2 pads every side by 2: 10 + 2 + 2 = 14 in each direction.
    EXPECT_EQ(*outlined->GetSize(), (SIZE{14, 14}));
    EXPECT_EQ(At(outlined.Get(), 7, 7), 0xFF0000FFu);  // the source at (2, 2)
    // The blue now starts at column 4, so column 2 is two pixels out and takes the outline red,
    // while column 1, three pixels out, stays transparent.
    EXPECT_EQ(At(outlined.Get(), 2, 7), 0xFFFF0000u);  // two pixels out of the blue
    EXPECT_EQ(At(outlined.Get(), 1, 7), 0u);

    GearImageEffectParam shadow;
    shadow.shadowMode = 1;
    shadow.shadowDx = -3;
    shadow.shadowDy = 4;
    shadow.shadowColor = {0, 0, 0, 255};
    ref_ptr<IGBg> shaded = Apply(shadow, source_.Get());
    // A shadow offset of (-3, 4) widens the canvas by 3 and heightens it by 4, giving 13 × 14;
    // with a negative dx the source moves 3 columns right.
    EXPECT_EQ(*shaded->GetSize(), (SIZE{13, 14}));
    EXPECT_EQ(At(shaded.Get(), 3 + 5, 5), 0xFF0000FFu);   // source at (3, 0)
    EXPECT_EQ(At(shaded.Get(), 2, 4 + 7), 0xFF000000u);   // shadow at (0, 4)
    DUMP_STRIP_ON_FAILURE("image_effector", copy.Get(), outlined.Get(), shaded.Get());
}

TEST_F(ImageEffectorTest, TintReplacesTheColours) {
    GearImageEffectParam tint;
    tint.colorMode = 1;
    tint.color = {0, 255, 0, 255};
    ref_ptr<IGBg> green = Apply(tint, source_.Get());
    EXPECT_EQ(At(green.Get(), 5, 5), 0xFF00FF00u);
    EXPECT_EQ(At(green.Get(), 0, 0), 0u);

    // A gradient tint runs from the top row to the bottom one.
    tint.colorMode = 2;
    tint.color2 = {0, 0, 0, 255};
    ref_ptr<IGBg> ramp = Apply(tint, source_.Get());
    // Bits 8 to 15 hold the green channel, so the square's top row (y = 2) must be greener than
    // its bottom row (y = 7) on a green-to-black ramp.
    EXPECT_GT((At(ramp.Get(), 5, 2) >> 8) & 0xFF, (At(ramp.Get(), 5, 7) >> 8) & 0xFF);

    ref_ptr<IGBg> empty(new GearBg());
    ref_ptr<IGBg> out;
    // A GearBg that was never created has no pixels, so Apply fails with this code instead of
    // producing output.
    EXPECT_EQ(effector_.Apply(&tint, empty.Get(), reinterpret_cast<IGBg**>(out.Receive())), GEAR_E_EFFECT_NO_IMAGE);
}

}  // namespace
