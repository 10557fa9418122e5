// The root job's input: focus by pointer and keys, the two geometric searches, barriers,
// the modal root and the focus lock, with input scripted on the headless platform.
#include <cmath>
#include <string>

#include "engine/widget/ui_button.h"
#include "engine/widget/ui_sprite.h"
#include "widget_fixture.h"

namespace {

// A UI sprite that records the flags of its last OnInput and its focus calls.
class Probe : public GearUISprite {
public:
    // Navigable probes get default links, which lets keys reach them; non-navigable ones react
    // only to the pointer.
    Probe(int x, int y, int w, int h, bool navigable = true) {
        SetPosition(x, y, 0);
        SetSize(w, h);
        if (navigable) {
            const GearUINavigation all;
            SetNavigation(&all);
        }
    }
    bool OnInput(int32_t flags, IGMouse*, IGInput* in) override {
        lastFlags = flags;
        gotInput = in != nullptr;
        ++inputs;
        // Flags, whether a key input came and a count are recorded; the return value stays the
        // same for every call.
        return false;
    }
    void OnFocus() override { ++focusCalls; }
    void OnBlur() override { ++blurCalls; }
    // Stays -1 until the first OnInput call.
    int32_t lastFlags = -1;
    bool gotInput = false;
    int inputs = 0, focusCalls = 0, blurCalls = 0;
};

using Navigation = WidgetFrame;

struct Layout {
    const char* name;
    std::vector<RECT> sprites;  // x, y, width, height; sprite 0 has the focus
    int vk;
    int expected;  // index, or 0 when the focus stays
};

TEST_F(Navigation, DirectionalSearchPicksTheTargetOfEachLayout) {
    const Layout layouts[] = {
        // The narrow band straight ahead is searched before any diagonal.
        {"band before diagonal", {{100, 100, 50, 50}, {400, 100, 50, 50}, {170, 200, 50, 50}}, plat::vk::kRight, 1},
        {"nearer of two ahead", {{100, 100, 50, 50}, {500, 100, 50, 50}, {300, 100, 50, 50}}, plat::vk::kRight, 2},
        {"left", {{400, 100, 50, 50}, {100, 100, 50, 50}, {600, 100, 50, 50}}, plat::vk::kLeft, 1},
        {"up: straight above before the near diagonal",
         {{100, 300, 50, 50}, {100, 100, 50, 50}, {220, 240, 50, 50}}, plat::vk::kUp, 1},
        // Only the widest cone (k = 5) admits it.
        {"down through the widest cone", {{100, 100, 50, 50}, {400, 200, 50, 50}}, plat::vk::kDown, 1},
        {"beyond the widest cone", {{100, 100, 50, 50}, {700, 160, 50, 50}}, plat::vk::kDown, 0},
        {"same centre x is never left or right", {{100, 100, 50, 50}, {100, 300, 50, 50}}, plat::vk::kRight, 0},
        {"same centre x, left", {{100, 100, 50, 50}, {110, 300, 30, 50}}, plat::vk::kLeft, 0},
        // Sideways offset weighs 50 times: the farther one on the same row wins.
        {"row before distance", {{100, 100, 50, 50}, {200, 149, 50, 50}, {370, 100, 50, 50}}, plat::vk::kRight, 2},
        // Equal scores: the one drawn on top (the later key) wins.
        {"tie goes to the top", {{100, 100, 50, 50}, {300, 100, 50, 50}, {300, 100, 50, 50}}, plat::vk::kRight, 2},
    };
    // Each layout is torn down by dropping the focus, detaching the probes, clearing held and
    // running a frame, so the next layout starts from an empty root.
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<Probe*> probes;
        for (size_t i = 0; i < layout.sprites.size(); ++i) {
            const RECT& r = layout.sprites[i];
            // The RECT's right and bottom are passed as width and height, and the index is the
            // sprite's order, so a later sprite lies on top.
            probes.push_back(Keep(new Probe(r.left, r.top, r.right, r.bottom), root.Get(), int(i)));
        }
        Frame();
        ASSERT_EQ(root->SetFocus(probes[0]), S_OK);
        Tap(layout.vk);
        EXPECT_EQ(root->GetFocus(), probes[size_t(layout.expected)]);
        root->SetFocus(nullptr);
        for (Probe* p : probes) p->Detach();
        held.clear();
        Frame();
    }
}

