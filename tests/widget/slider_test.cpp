// The slider: snapping, dragging through a rotated slider, key steps and cancels.
#include <cmath>

#include "engine/widget/basic_slider.h"
#include "engine/widget/ui_sprite.h"
#include "widget_fixture.h"

namespace {

class Slider : public GearBasicSlider {
public:
    Slider(GearSpriteParts* track, GearSpriteParts* thumb) : GearBasicSlider(track, thumb, false) {}
    const int* Thumb() const { return thumbPos_; }
};

class Sliders : public WidgetFrame {
protected:
    // A vertical slider 20 x 200 with a 20 x 20 thumb, range 0..100 by 10.
    Slider* Make(float min = 0, float max = 100) {
        ref_ptr<GearSpriteParts> thumb(new GearSpriteParts());
        thumb->SetSize(20, 20);
        Slider* s = Keep(new Slider(nullptr, thumb.Get()), root.Get(), 0);
        s->SetSize(20, 200);
        s->SetRangeY(min, max, 10);
        return s;
    }
};

TEST_F(Sliders, ValuesSnapToTheStep) {
    Slider* s = Make();
    const std::pair<float, float> cases[] = {{44, 40}, {45, 50}, {120, 100}, {-5, 0}, {95, 100}, {0, 0}};
    for (auto [set, want] : cases) {
        s->SetValueY(set);
        EXPECT_FLOAT_EQ(s->GetValueY(), want) << set;
    }
    s->SetValueY(50);
    EXPECT_EQ(s->Thumb()[1], 90);  // half of the 180-pixel travel
    EXPECT_EQ(s->Thumb()[0], 0) << "the horizontal axis has no range";
}

TEST_F(Sliders, ReversedRangeRunsFromItsMinimumAtTheTop) {
    Slider* s = Make(100, 0);
    s->SetValueY(100);
    EXPECT_EQ(s->Thumb()[1], 0);
    EXPECT_FLOAT_EQ(s->GetValueY(), 100);
    s->SetValueY(44);
    EXPECT_FLOAT_EQ(s->GetValueY(), 40);
    const GearUINavigation links;
    s->SetNavigation(&links);
    Frame();
    s->Focus();
    Tap(plat::vk::kReturn);  // grab for the keys
    Tap(plat::vk::kUp);
    EXPECT_FLOAT_EQ(s->GetValueY(), 50) << "up raises a reversed range";
    EXPECT_NE(s->GetState() & GEAR_SLIDER_GRABBING, 0);
}

TEST_F(Sliders, DragFollowsThePointerThroughARotatedSlider) {
    Slider* s = Make();
    // A quarter turn: local y runs to the left on the screen, from x = 500 to 300.
    const float quarter[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    s->SetMatrix(quarter);
    s->SetPosition(500, 100, 0);
    MoveTo(450, 110);  // local (10, 50)
    Frame();
    ASSERT_EQ(root->GetFocus(), s);
    Press(true);
    Frame();
    EXPECT_EQ(s->GetState() & 0xFF, GEAR_SLIDER_GRAB_BEGAN | GEAR_SLIDER_MOUSE);
    EXPECT_EQ(root->GetFocusLock(), s);
    MoveTo(400, 110);  // local y 100: (100 - 10) / 180 of the way
    Frame();
    EXPECT_FLOAT_EQ(s->GetValueY(), 50);
    EXPECT_NE(s->GetState() & GEAR_SLIDER_VALUE_CHANGED, 0);
    // Released beyond the end: the value of the release position, then the grab ends.
    MoveTo(250, 300);
    Press(false);
    Frame();
    EXPECT_FLOAT_EQ(s->GetValueY(), 100);
    EXPECT_EQ(s->GetState() & (GEAR_SLIDER_GRAB_ENDED | GEAR_SLIDER_GRAB_CANCELLED), GEAR_SLIDER_GRAB_ENDED);
    EXPECT_EQ(root->GetFocusLock(), nullptr);
}

TEST_F(Sliders, RightButtonCancelsADragAndRestoresTheValue) {
    Slider* s = Make();
    s->SetValueY(30);
    MoveTo(10, 60);
    Frame();
    Press(true);
    Frame();
    MoveTo(10, 190);
    Frame();
    EXPECT_FLOAT_EQ(s->GetValueY(), 100);
    Press(true, 1);
    Frame();
    EXPECT_EQ(s->GetState() & 0xC0, 0xC0);
    EXPECT_FLOAT_EQ(s->GetValueY(), 30);
    EXPECT_EQ(root->GetFocusLock(), nullptr);
}

TEST_F(Sliders, ShiftMovesFiveStepsAndEscapeRestores) {
    Slider* s = Make();
    const GearUINavigation links;
    s->SetNavigation(&links);
    Frame();
    s->Focus();
    Tap(plat::vk::kReturn);
    Key(plat::vk::kShift, true);
    Tap(plat::vk::kDown);
    Key(plat::vk::kShift, false);
    EXPECT_FLOAT_EQ(s->GetValueY(), 50);
    Tap(plat::vk::kDown);
    EXPECT_FLOAT_EQ(s->GetValueY(), 60);
    Tap(plat::vk::kEscape);
    EXPECT_FLOAT_EQ(s->GetValueY(), 0);
}

TEST_F(Sliders, IgnoresTheMouseWithoutFocusAndKeepsATracksSize) {
    ref_ptr<GearSpriteParts> track(new GearSpriteParts());
    track->SetSize(30, 120);
    Slider* s = Keep(new Slider(track.Get(), nullptr), root.Get(), 0);
    s->SetRangeY(0, 100, 10);
    s->SetSize(500, 500);
    EXPECT_EQ(s->GetSize()[0], 30);
    EXPECT_EQ(s->GetSize()[1], 120);
    s->SetNavigation(nullptr);
    MoveTo(10, 60);
    Frame();
    root->SetFocus(nullptr);
    // A press focuses what lies under the pointer: over the slider lies a sprite that takes no
    // focus, so the press reaches the slider unfocused.
    GearUISprite* cover = Keep(new GearUISprite(), root.Get(), 1);
    cover->SetSize(800, 600);
    cover->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_NO_FOCUS);
    Press(true);
    Frame();
    EXPECT_EQ(s->GetState(), GEAR_SLIDER_FOCUS_LOST);
    EXPECT_FLOAT_EQ(s->GetValueY(), 0);
    EXPECT_TRUE(track->HasPart("off") && !track->HasPart("focus"));
}

}  // namespace
