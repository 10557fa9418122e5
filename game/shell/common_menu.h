// The game's framed vertical list of text items (the in-game system menu is built on
// it). The owner adds the items, hangs the menu under the root job, builds and places
// it, runs "open", then polls GetResult and IsCancelled after every frame until one of
// them answers, and runs "close". The menu waits for nothing itself.
#pragma once
#include <list>
#include <map>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/sc_window.h"
#include "engine/widget/ui_button.h"

class AvgCommonMenu : public GearScWindow {
public:
    AvgCommonMenu();
    ~AvgCommonMenu() override;

    void OnAttach() override;
    void OnEffectStep(int elapsedMs) override;

    // Take effect at the next Build.
    virtual void SetFontStyles(const GUID* mainStyle, const GUID* rubyStyle);
    // The built items stay until the next Build.
    virtual void ClearItems();
    // text: markup (Shift-JIS).
    virtual void AddItem(int id, const char* text);
    // Given once the menu is idle; an id of no item gives no focus.
    virtual void SetInitialFocus(int id);
    // Chooses by program; -1 only takes the focused item's button off.
    virtual void Decide(int id);
    virtual int GetResult() { return result_; }
    virtual int GetFocusItem() { return focusedItem_; }
    // True only in the frame in which the player dismissed the menu.
    virtual bool IsCancelled() { return cancelled_; }
    // The frame and one button per added item; the menu takes the frame's size. A second
    // Build replaces the first one's buttons.
    virtual void Build();

    // The highlight behind the focused item, once an item had the focus.
    GearSpriteBg* Highlight() { return highlight_.Get(); }
    // The button of the item with that id (the later of two with one id); null when none.
    GearBasicButton* ItemButton(int id);
    // The markup its button shows (Shift-JIS); empty when none.
    std::string ItemText(int id);

private:
    struct Item {
        ref_ptr<GearBasicButton> button;
        ref_ptr<IGBg> picture;
        std::string text;
        int id = -1;
    };

    void StepEffect(int elapsedMs);
    void StepChoice();

    int idleFrames_ = 0;
    int initialFocus_ = -1;
    int focusedItem_ = -1;
    int result_ = -1;
    std::map<int, Item*> itemMap_;
    std::list<Item> added_;
    std::list<Item> built_;
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<GearSpriteBg> highlight_;
    ref_ptr<IGBg> framePicture_;
    ref_ptr<IGBg> highlightPicture_;
    GearTimeCounter decisionTimer_;
    GUID mainStyle_;
    GUID rubyStyle_;
    bool cancelled_ = false;
};
