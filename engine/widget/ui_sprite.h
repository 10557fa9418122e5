// GearUISprite: the sprite that takes part in input. It can hold the root job's focus,
// be disabled or blocked (bits of its state's input flags, handed down to children whose
// own flags are 0), carry links for keyboard navigation, a name and a user-data object,
// and it gets the frame's input once a frame through OnInput.
#pragma once
#include <optional>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/job/ui_navigation.h"
#include "engine/sprite/sprite.h"

class GearUISprite : public GearSprite {
public:
    GearUISprite();

    // With clear, a focused sprite gives the focus up first.
    void ResetState(bool clear) override;
    // Asks the root for the focus; the root may refuse (lock, hidden, disabled, modal root).
    virtual HRESULT Focus();
    virtual HRESULT Blur();
    virtual bool IsFocused();
    virtual HRESULT SetEnabled(bool enabled);
    // The sprite's own flag; a parent's is not looked at.
    virtual bool IsEnabled() { return (LocalState().inputFlags & GEAR_UI_DISABLED) == 0; }
    virtual HRESULT SetBlocked(bool blocked);
    virtual bool IsBlocked() { return (LocalState().inputFlags & GEAR_UI_BLOCKED) != 0; }
    // Copies the record and makes the sprite navigable; null makes it not navigable.
    virtual HRESULT SetNavigation(const GearUINavigation* navigation);
    const GearUINavigation* GetNavigation() override { return navigable_ ? &navigation_ : nullptr; }
    // Null when the info level is below level or no name is set.
    virtual const char* GetName(int level);
    virtual HRESULT SetName(const char* name);
    // Borrowed; null when the info level is below level.
    virtual IUnknown* GetUserData(int level);
    // Holds the new object and lets the old one go.
    virtual HRESULT SetUserData(IUnknown* data);
    virtual HRESULT SetInfoLevel(int level) {
        infoLevel_ = level;
        return S_OK;
    }
    virtual int GetInfoLevel() { return infoLevel_; }

private:
    bool navigable_ = false;
    GearUINavigation navigation_;
    int infoLevel_ = 0;
    std::optional<std::string> name_;
    ref_ptr<IUnknown> userData_;
};
