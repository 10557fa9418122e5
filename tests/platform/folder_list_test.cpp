// The folder chooser's list, drawn by the toolkit itself without a window over folders made
// under a temporary one: frames are fed the pointer a player's hand would give, and the
// folder picked is shown from the next frame, as the chooser's owner pumps it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/folder_list.h"
#include "tests/support/files.h"
#include "tests/support/toolkit_context.h"

namespace {

class FolderList : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(temp_ / "one" / "two" / "three");
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    std::string Under(const std::string& relative) const { return (temp_ / relative).string(); }

    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
        ImGui::SetNextWindowSize(ImVec2(480.0f, 400.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("folder", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        std::string picked = plat::FolderList(folder_);
        listTop_ = ImGui::GetItemRectMin();
        ImGui::End();
        ImGui::Render();
        if (!picked.empty()) folder_ = std::move(picked);
    }
    // The middle of a row of the list (the parent's entry first), as the last frame laid it out.
    ImVec2 Row(int row) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float step = ImGui::GetFontSize() + style.ItemSpacing.y;
        return ImVec2(listTop_.x + 40.0f, listTop_.y + style.FramePadding.y + step * static_cast<float>(row) +
                                              ImGui::GetFontSize() * 0.5f);
    }
    // A click on a row: pressed in one frame, let go in the next, then a frame to show the
    // folder picked.
    void Click(int row) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = Row(row);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }

    gear_test::TempFolder temp_;
    ImGuiContext* context_ = nullptr;
    std::string folder_;
    ImVec2 listTop_;
};

TEST_F(FolderList, ADoubleClickEntersOneFolderAndClicksApartEachEnter) {
    struct Case {
        const char* what;
        const char* start;
        int row;
        const char* once;
        const char* twice;
    };
    for (const Case& c : {Case{"a sub-folder", "", 1, "one", "one/two"},
                          Case{"the parent", "one/two/three", 0, "one/two", "one"}}) {
        SCOPED_TRACE(c.what);
        folder_ = Under(c.start);
        Frame();
        Click(c.row);
        EXPECT_EQ(folder_, Under(c.once)) << "a single click enters";

        folder_ = Under(c.start);
        for (int frame = 0; frame < 60; ++frame) Frame();
        Click(c.row);
        Click(c.row);
        EXPECT_EQ(folder_, Under(c.once)) << "the second click of a double click enters nothing more";

        folder_ = Under(c.start);
        for (int frame = 0; frame < 60; ++frame) Frame();
        Click(c.row);
        for (int frame = 0; frame < 30; ++frame) Frame();
        Click(c.row);
        EXPECT_EQ(folder_, Under(c.twice)) << "clicks further apart than a double click each enter";
    }
}

// A folder entered from a list scrolled down shows its own list from the top, its parent's
// entry first, not as far down as the last one was scrolled.
TEST_F(FolderList, AFolderEnteredShowsItsListFromTheTop) {
    for (int outer = 0; outer < 40; ++outer)
        for (int inner = 0; inner < 40; ++inner)
            std::filesystem::create_directories(temp_ / "many" / ("d" + std::to_string(10 + outer)) /
                                                ("e" + std::to_string(10 + inner)));
    folder_ = Under("many");
    // The list learns how far it scrolls from the frames that laid it out.
    Frame();
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = Row(3);
    io.MouseWheel = -5.0f;
    Frame();
    io.MouseWheel = 0.0f;
    Frame();
    Click(3);
    const std::string entered = folder_;
    ASSERT_EQ(entered.rfind(Under("many/d"), 0), 0u) << entered;
    ASSERT_NE(entered, Under("many/d12")) << "the wheel scrolled the list";
    for (int frame = 0; frame < 60; ++frame) Frame();
    Click(0);
    EXPECT_EQ(folder_, Under("many")) << "the first row of " << entered << " is its parent's entry";
}

}  // namespace

// The chooser as its window draws it, over folders made under a temporary one, with the keys
// a player's hand would give: Enter presses OK, as on every dialog, unless the keyboard
// lights an entry, which it enters as Space does.
class FolderChooser : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(temp_ / "one" / "two"); }
    void TearDown() override {
        if (context_) ImGui::DestroyContext(context_);
    }

    // A new chooser, on a toolkit that has seen nothing yet.
    void Open(const std::string& start, plat::ui::FolderCheck check = nullptr) {
        if (context_) ImGui::DestroyContext(context_);
        context_ = NewTestToolkitContext(true);
        chooser_ = plat::ui::Dialog::MakeFolderChooser("t", start, std::move(check));
        chooser_->Open();
        opening_ = true;
        Frame();
    }
    // One frame of the chooser's window (focused as it opened, as the overlay does, which
    // leaves the keyboard free to go into its list); the keys held for it are let go after,
    // and what the user did is acted on.
    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
        ImGui::SetNextWindowSize(ImVec2(480.0f, 400.0f));
        if (opening_) ImGui::SetNextWindowFocus();
        opening_ = false;
        ImGui::Begin("folder", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        plat::FolderChooserBody(*chooser_, true);
        ImGui::End();
        ImGui::Render();
        for (bool& key : ImGui::GetIO().KeysDown) key = false;
        chooser_->Pump();
    }
    void Keys(std::initializer_list<ImGuiKey> keys) {
        for (ImGuiKey key : keys) {
            ImGui::GetIO().KeysDown[key] = true;
            Frame();
            Frame();
        }
    }

    gear_test::TempFolder temp_;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<plat::ui::Dialog> chooser_;
    bool opening_ = false;
};

TEST_F(FolderChooser, EnterPressesOkOrEntersTheEntryTheKeyboardLights) {
    const std::string start = temp_.path().string();
    Open(start);
    Keys({ImGuiKey_Enter});
    EXPECT_TRUE(chooser_->Ended()) << "Enter with the keyboard on no entry";
    EXPECT_EQ(chooser_->Result(), plat::ui::Dialog::kIdOk);
    EXPECT_EQ(chooser_->FolderPath(), start);

    // The first Up shows the keyboard on OK, the next takes it to the list, Space into the
    // list onto the parent's entry, Down onto "one".
    Open(start);
    Keys({ImGuiKey_UpArrow, ImGuiKey_UpArrow, ImGuiKey_Space, ImGuiKey_DownArrow});
    ASSERT_EQ(chooser_->FolderPath(), start);
    Keys({ImGuiKey_Enter});
    EXPECT_FALSE(chooser_->Ended()) << "Enter on a lit entry";
    EXPECT_EQ(chooser_->FolderPath(), start + "/one");

    Open(start, [](const std::string&) { return false; });
    Keys({ImGuiKey_Enter});
    EXPECT_FALSE(chooser_->Ended()) << "Enter where OK is off";
}
