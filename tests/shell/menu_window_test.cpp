// The choice window on the sample frame picture: its layout at chosen times of its
// effects, disabled and hidden items, a menu with nothing to show, choosing by click,
// and no choice while a request's screen is open.
#include <cmath>

#include "engine/config/cdb_node.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_director.h"
#include "game/shell/font_styles.h"
#include "game/shell/menu_window.h"
#include "tests/support/recording_se.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

// Checks the choice window's layout, effects, item states and choosing, first on its own and then
// under the player's request and under a stage director with a message window. MakeMenu turns item
// specs into the node layout the window reads: an order array plus text, show, jumpflag and
// default values for each id. Show must run before PlacesAt, Middle or Result, because those read
// window_ and menu_ as Show left them. PlacesAt starts an effect, applies a single step at one
// time and resets it, so each call samples one instant without leaving an effect running. Click
// and key tests instead run frames until the window reports the effect ended or a decision made.
struct ItemSpec {
    int id;
    const char* text;
    int show = 1;
    int jumpflag = 0;
    int isDefault = 0;
};

ref_ptr<IGCDBNode> MakeMenu(const std::vector<ItemSpec>& items) {
    ref_ptr<IGCDBNode> menu(new GearCDBNode());
    IGCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    // Items are written in vector order, so the order array follows the list as given, not the
    // ids.
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemSpec& item = items[i];
        order->SetValue(item.id, static_cast<int32_t>(i));
        const std::string at = "menu_item/" + std::to_string(item.id) + "/";
        // A null text leaves the text node uncreated; show, jumpflag and default are written for
        // every item.
        if (item.text) menu->CreateString((at + "text").c_str())->SetValue(Sjis(item.text).c_str());
        menu->CreateLong((at + "show").c_str())->SetValue(item.show);
        menu->CreateLong((at + "jumpflag").c_str())->SetValue(item.jumpflag);
        menu->CreateLong((at + "default").c_str())->SetValue(item.isDefault);
    }
    return menu;
}

// Makes n shown items with ids 1 to n and the same text, so only the count changes the layout;
// Items(3) gives ids 1, 2 and 3.
std::vector<ItemSpec> Items(int n) {
    std::vector<ItemSpec> items;
    for (int i = 0; i < n; ++i) items.push_back({i + 1, "選択肢"});
    return items;
}

class MenuWindow : public WindowTest {
protected:
    // Message font styles are registered on the player before the window is built; the window gets
    // nullptr and is hung under the root job only in Show.
    void SetUp() override {
        WindowTest::SetUp();
        RegisterMessageFontStyles(Player());
        window_ = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(nullptr));
    }
    // Sets the menu and hangs the window up, as the stage does.
    void Show(const ref_ptr<IGCDBNode>& menu) {
        // Keeping the node in menu_ keeps it alive while the window reads it and lets Result read
        // result/id afterwards.
        menu_ = menu;
        window_->SetMenu(menu_.Peek());
        // Priority 110 under the root job; one Frame runs the window once before the test reads
        // its items.
        app_->GetRootJob()->AddChild(window_.Get(), 110);
        Frame();
    }
    // Runs frames until the window reports that the effect has ended.
    void RunEffect(const char* name) {
        window_->StartEffect(name);
        FramesUntil([&] { return !window_->IsEffectRunning(); });
    }
    // Places of the items after one step of the effect at t.
    std::vector<POINT> PlacesAt(const char* effect, int t) {
        // StartEffect followed by one OnEffectStep at t gives the state at that time directly,
        // with no frames run; ResetEffect lets the next call start fresh.
        window_->StartEffect(effect);
        window_->OnEffectStep(t);
        std::vector<POINT> places;
        for (auto& item : window_->Items()) {
            const float* p = item.button->GetPosition();
            // Positions are floats and are truncated to int, as the expectations compute theirs.
            places.push_back(POINT{static_cast<int>(p[0]), static_cast<int>(p[1])});
        }
        window_->ResetEffect();
        return places;
    }
    // Centre of the item's button, its top-left position plus half its size, used as the click
    // point.
    POINT Middle(size_t index) {
        GearBasicButton* button = window_->Items()[index].button.Get();
        const float* p = button->GetPosition();
        return POINT{static_cast<int>(p[0]) + button->GetSize()[0] / 2, static_cast<int>(p[1]) + button->GetSize()[1] / 2};
    }
    int32_t Result() {
        IGCDBDataLong* id = menu_->FindLong("result/id");
        // -1 when the window wrote no result/id into the menu node, as for a menu with nothing
        // shown.
        return id ? id->GetValue() : -1;
    }

    ref_ptr<AVG_MenuWindow> window_;
    ref_ptr<IGCDBNode> menu_;
};

