/*
 * Implements the input sprite's focus, flag and info accessors over the root job and the sprite's
 * local state. Focus questions are answered by comparing the root's current focus with this
 * sprite.
 */
#include "engine/widget/ui_sprite.h"

#include "engine/job/root_job.h"

GearUISprite::GearUISprite() { SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT); }

void GearUISprite::ResetState(bool clear) {
    if (clear && IsFocused()) Blur();
    GearSprite::ResetState(clear);
}

HRESULT GearUISprite::Focus() {
    if (GearRootJob* root = GetRoot()) root->SetFocus(this);
    return S_OK;
}

HRESULT GearUISprite::Blur() {
    // Only the focused sprite clears the root's focus, so Blur on any other sprite leaves it
    // alone; IsFocused has already shown the root exists.
    if (IsFocused()) GetRoot()->SetFocus(nullptr);
    return S_OK;
}

bool GearUISprite::IsFocused() {
    GearRootJob* root = GetRoot();
    return root && root->GetFocus() == this;
}

HRESULT GearUISprite::SetEnabled(bool enabled) {
    if (enabled)
        EditLocal().inputFlags &= ~GEAR_UI_DISABLED;
    else
        EditLocal().inputFlags |= GEAR_UI_DISABLED;
    return S_OK;
}

HRESULT GearUISprite::SetBlocked(bool blocked) {
    if (blocked)
        EditLocal().inputFlags |= GEAR_UI_BLOCKED;
    else
        EditLocal().inputFlags &= ~GEAR_UI_BLOCKED;
    return S_OK;
}

HRESULT GearUISprite::SetNavigation(const GearUINavigation* navigation) {
    navigable_ = navigation != nullptr;
    if (navigation) navigation_ = *navigation;
    return S_OK;
}

// Example: with info level 0, GetName(1) is null even when a name is set, while GetName(0) returns
// it.
const char* GearUISprite::GetName(int level) {
    if (infoLevel_ < level || !name_) return nullptr;
    return name_->c_str();
}

HRESULT GearUISprite::SetName(const char* name) {
    if (name)
        name_ = name;
    else
        name_.reset();
    return S_OK;
}

IUnknown* GearUISprite::GetUserData(int level) { return infoLevel_ < level ? nullptr : userData_.Get(); }

HRESULT GearUISprite::SetUserData(IUnknown* data) {
    userData_ = ref_ptr<IUnknown>(data);
    return S_OK;
}
