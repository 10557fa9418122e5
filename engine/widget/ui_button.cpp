/*
 * Runs the button's per-frame state machine. OnInput moves last frame's state word to prevState_
 * and rebuilds state_ from the input flags, the focus, and either the left mouse button or the
 * decide and cancel codes. A press takes the root's focus lock, and ReleaseInside or Cancel hands
 * it back. Decide applies the button type to on_, at the press or at the release as
 * decideOnRelease_ chooses. UpdateAppearance runs last, and GearBasicButton uses it to turn the
 * word into part names.
 */
#include "engine/widget/ui_button.h"

#include "engine/base/diagnostics.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"

namespace {

void ReportBadType() { g_gearErrorMessage.Show("%s", GearSjis("ボタンタイプが異常").c_str()); }

}  // namespace

GearUIButton::GearUIButton(int type, bool decideOnRelease) : type_(type), decideOnRelease_(decideOnRelease) {}

void GearUIButton::OnAttach() {
    grabbed_ = false;
    prevState_ = state_ = 0;
}

// A button detached mid-press still holds the root's focus lock, so it is handed back here before
// the grab is dropped.
void GearUIButton::OnDetach() {
    if (grabbed_) ReleaseLock();
    grabbed_ = false;
    prevState_ = state_ = 0;
}

HRESULT GearUIButton::SetButtonType(int type, bool decideOnRelease) {
    type_ = type;
    decideOnRelease_ = decideOnRelease;
    return S_OK;
}

HRESULT GearUIButton::GetButtonType(int* type, bool* decideOnRelease) {
    if (type) *type = type_;
    if (decideOnRelease) *decideOnRelease = decideOnRelease_;
    return S_OK;
}

HRESULT GearUIButton::SetOn(bool on) {
    if (on == on_) return S_OK;
    on_ = on;
    if (on || type_ == GEAR_BUTTON_TOGGLE) OnDecide();
    return S_OK;
}

void GearUIButton::ReleaseLock() {
    if (GearRootJob* root = GetRoot()) root->SetFocusLock(nullptr);
}

// Push and momentary buttons only go from off to on here, so deciding one that is already on calls
// no OnDecide. A toggle flips and always calls it. Any other type reports an error and leaves on_
// unchanged.
void GearUIButton::Decide() {
    if (type_ == GEAR_BUTTON_PUSH || type_ == GEAR_BUTTON_MOMENTARY) {
        if (!on_) {
            on_ = true;
            OnDecide();
        }
    } else if (type_ == GEAR_BUTTON_TOGGLE) {
        on_ = !on_;
        OnDecide();
    } else {
        ReportBadType();
    }
}

// OnRelease runs while grabbed_ is still set and before any release-time decide.
void GearUIButton::ReleaseInside() {
    OnRelease(false);
    grabbed_ = false;
    if (decideOnRelease_) Decide();
    state_ |= GEAR_BUTTON_RELEASED;
    ReleaseLock();
}

void GearUIButton::Cancel() {
    OnRelease(true);
    grabbed_ = false;
    ReleaseLock();
    state_ |= GEAR_BUTTON_RELEASED | GEAR_BUTTON_CANCELLED;
}