TEST_F(Navigation, SearchMeasuresARotatedSpriteByItsCorners) {
    Probe* focus = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    // 50 x 200 turned a quarter: it lies across the row to the right, at x 420..620.
    Probe* turned = Keep(new Probe(620, 100, 50, 200), root.Get(), 1);
    const float quarter[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    turned->SetMatrix(quarter);
    Frame();
    root->SetFocus(focus);
    EXPECT_EQ(root->FindInDirection(6), turned);
    EXPECT_EQ(root->FindInDirection(4), nullptr);
}

TEST_F(Navigation, ExplicitLinksAndSearchCodes) {
    Probe* a = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    Probe* b = Keep(new Probe(400, 100, 50, 50), root.Get(), 1);
    Probe* c = Keep(new Probe(100, 400, 50, 50), root.Get(), 2);
    GearUINavigation nav;
    nav.left = GearUILink(c);             // a sprite
    nav.right = GEAR_UI_LINK_NONE;        // no move
    nav.up = GEAR_UI_LINK_SEARCH_RIGHT;   // up searches to the right
    nav.down = GEAR_UI_LINK_SEARCH;
    a->SetNavigation(&nav);
    Frame();
    const std::pair<int, Probe*> steps[] = {
        {plat::vk::kLeft, c}, {plat::vk::kRight, a}, {plat::vk::kUp, b}, {plat::vk::kDown, c}};
    for (auto [vk, want] : steps) {
        SCOPED_TRACE(vk);
        // Every step starts again from a, so each link is tested alone.
        root->SetFocus(a);
        Tap(vk);
        EXPECT_EQ(root->GetFocus(), want);
    }
}

TEST_F(Navigation, WithoutFocusAKeyFocusesTheNearestToTheTopLeft) {
    Keep(new Probe(10, 300, 50, 50), root.Get(), 0);
    // Chosen over the sprite at 10,300, and ahead of the two that are skipped: the one at 0,0 is
    // not navigable, and the other lies outside the view.
    Probe* upper = Keep(new Probe(300, 10, 50, 50), root.Get(), 1);
    Keep(new Probe(0, 0, 50, 50, false), root.Get(), 2);  // not navigable
    Probe* outside = Keep(new Probe(-100, -100, 50, 50), root.Get(), 3);  // its point is outside the view
    (void)outside;
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    Tap(plat::vk::kDown);
    EXPECT_EQ(root->GetFocus(), upper);
}

TEST_F(Navigation, PointerFocusesOnMovementOnlyAndLetsGoWhenItLeaves) {
    Probe* plain = Keep(new Probe(100, 100, 50, 50, false), root.Get(), 0);
    MoveTo(120, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), plain);  // moved onto it
    root->SetFocus(nullptr);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr) << "a still pointer takes no focus";
    MoveTo(121, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), plain);
    // One focus call for each of the two times the pointer moved onto it.
    EXPECT_EQ(plain->focusCalls, 2);
    MoveTo(400, 400);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr) << "a pointer focus goes when the pointer leaves";
    // One blur from the SetFocus(nullptr) call and one from the pointer leaving.
    EXPECT_EQ(plain->blurCalls, 2);
    EXPECT_FALSE(plain->gotInput) << "a sprite without links never sees the keys";
}

TEST_F(Navigation, CursorStaysWhileAPointerFocusExists) {
    Probe* plain = Keep(new Probe(100, 100, 50, 50, false), root.Get(), 0);
    MoveTo(120, 120);
    Frame();
    ASSERT_EQ(root->GetFocus(), plain);
    for (int i = 0; i < 400; ++i) Frame();  // 6.4 s with the pointer still
    // The count stays non-negative for as long as a pointer focus exists; once the probe has
    // links, its focus no longer holds the cursor, and the count drops below zero.
    EXPECT_GE(platform.CursorCount(), 0);
    const GearUINavigation links;
    plain->SetNavigation(&links);  // a key focus does not hold the cursor
    for (int i = 0; i < 400; ++i) Frame();
    EXPECT_LT(platform.CursorCount(), 0);
}

