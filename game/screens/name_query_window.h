// The hero-name question: the current name in a framed window with three picture
// buttons (0 keep the name, 1 enter a new one, 2 back to the default name), faded in
// and out. Ask shows a new window, waits for a button and answers its index.
#pragma once
#include <memory>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/sc_window.h"
#include "engine/widget/ui_button.h"
#include "game/shell/screens.h"

// A button face; nothing beyond the pattern sprite it is.
class AvgPatternSprite : public GearSpritePatternEx {
public:
    using GearSpritePatternEx::GearSpritePatternEx;
};

class NameEntryQueryWindow : public GearScWindow {
public:
    explicit NameEntryQueryWindow(const char* text);
    ~NameEntryQueryWindow() override;

    // text: markup (Shift-JIS); position: {x, y}, or null to centre the window.
    static int Ask(const char* text, int key, const int* position);

    void OnAttach() override;
    void OnEffectStep(int elapsedMs) override;

    // 3 while no button was chosen.
    int Answer() const { return answer_; }
    GearBasicButton* Button(int k) { return k >= 0 && k < 3 ? buttons_[k].Get() : nullptr; }

private:
    int answer_ = 3;
    ref_ptr<GearSpriteBg> background_;
    ref_ptr<GearBasicButton> buttons_[3];
    std::string text_;
    GUID mainStyle_;
    GUID rubyStyle_;
};

// The name entry whose question is this window; the entry dialog is dialog's.
std::unique_ptr<AvgNameEntry> MakeQueryNameEntry(std::unique_ptr<AvgNameEntry> dialog);
