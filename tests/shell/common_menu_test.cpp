// The common menu on the sample pictures: its frame and rows, the ways it is dismissed,
// a choice and the highlight's blinking, the initial focus and its fades.
#include "engine/widget/ui_button.h"
#include "game/shell/common_menu.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

constexpr int kLeft = 200, kTop = 150;

class CommonMenu : public WindowTest {
protected:
    // Three items, hung under the root job, built, placed and opened.
    void Open(std::initializer_list<const char*> texts = {"セーブ", "ロード", "タイトルに戻る"}) {
        menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
        int id = 10;
        for (const char* text : texts) menu_->AddItem(id++, Sjis(text).c_str());
        app_->GetRootJob()->AddChild(menu_.Get(), 1000);
        menu_->Build();
        menu_->SetPosition(kLeft, kTop, 0);
        menu_->StartEffect("open");
        FramesUntil([&] { return !menu_->IsEffectRunning(); });
    }
    // The middle of the item's row, on the screen.
    POINT ItemPoint(int id) {
        GearBasicButton* button = menu_->ItemButton(id);
        const float* at = button->GetPosition();
        return POINT{kLeft + static_cast<int>(at[0]) + 10, kTop + static_cast<int>(at[1]) + button->GetSize()[1] / 2};
    }
    // Frames until the menu has an answer; true when it was a cancel.
    bool Cancelled() {
        bool cancelled = false;
        FramesUntil([&] { return (cancelled = menu_->IsCancelled()) || menu_->GetResult() != -1; });
        return cancelled;
    }
    int W() { return menu_->GetSize()[0]; }
    int H() { return menu_->GetSize()[1]; }

    ref_ptr<AvgCommonMenu> menu_;
};

TEST_F(CommonMenu, RowsShareTheWidestTextsWidthAndTheFrameGrowsWithThem) {
    Open({"はい", "とても長い項目の文字列です", "いいえ"});
    // cmn_window: 120 x 90, "%text" 72 x 46 at (24, 22), "%zoom" 30..90 x 30..60;
    // cmn_select: 120 x 30.
    int sumH = 0, width = 0;
    for (int id : {10, 11, 12}) {
        GearBasicButton* button = menu_->ItemButton(id);
        ASSERT_NE(button, nullptr);
        if (id == 10) width = button->GetSize()[0];
        EXPECT_EQ(button->GetSize()[0], width) << id;
        EXPECT_GE(button->GetSize()[1], 1);
        EXPECT_EQ(static_cast<int>(button->GetPosition()[0]), 24) << id;
        EXPECT_EQ(static_cast<int>(button->GetPosition()[1]), 22 + sumH) << id;
        sumH += std::max(button->GetSize()[1], 30);
    }
    EXPECT_GT(width, 120) << "the long text is wider than the highlight";
    EXPECT_EQ(W(), width + 120 - 72);
    EXPECT_EQ(H(), sumH + 90 - 46);

    // A second build gives the same menu with new buttons in place of the old.
    GearBasicButton* first = menu_->ItemButton(10);
    const size_t children = menu_->ChildCount();
    menu_->Build();
    EXPECT_NE(menu_->ItemButton(10), first);
    EXPECT_EQ(menu_->ChildCount(), children);
    EXPECT_EQ(W(), width + 120 - 72);
}

TEST_F(CommonMenu, AnEmptyMenuIsItsFrameAtLeastAsWideAsTheHighlightAndOnlyACancelEndsIt) {
    Open({});
    // Width: the highlight's 120 plus the frame's margins; height: the fixed border.
    EXPECT_EQ(W(), 120 + 120 - 72);
    EXPECT_EQ(H(), 90 - 60 + 30);
    Click(kLeft + 5, kTop + 5);
    FramesFor(100);
    EXPECT_EQ(menu_->GetResult(), -1);
    Tap(plat::vk::kReturn);
    FramesFor(100);
    EXPECT_EQ(menu_->GetResult(), -1);
    Tap(plat::vk::kEscape);
    EXPECT_TRUE(Cancelled());
}