bool GearUIButton::OnInput(int32_t flags, IGMouse* mouse, IGInput* input) {
    prevState_ = state_;
    state_ = 0;
    if (flags & GEAR_UI_DISABLED) state_ |= GEAR_BUTTON_DISABLED;
    if (flags & GEAR_UI_BLOCKED) state_ |= GEAR_BUTTON_BLOCKED;
    bool used = false;

    if (IsFocused()) {
        state_ |= GEAR_BUTTON_FOCUSED;
        used = true;
        const int32_t left = mouse ? mouse->GetButton(0) : 0;
        if (!grabbed_) {
            bool press = false;
            // A mouse press needs the down bit with the pointer inside. The decide code's bit 0x1
            // counts only when there is no such press. grabbedByMouse_ records which source must
            // end the grab.
            if (mouse && (left & GEAR_MOUSE_DOWN) && HitTest(mouse->GetPos())) {
                press = true;
                grabbedByMouse_ = true;
            } else if (input && (input->GetState(GEAR_INPUT_DECIDE) & 0x1)) {
                press = true;
                grabbedByMouse_ = false;
            }
            if (press) {
                if (GearRootJob* root = GetRoot()) root->SetFocusLock(this);
                grabbed_ = true;
                OnPress();
                if (!decideOnRelease_) Decide();
                state_ |= GEAR_BUTTON_PRESS_BEGAN;
            }
        } else if (grabbedByMouse_) {
            // A mouse grab ends on the up bit, or at once for a momentary button: inside the
            // button it is a release, outside it is a cancel.
            if (!mouse)
                Cancel();  // the mouse that pressed it is gone
            else if (type_ == GEAR_BUTTON_MOMENTARY || (left & GEAR_MOUSE_UP))
                HitTest(mouse->GetPos()) ? ReleaseInside() : Cancel();
            else if (left & GEAR_MOUSE_CANCEL)
                Cancel();
        } else {
            // A code grab is released on the decide state's bit 0x2, at once for a momentary
            // button, or when no input object is given.
            if (!input || type_ == GEAR_BUTTON_MOMENTARY || (input->GetState(GEAR_INPUT_DECIDE) & 0x2))
                ReleaseInside();
            else if (input->GetState(GEAR_INPUT_CANCEL) & GEAR_INPUT_STATE_TRIGGER_BIT)
                Cancel();
        }
    }
    if (grabbed_) state_ |= GEAR_BUTTON_PRESSED;

    // A momentary decide shows as on for exactly one frame.
    if (type_ == GEAR_BUTTON_MOMENTARY && (prevState_ & GEAR_BUTTON_ON) && on_) on_ = false;
    // Example: a momentary decide in frame N puts ON in that frame's word. In frame N+1,
    // prevState_ has ON, so on_ is cleared above and ON is left out.
    if (on_) state_ |= GEAR_BUTTON_ON;

    // Push and momentary buttons flag ON_CHANGED only on the off-to-on edge; a toggle flags it on
    // either edge.
    if (type_ == GEAR_BUTTON_PUSH || type_ == GEAR_BUTTON_MOMENTARY) {
        if (!(prevState_ & GEAR_BUTTON_ON) && (state_ & GEAR_BUTTON_ON)) state_ |= GEAR_BUTTON_ON_CHANGED;
    } else if (type_ == GEAR_BUTTON_TOGGLE) {
        if ((prevState_ ^ state_) & GEAR_BUTTON_ON) state_ |= GEAR_BUTTON_ON_CHANGED;
    } else {
        ReportBadType();
    }

    if ((state_ & GEAR_BUTTON_FOCUSED) && !(prevState_ & GEAR_BUTTON_FOCUSED)) {
        state_ |= GEAR_BUTTON_FOCUS_GAINED;
        OnFocusGained();
    } else if (!(state_ & GEAR_BUTTON_FOCUSED) && (prevState_ & GEAR_BUTTON_FOCUSED)) {
        state_ |= GEAR_BUTTON_FOCUS_LOST;
        OnFocusLost();
    }
    UpdateAppearance();
    return used;
}

GearBasicButton::GearBasicButton(GearSpriteParts* parts, int type, bool decideOnRelease)
    : GearUIButton(type, decideOnRelease) {
    if (parts) {
        SetParts(parts);
        SetSize(parts->GetSize()[0], parts->GetSize()[1]);
    }
}

HRESULT GearBasicButton::SetParts(GearSpriteParts* parts) {
    if (parts_.Get() && parts_->HasParent()) parts_->Detach();
    parts_.Release();
    if (parts) {
        parts_ = ref_ptr<GearSpriteParts>(parts);
        parts->SetParts("off");
        AddChild(parts, 0);
        SetSize(parts->GetSize()[0], parts->GetSize()[1]);
    }
    return S_OK;
}

// The row is on when the button is on or pressed, and disabled outranks focused for the column.
// Example: a focused button held down gives row 1, column 2, which is "on|focus".
void GearBasicButton::UpdateAppearance() {
    if (!parts_.Get()) return;
    // Asked every frame of every button: no list is put together.
    static constexpr const char* kLists[2][3] = {{"off", "off|disable", "off|focus"}, {"on", "on|disable", "on|focus"}};
    const int look = (state_ & GEAR_BUTTON_DISABLED) ? 1 : (state_ & GEAR_BUTTON_FOCUSED) ? 2 : 0;
    parts_->SetParts(kLists[(state_ & (GEAR_BUTTON_ON | GEAR_BUTTON_PRESSED)) ? 1 : 0][look]);
}