TEST_F(MenuWindow, ThePitchShrinksWithManyItemsAndTheBlockStaysCentred) {
    // win_menu_base is 36 high: 1.6 h is 57.6; without a message window the block may
    // take (600 x 0.8 - 36) / n = 444 / n.
    const struct {
        int n;
        int pitch;
    } cases[] = {{1, 57}, {3, 57}, {8, 55}};
    for (const auto& c : cases) {
        Show(MakeMenu(Items(c.n)));
        ASSERT_EQ(window_->Items().size(), static_cast<size_t>(c.n));
        const int h = window_->Items()[0].button->GetSize()[1];
        ASSERT_EQ(h, 36);
        // The block is n pitches tall and centred on the 600-pixel screen: for n = 8, (600 - 440)
        // / 2 = 80.
        const int top = (600 - c.n * c.pitch) / 2;
        // t = 600 is taken as the end of the open effect, so these are the resting places.
        const std::vector<POINT> rest = PlacesAt("open", 600);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(rest[i].y, top + i * c.pitch) << c.n << " items, item " << i;
            // Each item is centred on x = 400 by its own width.
            EXPECT_EQ(rest[i].x, 400 - window_->Items()[i].button->GetSize()[0] / 2);
            EXPECT_TRUE(window_->Items()[i].button->IsVisible());
        }
        // Mid-open at 250 ms the items are at 3/4 of their places; at 0 at the top edge.
        const std::vector<POINT> mid = PlacesAt("open", 250);
        const std::vector<POINT> first = PlacesAt("open", 0);
        for (int i = 0; i < c.n; ++i) {
            // The product is taken in float and truncated: a rest y of 80 gives 80 x 0.75 = 60.
            EXPECT_EQ(mid[i].y, static_cast<int>(static_cast<float>(rest[i].y) * 0.75f)) << c.n << " items, item " << i;
            EXPECT_EQ(first[i].y, 0);
        }
        // Detaching and one frame take the window off the root job so the next case's Show can
        // hang it up again.
        window_->Detach();
        Frame();
    }
}

TEST_F(MenuWindow, OpenFadesInWhileClosingTheChosenItemStaysAndTheOthersLeaveUpwards) {
    Show(MakeMenu(Items(3)));
    PlacesAt("open", 250);
    // At half time the ease-out is f = 1 - (1 - 0.5)^2 = 0.75, and 0.75 x 255 truncates to 191.
    EXPECT_EQ(window_->Items()[0].button->GetAlpha(), 191) << "quadratic ease-out at half time";
    RunEffect("open");
    const std::vector<POINT> rest = PlacesAt("open", 600);
    // Marks id 2 as chosen before closing; the close effect keeps the item with this id in place.
    menu_->CreateLong("result/id")->SetValue(2);

    const std::vector<POINT> half = PlacesAt("close", 600);
    // f = 1 - ((600 - 1200) / 1200)^2 = 0.75
    EXPECT_EQ(half[0].y, static_cast<int>(0.25f * static_cast<float>(rest[0].y) - 75.0f));
    EXPECT_EQ(half[1].y, rest[1].y) << "the chosen item keeps its place";
    // The chosen item fades as 255 x (1 - 0.75) = 63.75, truncated to 63.
    EXPECT_EQ(window_->Items()[1].button->GetAlpha(), 63);
    const std::vector<POINT> gone = PlacesAt("close", 1200);
    // At full close time f = 1, so the unchosen items sit at -100 and every alpha is 0.
    EXPECT_EQ(gone[0].y, -100);
    EXPECT_EQ(gone[2].y, -100);
    EXPECT_EQ(gone[1].y, rest[1].y);
    for (auto& item : window_->Items()) EXPECT_EQ(item.button->GetAlpha(), 0);
}

