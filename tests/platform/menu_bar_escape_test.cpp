// The menu bar drawn by the toolkit itself without a window, with the pointer and keys a
// player's hand would give: Escape in a drop-down closes it and leaves the keyboard on its
// title, as the system's menus do, so that a second Escape leaves the bar and does not
// reach the game.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "platform/sdl/toolkit_keys.h"
#include "tests/support/toolkit_context.h"

namespace {

class MenuBarEscape : public testing::Test {
protected:
    void SetUp() override { context_ = NewTestToolkitContext(true); }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame of a bar of two titles, each with a drop-down of one item, as the overlay
    // draws it (each title under an id of its own); the keys held for it are let go after.
    void Frame() {
        ImGui::NewFrame();
        if (ImGui::BeginMainMenuBar()) {
            bool anyOpen = false;
            const char* const labels[] = {"File", "Edit"};
            for (int i = 0; i < 2; ++i) {
                ImGui::PushID(i);
                if (ImGui::BeginMenu(labels[i])) {
                    anyOpen = true;
                    ImGui::MenuItem("Item");
                    ImGui::EndMenu();
                    plat::NoteOpenMenuTitle();
                }
                titles_[i] = ImGui::GetItemID();
                centres_[i] = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                                     (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
                ImGui::PopID();
            }
            plat::BackToTitleOnEscape(anyOpen);
            const ImGuiContext& g = *ImGui::GetCurrentContext();
            onTitle_ = g.NavWindow == ImGui::GetCurrentWindow() && g.NavLayer == ImGuiNavLayer_Menu ? g.NavId : 0;
            open_ = anyOpen;
            ImGui::EndMainMenuBar();
        }
        ImGui::Render();
        for (bool& key : ImGui::GetIO().KeysDown) key = false;
    }
    void Escape() {
        ImGui::GetIO().KeysDown[ImGuiKey_Escape] = true;
        Frame();
        Frame();
    }

    ImGuiContext* context_ = nullptr;
    ImGuiID titles_[2] = {};
    ImVec2 centres_[2];
    ImGuiID onTitle_ = 0;  // the title the keyboard is on, 0 when it is not on the bar
    bool open_ = false;
};

TEST_F(MenuBarEscape, EscapeClosesTheDropDownToItsTitleAndTheNextLeavesTheBar) {
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centres_[1];
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    ASSERT_TRUE(open_) << "the click opened the second title's drop-down";

    Escape();
    EXPECT_FALSE(open_);
    EXPECT_EQ(onTitle_, titles_[1]) << "the first Escape leaves the keyboard on the title";
    Escape();
    EXPECT_FALSE(open_);
    EXPECT_EQ(onTitle_, 0u) << "the second Escape leaves the bar";
}

}  // namespace