TEST_F(CommonMenu, EscapeRightClickAndALeftClickOutsideCancelAClickInsideOnNoItemDoesNot) {
    const struct {
        const char* what;
        std::function<void()> input;
        bool cancels;
    } cases[] = {
        {"Escape", [this] { Tap(plat::vk::kEscape); }, true},
        {"right click inside", [this] { Click(kLeft + 30, kTop + 30, 1); }, true},
        {"right click outside", [this] { Click(700, 500, 1); }, true},
        {"left click outside", [this] { Click(kLeft - 1, kTop); }, true},
        {"left click inside on the border", [this] { Click(kLeft + 3, kTop + 3); }, false},
    };
    for (const auto& c : cases) {
        Open();
        c.input();
        EXPECT_EQ(WithinFrames(3, [&] { return menu_->IsCancelled(); }), c.cancels) << c.what;
        Frame();
        EXPECT_FALSE(menu_->IsCancelled()) << c.what << ": a cancel counts for its frame only";
        EXPECT_EQ(menu_->GetResult(), -1) << c.what;
        menu_->Detach();
        Frame();
    }
}

TEST_F(CommonMenu, ALeftClickOutsideCancelsAlsoWhileOpening) {
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
    menu_->AddItem(1, Sjis("セーブ").c_str());
    app_->GetRootJob()->AddChild(menu_.Get(), 1000);
    menu_->Build();
    menu_->SetPosition(kLeft, kTop, 0);
    menu_->StartEffect("open");
    Frame();
    Click(10, 400);
    EXPECT_TRUE(WithinFrames(3, [&] { return menu_->IsCancelled(); }));
    EXPECT_TRUE(menu_->IsEffectRunning());
}

TEST_F(CommonMenu, AClickedItemIsTheResultAndTheHighlightBlinksAfterAHiddenStart) {
    Open();
    const POINT at = ItemPoint(11);
    Click(at.x, at.y);
    EXPECT_FALSE(Cancelled());
    EXPECT_EQ(menu_->GetResult(), 11);
    EXPECT_EQ(menu_->GetFocusItem(), 11);
    EXPECT_TRUE(menu_->IsBlocked());
    const uint32_t chosen = Now();
    ASSERT_NE(menu_->Highlight(), nullptr);
    EXPECT_FALSE(menu_->Highlight()->IsVisible());
    FramesUntil([&] { return menu_->Highlight()->IsVisible(); });
    EXPECT_GE(Now() - chosen, 150u);
    EXPECT_LE(Now() - chosen, 170u);
    FramesUntil([&] { return !menu_->Highlight()->IsVisible(); });
    EXPECT_GE(Now() - chosen, 300u);
    EXPECT_LE(Now() - chosen, 320u);
    // Further input changes nothing.
    const POINT other = ItemPoint(12);
    Click(other.x, other.y);
    FramesFor(100);
    EXPECT_EQ(menu_->GetResult(), 11);
    EXPECT_FALSE(menu_->ItemButton(12)->IsOn());
}

TEST_F(CommonMenu, TheInitialFocusComesInTheSecondIdleFrameAndTheHighlightLinesUpWithIt) {
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
    menu_->AddItem(1, Sjis("セーブ").c_str());
    menu_->AddItem(2, Sjis("ロード").c_str());
    menu_->SetInitialFocus(2);
    app_->GetRootJob()->AddChild(menu_.Get(), 1000);
    menu_->SetPosition(kLeft, kTop, 0);
    Frame();  // attached and built
    EXPECT_EQ(menu_->GetFocusItem(), -1);
    Frame();
    Frame();
    EXPECT_EQ(menu_->GetFocusItem(), 2);
    ASSERT_NE(menu_->Highlight(), nullptr);
    EXPECT_TRUE(menu_->Highlight()->IsVisible());
    // cmn_select "%text" (8, 2) 104 x 26: one pixel right of the item, centred on it.
    GearBasicButton* button = menu_->ItemButton(2);
    const int bx = static_cast<int>(button->GetPosition()[0]), by = static_cast<int>(button->GetPosition()[1]);
    const int ih = button->GetSize()[1];
    EXPECT_EQ(static_cast<int>(menu_->Highlight()->GetPosition()[0]), bx - 8 + 1);
    EXPECT_EQ(static_cast<int>(menu_->Highlight()->GetPosition()[1]), by - 2 + ih / 2 - 13);
    EXPECT_EQ(menu_->Highlight()->GetSize()[0], std::max(button->GetSize()[0] + 120 - 104, 120));

    // Enter on the focused item chooses it; Decide(-1) takes it back to no result.
    Tap(plat::vk::kReturn);
    EXPECT_FALSE(Cancelled());
    EXPECT_EQ(menu_->GetResult(), 2);
    menu_->Decide(-1);
    EXPECT_FALSE(button->IsOn());
    EXPECT_EQ(menu_->GetResult(), -1);
}