TEST_F(MenuWindow, HiddenItemsAreSkippedADisabledOneShowsItsOwnCellAndAWideTextWidensItsItemOnly) {
    std::string wide;
    for (int i = 0; i < 6; ++i) wide += "とても長い選択肢";
    // Item 2 has show 0 and is dropped; item 3 has show 2 and stays listed but disabled; item 5
    // has no text and show 0.
    Show(MakeMenu({{1, "はい"}, {2, "隠れた選択肢", 0}, {3, "選べない", 2}, {4, wide.c_str()}, {5, nullptr, 0}}));
    // Three items remain, ids 1, 3 and 4 in that order, so index 1 is the disabled one.
    ASSERT_EQ(window_->Items().size(), 3u);
    EXPECT_EQ(window_->Items()[1].id, 3);
    EXPECT_FALSE(window_->Items()[1].button->IsEnabled());
    RunEffect("open");
    Frame();
    auto* disabled = dynamic_cast<AVGMenuParts*>(window_->Items()[1].button->GetParts());
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->ShownCell(), 4);
    EXPECT_TRUE(window_->Items()[1].button->IsVisible());
    // The sample frame draws its text over 208 of its 240 pixels: 400 wide text, 432 wide item.
    EXPECT_EQ(window_->Items()[0].button->GetSize()[0], 432);
    EXPECT_EQ(window_->Items()[1].button->GetSize()[0], 432);
    // Only the long text needs more than 400 pixels, so only its own item grows past 432 while the
    // others keep the frame's width.
    EXPECT_GT(window_->Items()[2].button->GetSize()[0], 432);
    const std::vector<POINT> rest = PlacesAt("open", 600);
    // Centring still holds item by item, the widened one included.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rest[i].x, 400 - window_->Items()[i].button->GetSize()[0] / 2);
    // A click on the disabled item chooses nothing.
    const POINT at = Middle(1);
    Click(at.x, at.y);
    // 100 ms of frames give the click time to be handled before the check that nothing was
    // decided.
    FramesFor(100);
    EXPECT_FALSE(window_->IsDecided());
}

TEST_F(MenuWindow, AClickDecidesTheItemAndWritesItsIdAndANewMenuStartsUndecided) {
    Show(MakeMenu(Items(3)));
    RunEffect("open");
    const POINT at = Middle(2);
    Click(at.x, at.y);
    // A non-negative count means the decision came within the frame limit.
    EXPECT_EQ(FramesUntil([&] { return window_->IsDecided(); }) >= 0, true);
    // Middle(2) is the third item, id 3, which Result reads back.
    EXPECT_EQ(Result(), 3);
    // The window is reused: a new menu clears the decision.
    window_->Detach();
    Frame();
    Show(MakeMenu(Items(2)));
    EXPECT_FALSE(window_->IsDecided());
    // The new menu's item count replaces the old one's.
    EXPECT_EQ(window_->Items().size(), 2u);
}

TEST_F(MenuWindow, AMenuWithNothingShownDecidesNothingAndItsEffectsStillEnd) {
    Show(MakeMenu({{1, "隠れた", 0}, {2, nullptr, 0}}));
    EXPECT_TRUE(window_->Items().empty());
    EXPECT_TRUE(window_->IsDecided()) << "it does not keep the run waiting";
    // With no item there is no result/id, so Result gives its -1.
    EXPECT_EQ(Result(), -1);
    // Both effects must still finish with no items to move.
    RunEffect("open");
    RunEffect("close");
    EXPECT_FALSE(window_->IsEffectRunning());
}

TEST_F(MenuWindow, TheDefaultItemHasTheFocus) {
    // Item 2 sets isDefault to 1 (show 1, jumpflag 0), so it takes the focus once the open ends,
    // not the first item.
    Show(MakeMenu({{1, "一つ目"}, {2, "二つ目", 1, 0, 1}}));
    RunEffect("open");
    Frame();
    EXPECT_TRUE(window_->Items()[1].button->IsFocused());
}

