// The gallery: one full-screen screen with six tabs (three pages of pictures, three of
// events, for the type letters "A", "S" and "H"), a close button and its own music. A
// pressed thumbnail opens the full-screen viewer of its group; a pressed event replays
// the scene in a director of its own, after which the screen fades back from white.
// Every wait is a loop over the application's frame step. A screen object runs once.
#pragma once
#include <functional>
#include <memory>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/ui_button.h"
#include "game/screens/memory_pages.h"
#include "game/shell/run_director.h"
#include "game/shell/screens.h"

// A tab: a push button with a light over it that pulses while the tab is on.
class AVGMemoryButton final : public GearBasicButton {
public:
    AVGMemoryButton(GearSpriteParts* parts, int type, bool manual);
    // Light alpha 40 + 30 sin(2πt / 1300) while on, 0 while off.
    void Step() override;
    // This frame's state word (GEAR_BUTTON_STATE).
    int32_t ButtonState() const { return state_; }
    GearSpriteBg* Light() { return light_.Get(); }

private:
    GearTimeCounter counter_;
    ref_ptr<GearSpriteBg> light_;
};

// The viewer's horizontal slide of a picture w pixels wide: steps of w / 20 along an eased
// 300 ms curve, kept between x = 800 - w and x = 0 (a narrow picture moves to the edge).
class MemoryViewerSlide {
public:
    explicit MemoryViewerSlide(int width);
    int Width() const { return width_; }
    int Centre() const { return centre_; }
    bool Sliding() const { return sliding_; }
    int Target() const { return target_; }
    // A step left (-1: towards the right edge) or right (+1); time is the running slide's
    // elapsed milliseconds. The caller restarts its clock.
    void Step(int direction, int time);
    // Where the picture stands at the slide's time; a slide that arrived stops.
    int Position(int time);

private:
    int width_;
    int centre_;
    int start_;
    int target_;
    bool sliding_ = false;
};

class AVGMemoryScreen final : public AvgGalleryScreen {
public:
    using DirectorMaker = std::function<std::unique_ptr<AvgRunDirector>()>;

    // The replay's director comes from maker; an empty one asks the application's maker.
    explicit AVGMemoryScreen(DirectorMaker maker = {});
    ~AVGMemoryScreen() override;

    void Build(int tab) override;
    void Run() override;
    void Teardown();
    void SetShown(bool shown);
    void ShowCgGroup(MemoryCgWin* page, const MemoryCgGroup* group);
    void ReplayEvent(int eventNumber);
    // A press that began on another tab swaps the pages under a 700 ms cross fade.
    void CheckTabs();

    int CurrentTab() const { return tab_; }
    AVGMemoryButton* Tab(int i) { return tabs_[i].Get(); }
    GearBasicButton* CloseButton() { return close_.Get(); }
    MemoryPage* PageOfTab(int i);
    MemoryCgWin* CgPage(int i) { return cgPages_[i].Get(); }
    MemoryEventWin* EventPage(int i) { return eventPages_[i].Get(); }
    // The viewer's sprite while it runs, else null.
    GearSpriteBg* Viewer() { return viewer_.Get(); }

private:
    DirectorMaker maker_;
    ref_ptr<GearSpriteBg> background_;
    ref_ptr<GearSpriteBg> window_;
    ref_ptr<AVGMemoryButton> tabs_[6];
    ref_ptr<GearBasicButton> close_;
    ref_ptr<MemoryCgWin> cgPages_[3];
    ref_ptr<MemoryEventWin> eventPages_[3];
    ref_ptr<GearSpriteBg> viewer_;
    int tab_ = 0;
    MemoryPage* entered_ = nullptr;
    MemoryPage* left_ = nullptr;
};
