// Buttons worked by scripted mouse and keys: the state word of every frame, the hooks,
// the focus lock while held, and the part names of a basic button.
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/widget/ui_button.h"
#include "platform/message_box.h"
#include "widget_fixture.h"

namespace {

// Each hook appends one letter (P press, R release, C cancelled release, D decide, L focus lost),
// so tests compare the order of calls as a string. Placed at 100,100 and, without parts, sized 100
// x 40, so the point 150,120 lies inside it.
class TestButton : public GearBasicButton {
public:
    TestButton(int type, bool onRelease, GearSpriteParts* parts = nullptr) : GearBasicButton(parts, type, onRelease) {
        SetPosition(100, 100, 0);
        if (!parts) SetSize(100, 40);
    }
    void OnPress() override { log += "P"; }
    void OnRelease(bool cancelled) override { log += cancelled ? "C" : "R"; }
    void OnDecide() override { log += "D"; }
    void OnFocusLost() override { log += "L"; }
    // Exposes the protected state word that the button sets in each frame.
    int32_t Word() const { return state_; }
    std::string log;
};

class Buttons : public WidgetFrame {
protected:
    TestButton* Make(int type, bool onRelease, GearJob* parent = nullptr) {
        return Keep(new TestButton(type, onRelease), parent ? parent : root.Get(), 0);
    }
    // Pointer onto the button, which takes the focus.
    void Hover(TestButton* b) {
        // 150,120 lies inside the button's 100..200 by 100..140 box.
        MoveTo(150, 120);
        Frame();
        ASSERT_EQ(root->GetFocus(), b);
        EXPECT_EQ(b->Word(), GEAR_BUTTON_FOCUSED | GEAR_BUTTON_FOCUS_GAINED);
    }
};

TEST_F(Buttons, PushDecidedOnReleaseInside) {
    TestButton* b = Make(GEAR_BUTTON_PUSH, true);
    Hover(b);
    Press(true);
    Frame();
    EXPECT_EQ(b->Word(), 0x112);  // focused, pressed, press began
    EXPECT_EQ(root->GetFocusLock(), b);
    Press(false);
    Frame();
    EXPECT_EQ(b->Word(), 0x4211);  // released, on, on changed
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    Frame();
    EXPECT_EQ(b->Word(), 0x11);
    // Press, release, then decide, since this button was made to decide on release.
    EXPECT_EQ(b->log, "PRD");
    EXPECT_TRUE(b->IsOn());
    b->SetOn(false);  // a push button calls no hook going off
    EXPECT_EQ(b->log, "PRD");
}

TEST_F(Buttons, PressMovedOutKeepsTheFocusAndCancelsAtRelease) {
    TestButton* b = Make(GEAR_BUTTON_PUSH, true);
    TestButton* other = Keep(new TestButton(GEAR_BUTTON_PUSH, true), root.Get(), 1);
    other->SetPosition(400, 100, 0);
    Hover(b);
    Press(true);
    Frame();
    // 420,120 lies inside the other button's box, which starts at x 400.
    MoveTo(420, 120);  // over the other button while held
    Frame();
    EXPECT_EQ(root->GetFocus(), b) << "the press holds the focus";
    EXPECT_EQ(b->Word(), 0x12);
    Press(false);
    Frame();
    EXPECT_EQ(b->Word(), 0x610);  // released and cancelled
    EXPECT_FALSE(b->IsOn());
    EXPECT_EQ(b->log, "PC");
    // A one-pixel move is needed, since the pointer moves the focus only on movement, and the lock
    // is gone after the release.
    MoveTo(421, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), other);
    EXPECT_EQ(b->Word(), GEAR_BUTTON_FOCUS_LOST);
    Frame();
    EXPECT_EQ(b->log, "PCL") << "focus lost is reported once";
}

TEST_F(Buttons, AStillPointerClicksTheButtonUnderIt) {
    // A window opens under a pointer that then stays put: the focus lies elsewhere (as a
    // question gives it to its default answer) or nowhere.
    for (const bool focusElsewhere : {true, false}) {
        SCOPED_TRACE(focusElsewhere ? "focus on the other button" : "no focus");
        // The pointer is set before the buttons exist and then stays still, so neither button ever
        // sees it move onto it.
        MoveTo(150, 120);
        Frame();
        TestButton* b = Make(GEAR_BUTTON_PUSH, true);
        TestButton* other = Keep(new TestButton(GEAR_BUTTON_PUSH, true), root.Get(), 1);
        other->SetPosition(400, 100, 0);
        Frame();
        if (focusElsewhere) {
            ASSERT_EQ(root->SetFocus(other), S_OK);
        }
        Frame();
        ASSERT_NE(root->GetFocus(), b);
        Press(true);
        Frame();
        Press(false);
        Frame();
        EXPECT_EQ(b->log, "PRD");
        EXPECT_TRUE(b->IsOn());
        // The other button reports focus lost only in the run where it held the focus.
        EXPECT_EQ(other->log, focusElsewhere ? "L" : "");
        EXPECT_FALSE(other->IsOn());
        // Clears the tree, the focus and the held buttons so that the next run starts as the first
        // did.
        root->SetFocus(nullptr);
        b->Detach();
        other->Detach();
        held.clear();
        Frame();
    }
}

