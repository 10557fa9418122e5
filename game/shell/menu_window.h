// The game's window for scenario choices: one framed button per shown item, stacked and
// centred on the screen. Items drop in from the top edge while fading in; on closing
// every item but the chosen one slides up off the screen while all fade out. The game's
// director makes one when it starts and hands it to the stage, which shows it for every
// choice (see GearScMenuWindow). The buttons play the system sounds 0 (focus) and 1
// (decide) loaded at start-up.
#pragma once
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stage/sc_menu_window.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/ui_button.h"

class AvgDirector;

// A push button that plays a system sound when it gains the focus and when it is decided.
class AvgBasicButtonBase : public GearBasicButton {
public:
    using GearBasicButton::GearBasicButton;
};

// Plays system sound id (-1: none) through the sound-effect manager.
void AvgPlaySystemSound(int id);

template <int FocusSe, int DecideSe>
class AvgBasicButton : public AvgBasicButtonBase {
public:
    AvgBasicButton(GearSpriteParts* parts, int type, bool decideOnRelease)
        : AvgBasicButtonBase(parts, type, decideOnRelease) {}

    void OnFocusGained() override { AvgPlaySystemSound(focusSe_); }
    void OnDecide() override { AvgPlaySystemSound(decideSe_); }

private:
    int focusSe_ = FocusSe;
    int decideSe_ = DecideSe;
};

// The face of one item: the frame picture stretched to the text, the text, and a number
// when the frame picture has a "%num" place.
class AVGMenuParts : public GearSpriteParts {
public:
    // index: the item's place among the shown items; visited: its target was passed
    // before (the light-blue look).
    AVGMenuParts(int index, const char* text, int minWidth, bool visited);
    ~AVGMenuParts() override;

    void Step() override;

    // The frame cell shown now (0 off, 1 on, 2 off with focus, 3 on with focus, 4 disabled).
    int ShownCell() const { return shownCell_; }
    GearTextSprite* Text() { return text_.Get(); }

private:
    void ShowCell(int cell);

    std::vector<ref_ptr<IGBg>> frames_;
    ref_ptr<GearSpriteBg> background_;
    ref_ptr<GearSpritePatternEx> number_;
    ref_ptr<GearTextSprite> text_;
    [[maybe_unused]] int index_;
    RECT textRect_{0, 0, 0, 0};
    int shownCell_ = 0;
};

class AVG_MenuWindow : public GearScMenuWindow {
public:
    explicit AVG_MenuWindow(AvgDirector* director);
    ~AVG_MenuWindow() override;

    void OnAttach() override;
    void OnEffectStep(int elapsedMs) override;
    void SetMenu(IGCDBNode* menu) override;
    bool IsDecided() override { return decided_; }

    struct Item {
        bool isDefault = false;
        ref_ptr<GearBasicButton> button;
        int id = 0;
    };
    std::vector<Item>& Items() { return items_; }
    // The resting place of the item at that display place, by the layout of the moment.
    POINT RestingPlace(size_t index);

private:
    struct Layout {
        int pitch = 0;
        int top = 0;
    };
    // Empty without shown items.
    bool ComputeLayout(Layout* out);
    void StepOpen(int t, const Layout& layout);
    void StepClose(int t, const Layout& layout);
    void StepIdle();
    void BlockButtons(bool blocked);
    void FocusDefault();

    [[maybe_unused]] AvgDirector* director_;
    ref_ptr<IGCDBNode> menu_;
    bool decided_ = false;
    std::vector<Item> items_;
    bool focusDefault_ = false;
};
