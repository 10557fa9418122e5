// The buttons of the overlay's boxes and dialogs, drawn by the toolkit itself without a
// window: frames are fed the keys a player's hand would give. Enter presses the button the
// keyboard was moved to, the default one only where the keyboard is on no button.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/sdl/box_body.h"
#include "platform/sdl/toolkit_keys.h"
#include "tests/support/toolkit_context.h"

namespace {

using plat::MessageBoxButtons;
using plat::MessageBoxResult;

class DialogButtons : public testing::Test {
protected:
    void SetUp() override { context_ = NewTestToolkitContext(true); }
    void TearDown() override { ImGui::DestroyContext(context_); }
    // A toolkit that has seen nothing yet, for each case of a table.
    void Afresh() {
        ImGui::DestroyContext(context_);
        context_ = NewTestToolkitContext(true);
    }

    // One frame of a focused window drawn by draw; the keys held for it are let go after.
    void Frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        plat::PutDownWindowSwitcher();  // as the overlay's frames do
        ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
        ImGui::SetNextWindowSize(ImVec2(500.0f, 200.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("box", closeBox_, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        draw();
        ImGui::End();
        ImGui::Render();
        for (bool& key : ImGui::GetIO().KeysDown) key = false;
    }
    // Each key pressed in a frame of its own, with a frame between.
    void Keys(std::initializer_list<ImGuiKey> keys, const std::function<void()>& draw) {
        for (ImGuiKey key : keys) {
            ImGui::GetIO().KeysDown[key] = true;
            Frame(draw);
            Frame(draw);
        }
    }

    // The pointer moved onto at, pressed and let go, a frame each.
    void Click(const ImVec2& at, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        io.MouseDown[0] = false;
        Frame(draw);
    }
    // The middle of the item drawn last.
    static ImVec2 ItemCentre() {
        return ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
    }

    ImGuiContext* context_ = nullptr;
    bool* closeBox_ = nullptr;  // the window's close box, where it has one
};

TEST_F(DialogButtons, EnterOnABoxPressesTheButtonTheKeyboardIsOnElseTheFirst) {
    const struct {
        const char* name;
        MessageBoxButtons buttons;
        std::vector<ImGuiKey> keys;
        MessageBoxResult answer;
    } cases[] = {
        {"Enter at once", MessageBoxButtons::OkCancel, {ImGuiKey_Enter}, MessageBoxResult::Ok},
        {"Right to Cancel, Enter", MessageBoxButtons::OkCancel, {ImGuiKey_RightArrow, ImGuiKey_Enter},
         MessageBoxResult::Cancel},
        {"Right and back, Enter", MessageBoxButtons::OkCancel,
         {ImGuiKey_RightArrow, ImGuiKey_LeftArrow, ImGuiKey_Enter}, MessageBoxResult::Ok},
        {"Right to No, the keypad's Enter", MessageBoxButtons::YesNo, {ImGuiKey_RightArrow, ImGuiKey_KeyPadEnter},
         MessageBoxResult::No},
        {"to the third, Enter", MessageBoxButtons::YesNoCancel,
         {ImGuiKey_RightArrow, ImGuiKey_RightArrow, ImGuiKey_Enter}, MessageBoxResult::Cancel},
        {"Right to Cancel, Space", MessageBoxButtons::OkCancel, {ImGuiKey_RightArrow, ImGuiKey_Space},
         MessageBoxResult::Cancel},
        {"Escape", MessageBoxButtons::YesNo, {ImGuiKey_Escape}, MessageBoxResult::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        bool answered = false;
        MessageBoxResult answer = MessageBoxResult::Ok;
        int answers = 0;
        const auto draw = [&] {
            bool now = false;
            plat::BoxBody("?", c.buttons, plat::MessageBoxIcon::Question, 400.0f, now, answer);
            answers += now;
            answered = answered || now;
        };
        Frame(draw);
        for (ImGuiKey key : c.keys) {
            EXPECT_FALSE(answered) << "answered before the last key";
            Keys({key}, draw);
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, c.answer);
    }
}

// A click on the button of a box that bears a label answers what that label says.
TEST_F(DialogButtons, AClickOnABoxsButtonAnswersWhatItsLabelSays) {
    const struct {
        MessageBoxButtons buttons;
        const char* label;
        MessageBoxResult answer;
    } cases[] = {
        {MessageBoxButtons::Ok, "OK", MessageBoxResult::Ok},
        {MessageBoxButtons::OkCancel, "OK", MessageBoxResult::Ok},
        {MessageBoxButtons::OkCancel, "キャンセル", MessageBoxResult::Cancel},
        {MessageBoxButtons::YesNo, "はい", MessageBoxResult::Yes},
        {MessageBoxButtons::YesNo, "いいえ", MessageBoxResult::No},
        {MessageBoxButtons::YesNoCancel, "はい", MessageBoxResult::Yes},
        {MessageBoxButtons::YesNoCancel, "いいえ", MessageBoxResult::No},
        {MessageBoxButtons::YesNoCancel, "キャンセル", MessageBoxResult::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Afresh();
        bool answered = false;
        MessageBoxResult answer = MessageBoxResult::Ok;
        const auto draw = [&] {
            plat::BoxBody("?", c.buttons, plat::MessageBoxIcon::Question, 400.0f, answered, answer);
        };
        Frame(draw);
        const ImGuiID id = ImGui::FindWindowByName("box")->GetID(c.label);
        // The pointer looks for the button along the box's rows.
        std::optional<ImVec2> at;
        for (float y = 104.0f; y < 300.0f && !at; y += 4.0f) {
            for (float x = 104.0f; x < 600.0f && !at; x += 8.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame(draw);
                if (ImGui::GetHoveredID() == id) at = ImVec2(x, y);
            }
        }
        ASSERT_TRUE(at) << "no button labelled " << c.label;
        ASSERT_FALSE(answered) << "answered by the pointer's moves alone";
        Click(*at, draw);
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.answer);
    }
}

// A dialog's own buttons: Enter on one presses it alone and says so, for the dialog to
// leave its default button be; Enter on one turned off presses nothing.
TEST_F(DialogButtons, EnterPressesADialogsButtonTheKeyboardIsOnAndSaysSo) {
    bool applyOn = true;
    int pressed[3] = {};
    bool entered = false;
    const auto draw = [&] {
        entered = false;
        if (plat::DialogButton("OK", ImVec2(96.0f, 0.0f), &entered)) ++pressed[0];
        if (ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
        ImGui::SameLine();
        if (plat::DialogButton("Cancel", ImVec2(96.0f, 0.0f), &entered)) ++pressed[1];
        ImGui::SameLine();
        ImGui::BeginDisabled(!applyOn);
        if (plat::DialogButton("Apply", ImVec2(96.0f, 0.0f), &entered)) {
            ++pressed[2];
            applyOn = false;
        }
        ImGui::EndDisabled();
    };
    Frame(draw);
    Keys({ImGuiKey_RightArrow, ImGuiKey_RightArrow}, draw);
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_TRUE(entered);
    EXPECT_EQ(pressed[2], 1);
    Frame(draw);
    // The keyboard stays on the button now off: Enter is the dialog's again.
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_FALSE(entered);
    EXPECT_EQ(pressed[0] + pressed[1], 0);
    EXPECT_EQ(pressed[2], 1);
    Frame(draw);
    Keys({ImGuiKey_LeftArrow}, draw);
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_TRUE(entered);
    EXPECT_EQ(pressed[1], 1);
    EXPECT_EQ(pressed[0], 0);
}

// Alt+Enter is the window's (full screen): under it a box (the quit question among them)
// answered, and the sheet closed as by OK. It presses nothing, where the keyboard stands
// on a button too.
TEST_F(DialogButtons, AltEnterPressesNoButton) {
    bool answered = false;
    MessageBoxResult answer = MessageBoxResult::Ok;
    const auto box = [&] {
        plat::BoxBody("?", MessageBoxButtons::OkCancel, plat::MessageBoxIcon::Question, 400.0f, answered, answer);
    };
    // The context of the moment: the second part starts a fresh one.
    const auto altEnters = [this](const std::function<void()>& draw) {
        ImGui::GetIO().KeyAlt = true;
        Keys({ImGuiKey_Enter, ImGuiKey_KeyPadEnter}, draw);
        ImGui::GetIO().KeyAlt = false;
    };
    Frame(box);
    altEnters(box);
    EXPECT_FALSE(answered) << "the box's first button";
    Keys({ImGuiKey_RightArrow}, box);
    altEnters(box);
    EXPECT_FALSE(answered) << "the button the keyboard is on";
    Keys({ImGuiKey_Enter}, box);
    EXPECT_TRUE(answered) << "Enter alone";

    Afresh();
    int pressed = 0;
    const auto button = [&] {
        if (plat::DialogButton("Apply", ImVec2(96.0f, 0.0f))) ++pressed;
    };
    Frame(button);
    Keys({ImGuiKey_UpArrow}, button);
    altEnters(button);
    EXPECT_EQ(pressed, 0) << "a dialog's button the keyboard is on";
}

// A lone Alt (a slip, an Alt+Tab given up) took the keyboard to the dialog's close box as
// it was let go: Space then closed the dialog as by its close box, the player's changes
// dropped. The keyboard stays where it was.
TEST_F(DialogButtons, ALoneAltLeavesTheKeyboardWhereItWas) {
    bool open = true, answered = false;
    closeBox_ = &open;
    MessageBoxResult answer = MessageBoxResult::Cancel;
    const auto box = [&] {
        plat::BoxBody("?", MessageBoxButtons::OkCancel, plat::MessageBoxIcon::Question, 400.0f, answered, answer);
    };
    Frame(box);
    Keys({ImGuiKey_RightArrow, ImGuiKey_LeftArrow}, box);  // the keyboard shown on OK
    ImGuiIO& io = ImGui::GetIO();
    io.KeyAlt = true;
    Frame(box);
    Frame(box);
    io.KeyAlt = false;
    Frame(box);
    Frame(box);
    Keys({ImGuiKey_Space}, box);
    EXPECT_TRUE(open) << "closed by its close box";
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, MessageBoxResult::Ok);
}

// A slider the keyboard took hold of (Space or Enter on it) kept every click from the
// dialog's other controls until a key let it go: a click lets it go and counts.
TEST_F(DialogButtons, AClickCountsWhileTheKeyboardHoldsASlider) {
    int value = 5, pressed = 0;
    ImVec2 button;
    const auto draw = [&] {
        plat::LetGoOfKeyboardHoldOnClick();
        ImGui::SliderInt("##slider", &value, 0, 10, "", ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
        if (plat::DialogButton("Cancel", ImVec2(96.0f, 0.0f))) ++pressed;
        button = ItemCentre();
    };
    for (ImGuiKey grab : {ImGuiKey_Space, ImGuiKey_Enter}) {
        SCOPED_TRACE(grab == ImGuiKey_Space ? "Space" : "Enter");
        Afresh();
        pressed = 0;
        Frame(draw);
        // The first key only shows where the keyboard is: on the slider.
        Keys({ImGuiKey_UpArrow, grab}, draw);
        ASSERT_NE(ImGui::GetActiveID(), 0u) << "the keyboard holds the slider";
        Click(button, draw);
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(ImGui::GetActiveID(), 0u);
    }
}

// The toolkit runs no frames between two dialogs and draws the next in the same window:
// what the keyboard held or stood on in the one that closed carried into it, a slider held
// there moved by the next sheet's arrows, a button lit there pressed by its first Enter.
TEST_F(DialogButtons, WhatTheKeyboardHeldOrStoodOnDoesNotCarryIntoTheNextDialog) {
    int value = 5, pressed = 0;
    bool entered = false;
    const auto draw = [&] {
        entered = false;
        ImGui::SliderInt("##slider", &value, 0, 10, "", ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
        if (plat::DialogButton("Cancel", ImVec2(96.0f, 0.0f), &entered)) ++pressed;
    };
    for (ImGuiKey grab : {ImGuiKey_Space, ImGuiKey_Enter}) {
        SCOPED_TRACE(grab == ImGuiKey_Space ? "Space" : "Enter");
        Afresh();
        value = 5;
        Frame(draw);
        Keys({ImGuiKey_UpArrow, grab, ImGuiKey_RightArrow}, draw);
        ASSERT_EQ(value, 6) << "the keyboard holds the slider";
        plat::ForgetClosedWindow("box");
        Frame(draw);
        Keys({ImGuiKey_RightArrow, ImGuiKey_RightArrow}, draw);
        EXPECT_EQ(value, 6);
        EXPECT_EQ(ImGui::GetActiveID(), 0u);
    }
    Afresh();
    Frame(draw);
    Keys({ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_Enter}, draw);
    ASSERT_EQ(pressed, 1) << "Enter pressed the button the keyboard was on";
    plat::ForgetClosedWindow("box");
    Frame(draw);
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_FALSE(entered);
    EXPECT_EQ(pressed, 1);
}

// The pointer pressed a button (one that opened a box or the folder chooser): the keyboard
// stays on it unlit, and Enter back in the dialog pressed it again, not the dialog's default.
TEST_F(DialogButtons, EnterDoesNotPressAButtonThePointerPressed) {
    int pressed = 0;
    bool entered = false;
    ImVec2 button;
    const auto draw = [&] {
        entered = false;
        if (plat::DialogButton("Browse", ImVec2(96.0f, 0.0f), &entered)) ++pressed;
        button = ItemCentre();
    };
    Frame(draw);
    Click(button, draw);
    ASSERT_EQ(pressed, 1);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_FALSE(entered);
    EXPECT_EQ(pressed, 1);
    // A key shows where the keyboard is; Enter then presses the lit button.
    Keys({ImGuiKey_UpArrow}, draw);
    io.KeysDown[ImGuiKey_Enter] = true;
    Frame(draw);
    EXPECT_TRUE(entered);
    EXPECT_EQ(pressed, 2);
}

}  // namespace