TEST_F(CommonMenu, AnInitialFocusOfNoItemGivesNoFocus) {
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
    menu_->AddItem(1, Sjis("セーブ").c_str());
    menu_->SetInitialFocus(7);
    app_->GetRootJob()->AddChild(menu_.Get(), 1000);
    FramesFor(100);
    EXPECT_EQ(menu_->GetFocusItem(), -1);
    EXPECT_EQ(menu_->Highlight(), nullptr);
    menu_->Decide(1);
    Frame();
    EXPECT_EQ(menu_->GetResult(), 1);
}

TEST_F(CommonMenu, OpenFadesInOver100MsCloseHolds100MsThenFadesOut) {
    Open();
    EXPECT_EQ(menu_->GetAlpha(), 255);
    // The effect's clock starts in the frame after the start, so a reading at t lies
    // between the curve at t less one frame and at t.
    const auto fadeIn = [](float t) { return static_cast<int>(255.0f * (1.0f - (t - 100.0f) * (t - 100.0f) / 10000.0f)); };
    const auto fadeOut = [](float t) { return static_cast<int>(255.0f * (t - 150.0f) * (t - 150.0f) / 2500.0f); };
    menu_->StartEffect("open");
    const uint32_t start = Now();
    FramesUntil([&] { return Now() - start >= 50; });
    float t = static_cast<float>(Now() - start);
    EXPECT_GE(menu_->GetAlpha(), fadeIn(t - 20.0f));
    EXPECT_LE(menu_->GetAlpha(), fadeIn(t));
    EXPECT_TRUE(menu_->IsBlocked());
    const int opened = FramesUntil([&] { return !menu_->IsEffectRunning(); });
    EXPECT_GE(opened + 50, 100);
    EXPECT_LE(opened + 50, 140);
    EXPECT_EQ(menu_->GetAlpha(), 255);

    menu_->StartEffect("close");
    const uint32_t closing = Now();
    FramesUntil([&] { return Now() - closing >= 90; });
    EXPECT_EQ(menu_->GetAlpha(), 255);
    FramesUntil([&] { return Now() - closing >= 125; });
    t = static_cast<float>(Now() - closing);
    EXPECT_LE(menu_->GetAlpha(), fadeOut(t - 20.0f));
    EXPECT_GE(menu_->GetAlpha(), fadeOut(t));
    const int closed = FramesUntil([&] { return !menu_->IsEffectRunning(); });
    EXPECT_GE(closed + 125, 150);
    EXPECT_LE(closed + 125, 190);
    EXPECT_EQ(menu_->GetAlpha(), 0);
}

// A frame of seconds (the game held up) while the menu fades in, the pointer moved onto an
// item meanwhile: the frame after it the menu stands open and takes input, and a press at
// the resting pointer chooses that item.
TEST_F(CommonMenu, AfterALongFrameInItsOpeningAPressAtTheRestingPointerChoosesTheItem) {
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
    for (int id = 10; id < 13; ++id) menu_->AddItem(id, Sjis("セーブ").c_str());
    app_->GetRootJob()->AddChild(menu_.Get(), 1000);
    menu_->Build();
    menu_->SetPosition(kLeft, kTop, 0);
    menu_->StartEffect("open");
    Frame();
    EXPECT_TRUE(menu_->IsBlocked());
    const POINT at = ItemPoint(11);
    clock_.clock().Advance(3500);
    window_->MoveCursorByUser(at.x, at.y);
    window_->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{at.x, at.y}}});
    Frame();
    EXPECT_FALSE(menu_->IsEffectRunning());
    EXPECT_EQ(menu_->GetAlpha(), 255);
    Frame();
    EXPECT_FALSE(menu_->IsBlocked());
    window_->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, {at.x, at.y}}});
    window_->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{0, {at.x, at.y}}});
    EXPECT_FALSE(Cancelled());
    EXPECT_EQ(menu_->GetResult(), 11);
}

}  // namespace
}  // namespace shelltest
