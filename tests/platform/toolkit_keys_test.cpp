// Keys that waited for the toolkit's frame, fed to a text field of the toolkit itself
// (without a window) while SDL's own state has moved on, as it has once SDL read the
// release of a quick key press before the frame took the queue.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/sdl/toolkit_keys.h"
#include "tests/support/toolkit_context.h"

namespace {

SDL_Event Key(Uint32 type, SDL_Scancode code, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event Typed(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
}

class ToolkitKeys : public testing::Test {
protected:
    void SetUp() override {
        context_ = NewTestToolkitContext(false);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
        io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
        // A click puts the keyboard in the field, its text not selected.
        Frame();
        io.MousePos = ImVec2(60.0f, 40.0f);
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    void TearDown() override {
        ImGui::DestroyContext(context_);
        SDL_SetModState(KMOD_NONE);
    }

    // One frame of a window with the field; the queue as the overlay's frame takes it.
    // begun runs once the frame began, before the window is drawn.
    void Frame(const std::function<void()>& begun = {}) {
        plat::FeedToolkitKeys(queue_);
        ImGui::NewFrame();
        if (begun) begun();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 100.0f));
        ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::InputText("##text", text_, sizeof text_);
        ImGui::End();
        ImGui::Render();
    }

    ImGuiContext* context_ = nullptr;
    std::deque<SDL_Event> queue_;
    char text_[64] = "abc";
};

// Ctrl went down, A was pressed and both released before the frame, in either order:
// the field selects all, and the next letter typed replaces the text.
class QuickCtrlA : public ToolkitKeys, public testing::WithParamInterface<bool> {};

TEST_P(QuickCtrlA, SelectsAllThoughReleasedBeforeTheFrame) {
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const bool ctrlFirst = GetParam();
    queue_ = {Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL)};
    if (ctrlFirst) {
        queue_.push_back(Key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE));
        queue_.push_back(Key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE));
    } else {
        queue_.push_back(Key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LCTRL));
        queue_.push_back(Key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE));
    }
    SDL_SetModState(KMOD_NONE);
    for (int frame = 0; frame < 4; ++frame) Frame();
    EXPECT_TRUE(queue_.empty());
    queue_ = {Typed("x")};
    Frame();
    Frame();
    EXPECT_STREQ(text_, "x");
}

INSTANTIATE_TEST_SUITE_P(Releases, QuickCtrlA, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "CtrlReleasedFirst" : "AReleasedFirst";
                         });

// A letter pressed just before Ctrl went down, both waiting for one frame: the letter is
// typed, not taken with the Ctrl that followed it (as Ctrl+A, selecting all, while the
// toolkit drops what is typed with Ctrl held).
TEST_F(ToolkitKeys, ALetterPressedJustBeforeCtrlInOneFrameIsTyped) {
    queue_ = {Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE), Typed("a"), Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL)};
    SDL_SetModState(KMOD_LCTRL);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(queue_.empty());
    EXPECT_STREQ(text_, "abca");
}

// Ctrl+Tab over a dialog: the toolkit starts its own window switcher as the frame begins,
// which after a moment dims the game and lists the toolkit's windows over the dialog. Put
// down each frame, it never shows, for as long as Ctrl stays held.
TEST_F(ToolkitKeys, CtrlTabLeavesNoWindowSwitcherStanding) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;  // keyboard navigation asks for it
    queue_ = {Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(SDL_KEYDOWN, SDL_SCANCODE_TAB, KMOD_LCTRL),
              Key(SDL_KEYUP, SDL_SCANCODE_TAB, KMOD_LCTRL)};
    bool started = false;
    for (int frame = 0; frame < 40; ++frame) {
        Frame([&] {
            started = started || context_->NavWindowingTarget != nullptr;
            plat::PutDownWindowSwitcher();
        });
        EXPECT_EQ(context_->NavWindowingTarget, nullptr);
        EXPECT_EQ(context_->NavWindowingHighlightAlpha, 0.0f);
    }
    EXPECT_TRUE(started) << "the toolkit started no switcher: the keys never reached it";
}

// The reverse: a key pressed alone comes without the Ctrl that SDL saw held after it.
TEST_F(ToolkitKeys, AKeyPressedBeforeCtrlWentDownComesWithoutIt) {
    queue_ = {Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE)};
    SDL_SetModState(KMOD_LCTRL);
    plat::FeedToolkitKeys(queue_);
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    EXPECT_FALSE(io.KeyCtrl);
}

}  // namespace
