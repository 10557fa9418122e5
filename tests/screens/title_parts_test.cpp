// The title's parts on the frame clock: what each draws at chosen times of its entrance,
// the buttons' start times and zoom, the highlight's slides, and the decided button.
// Pictures are not loaded here (no image manager): the parts' sprites carry the values.
#include <cmath>
#include <string>
#include <vector>

#include "game/screens/title_parts.h"
#include "../widget/widget_fixture.h"

namespace {

// Both curves are checked at the same times. The fade is 255 x time / duration, truncated: 250 of
// 1000 gives 63.75, so 63, and 999 gives 254. Times below zero hold at the start, times past the
// end hold at the end, and a zero duration is already finished. The ease is 3 - 2k with k = 1 - (1
// - t/d)^2. At 250, k = 1 - 0.75^2 = 0.4375. At 999, k = 0.999999, so the ease gives 1.000002.
TEST(TitleCurves, LinearFadeAndEaseOutAtTheirEdgesAndBetween) {
    struct Case {
        int duration, time, fade;
        float ease;  // from 3 to 1
    };
    const std::vector<Case> cases = {
        {1000, -1, 0, 3.0f},     {1000, 0, 0, 3.0f},     {1000, 250, 63, 3.0f - 2.0f * 0.4375f},
        {1000, 500, 127, 1.5f},  {1000, 999, 254, 1.000002f}, {1000, 1000, 255, 1.0f},
        {1000, 5000, 255, 1.0f}, {0, 0, 255, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleLinearFade(c.duration, c.time), c.fade) << c.duration << " at " << c.time;
        EXPECT_NEAR(TitleEaseOut(3.0f, 1.0f, c.duration, c.time), c.ease, 1e-5) << c.duration << " at " << c.time;
    }
}

// Fixture for the title parts. Each part is added through Keep under the frame's root. A test
// advances the clock by exact amounts with Frame(ms) or After.
class TitleParts_ : public WidgetFrame {
protected:
    template <class Part>
    Part* Add(Part* part, int key = 0) {
        // The key defaults to 0. The button manager below passes 500.
        return Keep(part, root.Get(), key);
    }
    // One frame that lands ms after now (the counters read the frame clock).
    void After(int ms) { Frame(static_cast<uint32_t>(ms)); }
};

// The state read back from a part's sprite after a frame, compared field by field against a case.
struct PartLook {
    bool visible;
    int alpha;
    int x, y;
    float scale;
};

// The position is truncated to whole pixels. The scale is read from the first transform's scaleX,
// so it only tests the x axis.
PartLook LookOf(GearSpriteBg* picture) {
    const float* p = picture->GetPosition();
    return {picture->IsVisible(), picture->GetAlpha(), static_cast<int>(p[0]), static_cast<int>(p[1]),
            picture->MatrixBuilder().transform[0].scaleX};
}

// Each case is timed from SetEntrance. The logo, with delay 1500 and duration 1600, is halfway at
// 2300 and whole at 3100. It only reaches phase 2 at 3101, one millisecond past delay + duration.
// The stand's offset is 300 x (1 - k) with k = 1 - (1 - t/d)^2. At 1600, t/d = 0.6, so 1 - k =
// 0.16 and the offset is 48 px.
TEST_F(TitleParts_, EachPartAtChosenTimesOfItsEntrance) {
    enum Kind { kLogo, kEdition, kStand, kStandAgain };
    struct Case {
        Kind kind;
        int duration, delay, at;
        PartLook look;
        int phase;
    };
    // Base position (100, 200) for each; the stand rises 300 px into it.
    const std::vector<Case> cases = {
        {kLogo, 1600, 1500, 0, {true, 0, 100, 200, 3.0f}, 1},       // the delay runs: visible, transparent, big
        {kLogo, 1600, 1500, 1500, {true, 0, 100, 200, 3.0f}, 1},    // entrance begins
        {kLogo, 1600, 1500, 2300, {true, 127, 100, 200, 1.5f}, 1},  // halfway
        {kLogo, 1600, 1500, 3100, {true, 255, 100, 200, 1.0f}, 1},  // at duration: whole, not yet shown
        {kLogo, 1600, 1500, 3101, {true, 255, 100, 200, 1.0f}, 2},  // above: shown
        {kEdition, 1200, 1400, 2000, {true, 127, 100, 200, 1.5f}, 1},
        {kEdition, 1200, 1400, 2601, {true, 255, 100, 200, 1.0f}, 2},
        {kStand, 2000, 400, 0, {true, 0, 100, 500, 1.0f}, 1},
        {kStand, 2000, 400, 1000, {true, 74, 100, 200 + 147, 1.0f}, 1},  // 30 %: sine alpha 74, 1 - k = 0.49
        {kStand, 2000, 400, 1600, {true, 255, 100, 200 + 48, 1.0f}, 1},  // past 60 %: whole
        {kStand, 2000, 400, 2400, {true, 255, 100, 200, 1.0f}, 1},
        {kStand, 2000, 400, 2401, {true, 255, 100, 200, 1.0f}, 2},
        {kStandAgain, 200, 0, 60, {true, 74, 100, 200, 1.0f}, 1},  // half of its 120 ms fade, where it stands
    };
    // Each case builds a fresh part, so no counter state carries over from the case before.
    for (const Case& c : cases) {
        TitleParts* part = nullptr;
        switch (c.kind) {
            case kLogo: part = Add(new TitleLogo()); break;
            case kEdition: part = Add(new TrialLogo(nullptr)); break;
            case kStand: part = Add(new TitleStand(false)); break;
            case kStandAgain: part = Add(new TitleStand(true)); break;
        }
        part->SetPos(100, 200);
        // This frame runs before any entrance is set, so the part is still waiting and must be
        // hidden.
        Frame();
        EXPECT_FALSE(part->Picture()->IsVisible()) << "waiting: hidden";
        part->SetEntrance(c.duration, c.delay);
        // One frame landing c.at ms after the entrance was set. The counter sees that whole
        // interval in a single step.
        After(c.at);
        const PartLook look = LookOf(part->Picture());
        const std::string where = "kind " + std::to_string(c.kind) + " at " + std::to_string(c.at);
        EXPECT_EQ(look.visible, c.look.visible) << where;
        EXPECT_EQ(look.alpha, c.look.alpha) << where;
        EXPECT_EQ(look.x, c.look.x) << where;
        EXPECT_EQ(look.y, c.look.y) << where;
        EXPECT_NEAR(look.scale, c.look.scale, 1e-5) << where;
        EXPECT_EQ(part->Counter().GetPhase(), c.phase) << where;
        // The list of kept parts is emptied, and a frame runs, before the next case adds its own
        // part.
        held.clear();
        Frame();
    }
}

// The cover starts as a whole, 800 x 600 flat colour and fades out linearly over the entrance. The
// picture under it stays whole the whole time.
TEST_F(TitleParts_, BackgroundShowsAFlatCoverThatFadesOverItsEntrance) {
    TitleBg* bg = Add(new TitleBg());
    Frame();
    uint32_t colour = 0;
    bg->Cover()->GetColor(&colour);
    EXPECT_EQ(colour, TitleBg::kCoverColour);
    const int* size = bg->Cover()->GetSize();
    EXPECT_EQ(size[0], 800);
    EXPECT_EQ(size[1], 600);
    struct Step {
        int after;
        bool visible;
        int alpha;
    };
    // Waiting, then 2000 ms of entrance in steps.
    EXPECT_TRUE(bg->Cover()->IsVisible());
    EXPECT_EQ(bg->Cover()->GetAlpha(), 255);
    bg->SetEntrance(2000, 0);
    // The steps add up to 500, 1000, 2000, 2001 and 2017 ms. The fade is 255 x (1 - t/d): 255 x
    // 0.75 = 191.25 gives 191 at 500. The cover is still shown at alpha 0 at 2000 and 2001, and
    // hidden by the frame at 2017.
    for (const Step& s : std::vector<Step>{{500, true, 191}, {500, true, 127}, {1000, true, 0}, {1, true, 0}, {16, false, 0}}) {
        After(s.after);
        EXPECT_EQ(bg->Cover()->IsVisible(), s.visible) << s.after;
        if (s.visible) {
            EXPECT_EQ(bg->Cover()->GetAlpha(), s.alpha) << s.after;
        }
        EXPECT_TRUE(bg->Picture()->IsVisible());
        EXPECT_EQ(bg->Picture()->GetAlpha(), 255);
    }
}

// Adds the button manager with key 500. Its placement fields are set before the first frame.
class TitleButtons : public TitleParts_ {
protected:
    void SetUp() override {
        TitleParts_::SetUp();
        manager = Add(new TitleButtonManager(), 500);
        // Button i sits at (x0 + i x dx, y0 + i x dy). Here that is y = 300 + 54i.
        manager->x0 = 60, manager->y0 = 300, manager->dx = 0, manager->dy = 54;
        Frame();
    }
    GearSpriteParts* Parts(int i) { return manager->Button(i)->GetParts(); }
    TitleButtonManager* manager = nullptr;
};

// Button i starts at -(i x duration / 5), truncated. With duration 7 that gives 1.4, 2.8, 4.2 and
// 5.6, so the starts are -1, -2, -4 and -5. All five buttons are visible and zooming at once, and
// the 3000 ms delay is ignored.
TEST_F(TitleButtons, StartTimesFollowTheEntranceDuration) {
    for (int i = 0; i < TitleButtonManager::kButtons; ++i)
        EXPECT_FALSE(manager->Button(i)->IsVisible()) << "hidden until the entrance, button " << i;
    struct Case {
        int duration;
        std::vector<int> starts;
    };
    for (const Case& c : std::vector<Case>{{1000, {0, -200, -400, -600, -800}}, {0, {0, 0, 0, 0, 0}}, {7, {0, -1, -2, -4, -5}}}) {
        manager->SetEntrance(c.duration, 3000);  // the delay does not hold the buttons back
        Frame(0);
        std::vector<int> starts;
        for (int i = 0; i < TitleButtonManager::kButtons; ++i) {
            AvgTitleButton* b = manager->Button(i);
            starts.push_back(b->EntranceCounter().GetTime());
            EXPECT_EQ(b->EntranceCounter().GetPhase(), TITLE_BUTTON_ZOOMING);
            EXPECT_TRUE(b->IsVisible());
            EXPECT_EQ(static_cast<int>(b->GetPosition()[1]), 300 + 54 * i);
        }
        EXPECT_EQ(starts, c.starts) << "duration " << c.duration;
        EXPECT_EQ(manager->Counter().GetPhase(), TITLE_PART_SHOWN);
    }
    // The buttons are placed again from the new dx: button 4 moves to 60 + 4 x 10 = 100.
    manager->dx = 10;
    Frame();
    EXPECT_EQ(static_cast<int>(manager->Button(4)->GetPosition()[0]), 100) << "placed again every frame once shown";
}

// With a 1000 ms entrance, the buttons start 200 ms apart and each zooms over 800 ms. Scale runs 2
// - k and alpha 255 x t / 800. For button 1 at 400, it is 200 ms in, so alpha is 63.75, giving 63,
// and k = 1 - 0.75^2 = 0.4375.
TEST_F(TitleButtons, EachButtonZoomsInFromTwiceItsSizeDisabledOnesToo) {
    manager->Button(1)->SetEnabled(false);
    manager->SetEntrance(1000, 0);
    Frame(0);
    struct Case {
        int after;  // ms from the entrance
        int button;
        bool visible;
        int alpha;
        float scale;
    };
    // Each frame advances to the time; button i started i x 200 ms later.
    const std::vector<Case> cases = {
        {100, 0, true, 31, 2.0f - 0.234375f},  // k = 1 - (700/800)^2
        {100, 1, false, 0, 1.0f},             // not started yet
        {400, 1, true, 63, 2.0f - 0.4375f},   // disabled: zooms like the others
        {400, 2, true, 0, 2.0f},
        {800, 0, true, 255, 1.0f},
        {1600, 4, true, 255, 1.0f},
    };
    // Tracks the elapsed entrance time, so each frame advances only the difference. The two cases
    // at 400 therefore share one frame.
    int now = 0;
    for (const Case& c : cases) {
        if (c.after > now) Frame(static_cast<uint32_t>(c.after - now));
        now = c.after;
        GearSpriteParts* parts = Parts(c.button);
        EXPECT_EQ(parts->IsVisible(), c.visible) << c.after << " button " << c.button;
        if (c.visible) {
            EXPECT_EQ(parts->GetAlpha(), c.alpha) << c.after << " button " << c.button;
            EXPECT_NEAR(parts->MatrixBuilder().transform[0].scaleX, c.scale, 1e-5) << c.after << " button " << c.button;
        }
    }
    EXPECT_TRUE(Parts(1)->HasPart("disable")) << "the disabled cell";
    EXPECT_FALSE(Parts(0)->HasPart("disable"));
    EXPECT_EQ(manager->Button(0)->EntranceCounter().GetPhase(), TITLE_BUTTON_SHOWN);
}

// The 125 ms step gives an offset of -10, not -20, because the offset eases: k = 1 - 0.5^2 = 0.75,
// and -40 x 0.25 = -10. The alpha moves linearly, so it reads 127. The slide out follows the same
// shapes over 450 ms, and the highlight is hidden only 1 ms past its end.
TEST_F(TitleButtons, HighlightSlidesInOnFocusAndOutFromWhereItIs) {
    manager->SetEntrance(0, 0);
    Frame();
    AvgTitleButton* b = manager->Button(2);
    Frame(500);
    EXPECT_FALSE(b->Highlight()->IsVisible()) << "made slid out";
    ASSERT_EQ(b->Focus(), S_OK);
    Frame(0);  // the focus switches the highlight to sliding in at time 0
    EXPECT_EQ(b->HighlightCounter().GetPhase(), TITLE_HIGHLIGHT_IN);
    struct Step {
        int after;
        int offset, alpha;
        bool visible;
    };
    // From offset -40 and alpha 0 (the ends of the slide out), over 250 ms.
    const std::vector<Step> in = {{0, -40, 0, true}, {125, -10, 127, true}, {125, 0, 255, true}};
    for (const Step& s : in) {
        Frame(static_cast<uint32_t>(s.after));
        EXPECT_EQ(static_cast<int>(b->Highlight()->GetPosition()[0]), s.offset) << "in, +" << s.after;
        EXPECT_EQ(b->Highlight()->GetAlpha(), s.alpha) << "in, +" << s.after;
        EXPECT_TRUE(b->Highlight()->IsVisible());
    }
    // The focus leaves: out over 450 ms from where it stands (0, 255).
    b->Blur();
    Frame(0);
    EXPECT_EQ(b->HighlightCounter().GetPhase(), TITLE_HIGHLIGHT_OUT);
    const std::vector<Step> out = {{0, 0, 255, true}, {225, -30, 127, true}, {225, -40, 0, true}, {1, -40, 0, false}};
    for (const Step& s : out) {
        Frame(static_cast<uint32_t>(s.after));
        EXPECT_EQ(static_cast<int>(b->Highlight()->GetPosition()[0]), s.offset) << "out, +" << s.after;
        EXPECT_EQ(b->Highlight()->GetAlpha(), s.alpha) << "out, +" << s.after;
        EXPECT_EQ(b->Highlight()->IsVisible(), s.visible) << "out, +" << s.after;
    }
}

// A blur 125 ms into the slide in restarts the counter at 0. The slide out then starts from the
// offset and alpha it had then and still lasts the full 450 ms. At 440 ms the alpha is 127 x 10 /
// 450 = 2.8, read as 2, and at 451 ms the highlight is hidden.
TEST_F(TitleButtons, HighlightLosingTheFocusHalfwaySlidesOutOverTheFullTime) {
    manager->SetEntrance(0, 0);
    Frame();
    AvgTitleButton* b = manager->Button(0);
    b->Focus();
    Frame(0);
    Frame(125);
    const int offset = static_cast<int>(b->Highlight()->GetPosition()[0]);
    const int alpha = b->Highlight()->GetAlpha();
    b->Blur();
    Frame(0);
    EXPECT_EQ(b->HighlightCounter().GetPhase(), TITLE_HIGHLIGHT_OUT);
    EXPECT_EQ(b->HighlightCounter().GetTime(), 0) << "not at time 0 of the slide in: a fresh start";
    Frame(0);
    EXPECT_EQ(static_cast<int>(b->Highlight()->GetPosition()[0]), offset);
    EXPECT_EQ(b->Highlight()->GetAlpha(), alpha);
    Frame(440);
    EXPECT_TRUE(b->Highlight()->IsVisible());
    EXPECT_EQ(b->Highlight()->GetAlpha(), 2) << "10 ms before the end: 10 / 450 of the alpha it left with";
    Frame(11);
    EXPECT_FALSE(b->Highlight()->IsVisible());
}

// The decided button is the lowest index that is on, and -1 when none is on. ResetButtons(false)
// leaves none on, while ResetButtons(true) leaves button 0 decided.
TEST_F(TitleButtons, DecidedIsTheLowestButtonOnAndResetTurnsAllOff) {
    EXPECT_EQ(manager->GetDecided(), -1);
    manager->Button(4)->SetOn(true);
    EXPECT_EQ(manager->GetDecided(), 4);
    manager->Button(2)->SetOn(true);
    EXPECT_EQ(manager->GetDecided(), 2);
    manager->ResetButtons(false);
    EXPECT_EQ(manager->GetDecided(), -1);
    manager->ResetButtons(true);
    EXPECT_EQ(manager->GetDecided(), 0);
}

}  // namespace