TEST_F(Buttons, MomentaryIsOnForOneFrame) {
    TestButton* b = Make(GEAR_BUTTON_MOMENTARY, false);
    Hover(b);
    Press(true);
    Frame();
    EXPECT_EQ(b->Word(), 0x4113);  // decided at the press
    Frame();                       // released (inside) in the next frame; the on bit goes
    EXPECT_EQ(b->Word(), 0x210);
    EXPECT_FALSE(b->IsOn());
    // A momentary button decides at the press, before its release.
    EXPECT_EQ(b->log, "PDR");
    // Pressed and moved away: the next frame cancels.
    Press(false);
    Frame();
    Press(true);
    Frame();
    // 600,500 lies outside the button, so the held press ends as cancelled in this frame.
    MoveTo(600, 500);
    Frame();
    EXPECT_EQ(b->Word() & 0x600, 0x600);
}

TEST_F(Buttons, ToggleFlipsAndReportsEachChange) {
    TestButton* b = Make(GEAR_BUTTON_TOGGLE, false);
    Hover(b);
    for (bool want : {true, false}) {
        Press(true);
        Frame();
        EXPECT_EQ(b->Word() & (GEAR_BUTTON_ON | GEAR_BUTTON_ON_CHANGED), want ? 0x4001 : 0x4000);
        Press(false);
        Frame();
    }
    EXPECT_FALSE(b->IsOn());
    b->SetOn(true);
    b->SetOn(false);  // a toggle decides going off too
    // Two clicks each give press, decide, release; then the two SetOn calls each decide once.
    EXPECT_EQ(b->log, "PDRPDRDD");
}

TEST_F(Buttons, KeysPressOnlyANavigableButton) {
    TestButton* b = Make(GEAR_BUTTON_PUSH, true);
    Hover(b);
    Tap(plat::vk::kReturn);
    EXPECT_EQ(b->log, "") << "without links the button never sees the keys";
    // Default-constructed links are enough to make the button navigable, so it starts to receive
    // keys.
    const GearUINavigation links;
    b->SetNavigation(&links);
    Key(plat::vk::kReturn, true);
    Frame();
    EXPECT_EQ(b->Word(), 0x112);
    Key(plat::vk::kReturn, false);
    Frame();
    EXPECT_EQ(b->Word(), 0x4211);
    // Escape cancels a key press.
    b->SetOn(false);
    Key(plat::vk::kReturn, true);
    Frame();
    Key(plat::vk::kEscape, true);
    Frame();
    EXPECT_EQ(b->Word(), 0x610);
    EXPECT_FALSE(b->IsOn());
}

TEST_F(Buttons, DisabledThroughTheParentShowsAndTakesNothing) {
    GearUISprite* panel = Keep(new GearUISprite(), root.Get(), 0);
    ref_ptr<GearSpriteParts> parts(new GearSpriteParts());
    parts->SetSize(100, 40);
    TestButton* b = Keep(new TestButton(GEAR_BUTTON_PUSH, false, parts.Get()), panel, 0);
    EXPECT_EQ(b->GetSize()[0], 100);
    EXPECT_TRUE(parts->HasPart("off"));
    panel->SetEnabled(false);
    // IsEnabled reports only the button's own flag; the parent's disabled state still keeps it
    // from focus and from presses.
    EXPECT_TRUE(b->IsEnabled()) << "its own flag";
    MoveTo(150, 120);
    Frame();
    Press(true);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(b->Word(), GEAR_BUTTON_DISABLED);
    EXPECT_TRUE(parts->HasPart("off") && parts->HasPart("disable") && !parts->HasPart("focus"));
    panel->SetEnabled(true);
    Press(false);
    // The button is released and the pointer moved one pixel, because a still pointer takes no
    // focus.
    MoveTo(151, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), b);
    EXPECT_TRUE(parts->HasPart("off") && parts->HasPart("focus"));
    Press(true);
    Frame();
    EXPECT_TRUE(parts->HasPart("on")) << "a held button shows on";
}

TEST_F(Buttons, DetachingAHeldButtonFreesTheLock) {
    TestButton* b = Make(GEAR_BUTTON_PUSH, true);
    Hover(b);
    Press(true);
    Frame();
    ASSERT_EQ(root->GetFocusLock(), b);
    b->Detach();
    Frame();
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
}

TEST_F(Buttons, UnknownTypeIsReportedAndNeverGoesOn) {
    plat::ScopedRecordingSink boxes;
    // 7 is none of the push, momentary and toggle types used above.
    TestButton* b = Make(7, false);
    Hover(b);
    // Boxes shown during creation and hovering are dropped, so only the press's report is looked
    // at.
    boxes.sink().shown.clear();
    Press(true);
    Frame();
    EXPECT_FALSE(b->IsOn());
    ASSERT_FALSE(boxes.sink().shown.empty());
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("ボタンタイプが異常"));
}

}  // namespace