TEST_F(MenuWindow, TheArrowsMoveTheFocusDownAndUpAndEachMovePlaysTheFocusSoundTheChoiceTheDecideSound) {
    ref_ptr<RecordingSe> sounds(new RecordingSe());
    // A recording sound manager is swapped in; PutBack restores the app's own manager when the
    // scope ends, even after a failed ASSERT.
    GearGetInterfaceMng()->SetInstance(IID_IGSeMng, sounds.Get());
    struct PutBack {
        IGSeMng* own;
        ~PutBack() { GearGetInterfaceMng()->SetInstance(IID_IGSeMng, own); }
    } putBack{app_->GetSeMng()};
    Show(MakeMenu({{1, "一つ目", 1, 0, 1}, {2, "二つ目"}, {3, "三つ目"}}));
    RunEffect("open");
    Frame();
    ASSERT_TRUE(window_->Items()[0].button->IsFocused());
    // Clearing drops any sound played while opening, so only the moves are counted.
    sounds->playedIds.clear();
    const struct {
        int vk;
        size_t focused;
    } moves[] = {{plat::vk::kDown, 1}, {plat::vk::kDown, 2}, {plat::vk::kUp, 1}};
    for (const auto& move : moves) {
        // Frames run between taps so that each press is handled on its own.
        FramesFor(100);
        Tap(move.vk);
        EXPECT_TRUE(WithinFrames(3, [&] { return window_->Items()[move.focused].button->IsFocused(); }))
            << "key " << move.vk << " to item " << move.focused;
    }
    // Three moves, three focus sounds, each with id 0.
    EXPECT_EQ(sounds->playedIds, (std::vector<int>{0, 0, 0}));
    FramesFor(100);
    Tap(plat::vk::kReturn);
    EXPECT_GE(FramesUntil([&] { return window_->IsDecided(); }), 0);
    // The focus ended on index 1, so Return chooses id 2 and adds one decide sound, id 1.
    EXPECT_EQ(Result(), 2);
    EXPECT_EQ(sounds->playedIds, (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(MenuWindow, AClickWhileARequestRunsChoosesNothing) {
    // Starts true so the expectation fails if duringRequest never runs.
    bool decidedUnderRequest = true;
    // Runs at the director's action 1, inside the game loop that RunGame starts.
    director_->actions[1] = [&] {
        Show(MakeMenu(Items(2)));
        RunEffect("open");
        // Static because the request callback is a captureless lambda turned into a function
        // pointer by +, so it can reach this closure only through static storage.
        static std::function<void()> duringRequest;
        duringRequest = [&] {
            const POINT at = Middle(0);
            Click(at.x, at.y);
            FramesFor(200);
            // Either a decision or the button being on counts as a choice made under the request.
            decidedUnderRequest = window_->IsDecided() || window_->Items()[0].button->IsOn();
        };
        ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback(
            +[](const char*, const char*, IGScPlayer*) {
                duringRequest();
                return GEAR_SC_SEQ_DONE;
            }));
        Player()->RegisterRequest("screen", callback.Get());
        Player()->PostRequest("screen", nullptr);
        // ProcessRequest runs the callback at once, so the click happens while the request's
        // screen is open.
        Player()->ProcessRequest();
        FramesFor(100);
        EXPECT_FALSE(window_->IsDecided());
        // A click once the request is over chooses the item (the pointer moves onto it
        // again: a hovered button takes the focus when the pointer moves).
        const POINT at = Middle(0);
        // Clicking 4 pixels off the middle moves the pointer, so the hovered button takes the
        // focus and the click chooses it.
        Click(at.x + 4, at.y);
        FramesFor(100);
        // Exit ends the run, so RunGame returns to the checks below.
        director_->player->Exit("end");
    };
    app_->RunGame(nullptr);
    EXPECT_FALSE(decidedUnderRequest);
    EXPECT_TRUE(window_->IsDecided());
    // Middle(0) is the first item, id 1.
    EXPECT_EQ(Result(), 1);
}

// The engine's director with a message window 150 pixels high; at its first page it
// shows each menu of the test through its own choice wait and ends the run.
class PlainTextWindow final : public GearScTextWindow {
public:
    // The 150-pixel height is the T the pitch test below works from.
    PlainTextWindow() { SetSize(800, 150); }
    void SetName(const char*, const char*) override {}
    void SetText(const char*) override {}
    void ClearText() override {}
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    // Text and name are always reported inside and the other overrides do nothing, so the
    // director's page needs no drawing.
    bool IsTextInside() override { return true; }
    bool IsNameInside() override { return true; }
};

class ChoosingDirector final : public GearScDirector {
public:
    void SetupTextFonts() override {}
    // Runs the hook once at the first page and clears it, then exits the player so the run ends
    // there.
    GEAR_SC_SEQ_RESULT ShowPage() override {
        if (onPage) onPage(this);
        onPage = nullptr;
        GetPlayer()->Exit("end");
        return GEAR_SC_SEQ_END;
    }
    std::function<void(ChoosingDirector*)> onPage;
};

class ChoosingRun final : public AvgRunDirector {
public:
    explicit ChoosingRun(ChoosingDirector* director) : director_(director) {}
    IGScDirector* Director() override { return director_; }
    HRESULT Start() override {
        // The director is started before it gets the text window; the window is held here so it
        // lives as long as the run.
        director_->Start();
        window_ = ref_ptr<PlainTextWindow>(new PlainTextWindow());
        return director_->SetTextWindow(window_.Get());
    }
    HRESULT Stop() override { return director_->Stop(); }
    HRESULT SetupTextFonts() override { return S_OK; }
    // An empty stream: there is no state to carry over.
    ref_ptr<IGStream> TakeStateStream() override { return {}; }

private:
    ChoosingDirector* director_;
    ref_ptr<PlainTextWindow> window_;
};

TEST_F(MenuWindow, UnderTheStageDirectorTheMessageWindowsHeightNarrowsThePitch) {
    // T = 150: the block may take (450 x 0.8 - 36) / n = 324 / n.
    ref_ptr<ChoosingDirector> director(new ChoosingDirector());
    app_->Screens().director = [&] { return std::make_unique<ChoosingRun>(director.Get()); };
    std::vector<std::pair<int, int>> pitches;  // items, pitch
    int32_t chosen = -1;
    director->onPage = [&](ChoosingDirector* d) {
        // The stage director takes the fixture's window as its menu window, so the message
        // window's height reaches the layout.
        d->SetMenuWindow(window_.Get());
        for (int n : {3, 8}) {
            window_->SetMenu(MakeMenu(Items(n)).Get());
            const std::vector<POINT> rest = PlacesAt("open", 600);
            // The pitch is read as the distance between the first two resting places.
            pitches.push_back({n, rest[1].y - rest[0].y});
            // With n = 8, 324 / 8 = 40.5 gives pitch 40 and top (600 - 320) / 2 = 140; n = 3 keeps
            // 57, since 324 / 3 = 108.
            EXPECT_EQ(rest[0].y, (600 - n * (rest[1].y - rest[0].y)) / 2) << n;
        }
        // A message window taller than the room left for the block: no room, not a huge
        // one. The items stand on one another in the middle.
        d->GetTextWindow()->SetSize(800, 580);
        window_->SetMenu(MakeMenu(Items(3)).Get());
        const std::vector<POINT> squeezed = PlacesAt("open", 600);
        // With no room the pitch is 0, so all three items stand at (600 - 0) / 2 = 300.
        EXPECT_EQ(squeezed[0].y, 300);
        EXPECT_EQ(squeezed[2].y, 300);
        // The 150 height is restored before the director's own choice wait.
        d->GetTextWindow()->SetSize(800, 150);
        // The director's own choice wait: the window hangs under the stage until a click.
        ref_ptr<IGCDBNode> menu = MakeMenu(Items(2));
        // 800 ms into ShowMenu's wait the click lands on the second item.
        At(800, [&] {
            const POINT at = Middle(1);
            Click(at.x, at.y);
        });
        // ShowMenu runs frames until the click decides, then returns done.
        EXPECT_EQ(d->ShowMenu(menu.Get()), GEAR_SC_SEQ_DONE);
        IGCDBDataLong* id = menu->FindLong("result/id");
        chosen = id ? id->GetValue() : -1;
        EXPECT_FALSE(window_->HasParent()) << "the stage took it down";
    };
    app_->RunGame(nullptr);
    // n = 3 keeps 57; n = 8 drops to 40, against 55 with no message window.
    EXPECT_EQ(pitches, (std::vector<std::pair<int, int>>{{3, 57}, {8, 40}}));
    EXPECT_EQ(chosen, 2);
}

}  // namespace
}  // namespace shelltest
