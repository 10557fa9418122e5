// The tab strip of a sheet, drawn by the toolkit itself without a window: frames are fed
// the pointer and keys a player's hand would give, and the sheet's model is told of each
// pick between frames, as the overlay's owner pumps it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/sheet_tabs.h"
#include "platform/ui_dialog.h"
#include "tests/support/toolkit_context.h"

namespace {

using plat::ui::Dialog;

constexpr int kPages = 4;

class SheetTabs : public testing::Test {
protected:
    void SetUp() override {
        context_ = NewTestToolkitContext(true);
        std::vector<plat::ui::PageTemplate> pages(kPages);
        for (int page = 0; page < kPages; ++page) {
            pages[static_cast<size_t>(page)].captionSjis = "page " + std::to_string(page);
            pages[static_cast<size_t>(page)].width = pages[static_cast<size_t>(page)].height = 100;
        }
        sheet_ = Dialog::MakeSheet("sheet", std::move(pages), 0, nullptr);
        sheet_->Open();
        Frame();
        Frame();
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame of the sheet's window; a pick goes to the model before the next, as the
    // overlay posts it and the owner's loop pumps it.
    int Frame(bool disabled = false) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
        ImGui::SetNextWindowSize(ImVec2(500.0f, 300.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        if (disabled) ImGui::BeginDisabled();
        const int picked = plat::SheetTabs(*sheet_);
        // A control of the page under the strip, at its left.
        if (control_) ImGui::Button("control");
        if (disabled) ImGui::EndDisabled();
        ImGui::End();
        ImGui::Render();
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = false;
        for (bool& key : io.KeysDown) key = false;
        if (picked >= 0) sheet_->ShowPage(picked);
        return picked;
    }

    ImGuiTabBar& Bar() { return *context_->TabBars.GetByIndex(0); }
    // The middle of a page's tab, as the last frame laid it out.
    ImVec2 TabCentre(int page) {
        const ImGuiTabBar& bar = Bar();
        const ImGuiTabItem& tab = bar.Tabs[page];
        return ImVec2(bar.BarRect.Min.x + tab.Offset + tab.Width * 0.5f, (bar.BarRect.Min.y + bar.BarRect.Max.y) * 0.5f);
    }
    // The page whose tab is open (lit), -1 for none.
    int LitPage() {
        for (int page = 0; page < Bar().Tabs.Size; ++page)
            if (Bar().Tabs[page].ID == Bar().VisibleTabId) return page;
        return -1;
    }
    // A click on a page's tab, the pointer reaching it in the frame of the press when
    // arriving, else resting on it a frame first; the button is let go in the next frame.
    void Click(int page, bool arriving) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = TabCentre(page);
        if (!arriving) Frame();
        io.MouseDown[0] = true;
        Frame();
        Frame();
    }
    void Key(ImGuiKey key) {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        Frame();
    }

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Dialog> sheet_;
    bool control_ = false;
};

TEST_F(SheetTabs, EveryClickOnATabShowsItsPageWithItsTabAloneLit) {
    for (bool arriving : {false, true}) {
        SCOPED_TRACE(arriving ? "the pointer arrives with the press" : "the pointer rests on the tab first");
        for (int page : {2, 3, 1, 0, 2, 3, 1, 0}) {
            Click(page, arriving);
            EXPECT_EQ(sheet_->CurrentPage(), page);
            EXPECT_EQ(LitPage(), page);
        }
    }
}

TEST_F(SheetTabs, TheRightAndMiddleButtonsTurnNoPage) {
    ImGuiIO& io = ImGui::GetIO();
    for (int button : {ImGuiMouseButton_Right, ImGuiMouseButton_Middle}) {
        SCOPED_TRACE(button == ImGuiMouseButton_Right ? "right" : "middle");
        for (int page : {2, 3, 1}) {
            io.MousePos = TabCentre(page);
            Frame();
            io.MouseDown[button] = true;
            Frame();
            io.MouseDown[button] = false;
            Frame();
            Frame();
            EXPECT_EQ(sheet_->CurrentPage(), 0);
            EXPECT_EQ(LitPage(), 0);
        }
    }
    Click(2, false);
    EXPECT_EQ(sheet_->CurrentPage(), 2);
}

TEST_F(SheetTabs, AHeldClickPicksOnceAndTheModelsPageIsLitAtOnce) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = TabCentre(3);
    int picks = 0;
    for (int frame = 0; frame < 10; ++frame) {
        io.MouseDown[0] = true;
        picks += Frame() >= 0;
    }
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(sheet_->CurrentPage(), 3);
    // The model changes its page on its own (an apply refused on another page): the tab
    // follows in the next frame.
    sheet_->ShowPage(1);
    Frame();
    EXPECT_EQ(LitPage(), 1);
}

TEST_F(SheetTabs, TheArrowsOnTheTabsShowEachTabsPageAsTheyMove) {
    // The keyboard starts on the first tab, the sheet's first item.
    for (auto [key, page] : {std::pair{ImGuiKey_RightArrow, 1}, {ImGuiKey_RightArrow, 2}, {ImGuiKey_LeftArrow, 1},
                             {ImGuiKey_RightArrow, 2}, {ImGuiKey_RightArrow, 3}}) {
        Key(key);
        Frame();  // a pick shows from the frame after it, its tab and its page together
        EXPECT_EQ(sheet_->CurrentPage(), page);
        EXPECT_EQ(LitPage(), page);
    }
    Key(ImGuiKey_Space);
    EXPECT_EQ(sheet_->CurrentPage(), 3) << "Space on the lit tab keeps its page";
}

TEST_F(SheetTabs, TheKeyboardComingUpFromAPagesControlLandsOnTheShownPagesTab) {
    control_ = true;
    for (int step = 0; step < 3; ++step) Key(ImGuiKey_RightArrow);
    Frame();
    ASSERT_EQ(sheet_->CurrentPage(), 3);
    Key(ImGuiKey_DownArrow);
    for (const ImGuiTabItem& tab : Bar().Tabs) ASSERT_NE(context_->NavId, tab.ID) << "the keyboard left the tabs";
    // The tab above the control is the first: the keyboard must come up onto the shown one.
    Key(ImGuiKey_UpArrow);
    Key(ImGuiKey_Space);
    EXPECT_EQ(sheet_->CurrentPage(), 3) << "Space on the tab the keyboard came to keeps the shown page";
    Key(ImGuiKey_LeftArrow);
    Frame();
    EXPECT_EQ(sheet_->CurrentPage(), 2);
    EXPECT_EQ(LitPage(), 2);
}

TEST_F(SheetTabs, ASheetOpenedOnALaterPageKeepsItWithTheKeyboardOnTheFirstTab) {
    sheet_->ShowPage(2);
    for (int frame = 0; frame < 4; ++frame) Frame();
    EXPECT_EQ(sheet_->CurrentPage(), 2);
    EXPECT_EQ(LitPage(), 2);
}

TEST_F(SheetTabs, CtrlTabShowsTheNextPageAndCtrlShiftTabThePreviousRoundTheEnds) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    for (int want : {1, 2, 3, 0, 1}) {
        Key(ImGuiKey_Tab);
        EXPECT_EQ(sheet_->CurrentPage(), want);
        EXPECT_EQ(LitPage(), want);
    }
    io.KeyShift = true;
    for (int want : {0, 3, 2}) {
        Key(ImGuiKey_Tab);
        EXPECT_EQ(sheet_->CurrentPage(), want);
        EXPECT_EQ(LitPage(), want);
    }
    io.KeyCtrl = io.KeyShift = false;
    Key(ImGuiKey_Tab);
    EXPECT_EQ(sheet_->CurrentPage(), 2) << "Tab alone moves the keyboard, not the page";
}