TEST_F(Navigation, NoFocusSpriteAboveHidesWhatLiesBelow) {
    Probe* below = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    Probe* cover = Keep(new Probe(90, 90, 100, 100), root.Get(), 1);
    // The cover takes input but not the focus, so a hit on it stops the search instead of passing
    // to the probe beneath.
    cover->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_NO_FOCUS);
    MoveTo(120, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    cover->SetVisible(false);  // a hidden sprite is passed over
    MoveTo(121, 121);
    Frame();
    Frame();
    EXPECT_EQ(root->GetFocus(), below);
}

TEST_F(Navigation, BarrierStopsHitsAndDropsAFocusBelowIt) {
    Probe* below = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    Frame();
    ASSERT_EQ(root->SetFocus(below), S_OK);
    Probe* screen = Keep(new Probe(500, 500, 10, 10, false), root.Get(), 1);
    // The barrier is small and nowhere near the pointer, yet it still drops the existing focus on
    // the sprite beneath it and hides that sprite from the nearest search.
    screen->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_INPUT_BARRIER | GEAR_JOB_NO_FOCUS);
    MoveTo(120, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(below->blurCalls, 1);
    MoveTo(121, 121);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr) << "the barrier keeps the pointer from it";
    EXPECT_EQ(root->FindNearest(), nullptr);
}

TEST_F(Navigation, ModalRootConfinesFocusAndBlocksTheRest) {
    Probe* dialog = Keep(new Probe(300, 300, 200, 100, false), root.Get(), 1);
    Probe* inside = Keep(new Probe(10, 10, 50, 50), dialog, 0);
    Probe* outside = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    Frame();
    ASSERT_EQ(root->SetFocus(outside), S_OK);
    root->SetModalRoot(dialog);
    EXPECT_EQ(root->GetFocus(), nullptr) << "a focus outside the new modal root is dropped";
    // Once the modal root is set, a sprite outside it is refused the focus outright.
    EXPECT_EQ(root->SetFocus(outside), E_FAIL);
    MoveTo(120, 120);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    // The sprite outside the modal root still gets OnInput, but only with the blocked flag, while
    // the one inside gets plain input.
    EXPECT_EQ(outside->lastFlags, GEAR_UI_BLOCKED);
    EXPECT_EQ(inside->lastFlags, 0);
    // With no focus, a key focuses inside, the only navigable sprite under the modal root, since
    // the dialog itself has no links.
    Tap(plat::vk::kRight);
    EXPECT_EQ(root->GetFocus(), inside);
    root->SetModalRoot(nullptr);
    EXPECT_EQ(root->GetFocus(), inside) << "lifting the modal root keeps the focus";
    Frame();
    EXPECT_EQ(outside->lastFlags, 0);
}

TEST_F(Navigation, FocusRefusalsAndTheLock) {
    Probe* a = Keep(new Probe(100, 100, 50, 50), root.Get(), 0);
    Probe* b = Keep(new Probe(300, 100, 50, 50), root.Get(), 1);
    Probe* disabled = Keep(new Probe(500, 100, 50, 50), root.Get(), 2);
    disabled->SetEnabled(false);
    ref_ptr<Probe> loose(new Probe(0, 0, 10, 10));
    Frame();
    EXPECT_EQ(root->SetFocus(disabled), E_FAIL);
    EXPECT_EQ(root->SetFocus(loose.Get()), E_FAIL) << "not in this tree";
    EXPECT_EQ(root->SetFocusLock(disabled), E_FAIL);
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    ASSERT_EQ(root->SetFocusLock(a), S_OK);
    EXPECT_EQ(root->GetFocus(), a);
    EXPECT_EQ(root->SetFocusLock(b), E_FAIL);
    // The call reports success, yet the focus stays on the locked sprite, as the next check shows.
    EXPECT_EQ(root->SetFocus(b), S_OK) << "refused quietly under the lock";
    MoveTo(320, 120);
    Frame();
    Tap(plat::vk::kRight);
    EXPECT_EQ(root->GetFocus(), a) << "neither pointer nor keys move a locked focus";
    root->SetFocusLock(nullptr);
    Tap(plat::vk::kRight);
    // With the lock lifted, the same key now moves the focus from a to b on its right.
    EXPECT_EQ(root->GetFocus(), b);
    // Leaving the tree takes the focus with it.
    b->Detach();
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

}  // namespace
