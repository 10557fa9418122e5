// Buttons. GearUIButton is a press / release / decide state machine driven by the left
// mouse button and the decide and cancel codes while it has the focus; a press holds the
// root's focus lock until the release or a cancel. Each OnInput rebuilds its state word
// (GEAR_BUTTON_STATE) for derived buttons to read. GearBasicButton draws itself by the
// part names it hands its parts sprite: "on" or "off", with "|disable" or "|focus".
#pragma once
#include "engine/widget/sprite_parts.h"
#include "engine/widget/ui_sprite.h"

enum GEAR_BUTTON_TYPE : int {
    GEAR_BUTTON_PUSH = 0,       // on once decided, until the owner sets it off
    GEAR_BUTTON_TOGGLE = 1,     // each decide flips it
    GEAR_BUTTON_MOMENTARY = 2,  // on for one frame; released at the next frame
};

enum GEAR_BUTTON_STATE : int32_t {
    GEAR_BUTTON_ON = 0x1,
    GEAR_BUTTON_PRESSED = 0x2,
    GEAR_BUTTON_DISABLED = 0x4,
    GEAR_BUTTON_BLOCKED = 0x8,
    GEAR_BUTTON_FOCUSED = 0x10,
    // Events of this frame.
    GEAR_BUTTON_PRESS_BEGAN = 0x100,
    GEAR_BUTTON_RELEASED = 0x200,
    GEAR_BUTTON_CANCELLED = 0x400,
    GEAR_BUTTON_FOCUS_GAINED = 0x1000,
    GEAR_BUTTON_FOCUS_LOST = 0x2000,
    GEAR_BUTTON_ON_CHANGED = 0x4000,
};

class GearUIButton : public GearUISprite {
public:
    // decideOnRelease: decide at a release inside rather than at the press.
    GearUIButton(int type, bool decideOnRelease);

    void OnAttach() override;
    void OnDetach() override;
    bool OnInput(int32_t flags, IGMouse* mouse, IGInput* input) override;

    virtual HRESULT SetButtonType(int type, bool decideOnRelease);
    virtual HRESULT GetButtonType(int* type, bool* decideOnRelease);
    // Hooks; they do nothing here.
    virtual void UpdateAppearance() {}
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual void OnPress() {}
    virtual void OnRelease(bool cancelled) { (void)cancelled; }
    virtual void OnDecide() {}

    bool IsOn() const { return on_; }
    // A change calls OnDecide when the button goes on, or always for a toggle.
    HRESULT SetOn(bool on);

protected:
    void Decide();
    void ReleaseInside();
    void Cancel();
    void ReleaseLock();

    bool on_ = false;
    bool grabbed_ = false;
    bool grabbedByMouse_ = false;
    int type_;
    bool decideOnRelease_;
    int32_t prevState_ = 0;
    int32_t state_ = 0;
};

class GearBasicButton : public GearUIButton {
public:
    GearBasicButton(GearSpriteParts* parts, int type, bool decideOnRelease);

    // The parts sprite becomes the child under key 0 and gives the button its size.
    virtual HRESULT SetParts(GearSpriteParts* parts);
    virtual GearSpriteParts* GetParts() { return parts_.Get(); }
    void UpdateAppearance() override;

private:
    ref_ptr<GearSpriteParts> parts_;
};