TEST_F(SheetTabs, TheKeyboardOnTheTabsGoesAlongWithCtrlTab) {
    // The keyboard starts on the first tab; Space there after Ctrl+Tab keeps the page it
    // turned to, where the keyboard stayed behind on the old tab and went back to it.
    ImGuiIO& io = ImGui::GetIO();
    for (int want : {1, 2}) {
        io.KeyCtrl = true;
        Key(ImGuiKey_Tab);
        io.KeyCtrl = false;
        Key(ImGuiKey_Space);
        EXPECT_EQ(sheet_->CurrentPage(), want);
        EXPECT_EQ(LitPage(), want);
    }
    Key(ImGuiKey_LeftArrow);
    Key(ImGuiKey_Space);
    EXPECT_EQ(sheet_->CurrentPage(), 1);
}

TEST_F(SheetTabs, ASheetUnderAnotherDialogTakesNoClickAndNoCtrlTab) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = TabCentre(2);
    io.MouseDown[0] = true;
    EXPECT_EQ(Frame(true), -1);
    EXPECT_EQ(Frame(true), -1);
    io.KeyCtrl = true;
    io.KeysDown[ImGuiKey_Tab] = true;
    EXPECT_EQ(Frame(true), -1);
    io.KeyCtrl = false;
    EXPECT_EQ(sheet_->CurrentPage(), 0);
    EXPECT_EQ(LitPage(), 0);
}

}  // namespace
