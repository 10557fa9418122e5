/*
 * Checks at compile time that the menu and text windows derive from GearScWindow and stay
 * abstract, then drives a minimal text window through the GearScTextWindow interface alone.
 * TypingWindow reveals its text by elapsed effect time and ends the effect itself once all is
 * shown. The fixture builds a fresh one after the stage frame is set up and releases it in
 * BeforeStop. The test adds the window under root, then checks its flags, effect timing,
 * SetEffectDone, the wait cursor, clearing, and the message box raised when an effect starts over
 * a running one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/stage/sc_menu_window.h"
#include "engine/stage/sc_text_window.h"
#include "platform/message_box.h"
#include "stage_fixture.h"

namespace {

static_assert(std::is_base_of_v<GearScWindow, GearScMenuWindow> && std::is_abstract_v<GearScMenuWindow>);
static_assert(std::is_base_of_v<GearScWindow, GearScTextWindow> && std::is_abstract_v<GearScTextWindow>);

// The least a game's message window does: types its text out at 10 ms a character while
// "text_effect" runs and ends the effect once all is shown, at once after SetEffectDone.
class TypingWindow : public GearScTextWindow {
public:
    void SetName(const char* n, const char* t) override {
        name = n;
        trueName = t;
    }
    void SetText(const char* t) override { text += t; }
    void ClearText() override {
        name.clear();
        text.clear();
        shown = 0;
    }
    void ShowWaitCursor(bool show) override { cursor = show; }
    bool IsWaitCursorShown() override { return cursor; }
    // Limits are 8 text and 4 name characters: "hello again" (11) overflows, while "mio" (3) fits.
    bool IsTextInside() override { return text.size() <= 8; }
    bool IsNameInside() override { return name.size() <= 4; }
    void OnEffectStep(int elapsedMs) override {
        // Any other effect keeps the base class behaviour.
        if (std::string(GetEffectName()) != "text_effect") return GearScWindow::OnEffectStep(elapsedMs);
        // One character per 10 ms: after 30 ms "hello" shows 3, and after 60 ms min(5, 6) gives 5,
        // which ends the effect on the next line. Once effectDone_ is set by SetEffectDone, even a
        // 0 ms step shows all.
        shown = effectDone_ ? text.size() : std::min(text.size(), static_cast<size_t>(elapsedMs / 10));
        if (shown == text.size()) ResetEffect();
    }

    std::string name, trueName, text;
    size_t shown = 0;
    bool cursor = false;
};

class WindowInterfaces : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        text = ref_ptr<TypingWindow>(new TypingWindow());  // its effect timer needs the frame clock
    }
    void BeforeStop() override { text.Release(); }
    ref_ptr<TypingWindow> text;
};

TEST_F(WindowInterfaces, TextEffectRunsWhileTypingAndDoneShowsAllOnTheNextFrame) {
    GearScTextWindow* window = text.Get();  // driven only through the interface
    EXPECT_EQ(window->GetFlags(), GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_NO_FOCUS);
    root->AddChild(window, 100);
    Frame();

    window->SetName("mio", "");
    window->SetText("hello");
    window->StartEffect("text_effect");
    Frame();
    EXPECT_TRUE(window->IsEffectRunning()) << "the timer starts at 0 in the effect's first frame";
    Frame(30);
    EXPECT_EQ(text->shown, 3u);
    Frame(30);
    EXPECT_FALSE(window->IsEffectRunning()) << "ended by the window once all is shown";

    window->SetText(" again");  // follows on
    EXPECT_FALSE(window->IsTextInside());
    EXPECT_TRUE(window->IsNameInside());
    window->StartEffect("text_effect");
    Frame();
    Frame(10);
    EXPECT_TRUE(window->IsEffectRunning());
    window->SetEffectDone();
    // A zero-length step is enough, because the done flag rather than time reveals all 11
    // characters.
    Frame(0);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_EQ(text->shown, std::string("hello again").size());

    window->ShowWaitCursor(true);
    EXPECT_TRUE(window->IsWaitCursorShown());
    window->ClearText();
    window->ShowWaitCursor(false);
    EXPECT_FALSE(window->IsWaitCursorShown());
    EXPECT_TRUE(window->IsTextInside());

    // A new effect over a running one is reported, then started all the same.
    plat::ScopedRecordingSink boxes;
    window->StartEffect("open");
    window->StartEffect("text_effect");
    EXPECT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_STREQ(window->GetEffectName(), "text_effect");
}

}  // namespace
