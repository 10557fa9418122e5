/*
 * Runs a two-axis slider that keeps each axis's value as a fraction normal_ of its range. Layout
 * turns that fraction into the snapped value_ and into the thumb's pixel offset thumbPos_. OnInput
 * runs on each call: it rebuilds the state_ flags; starts, moves, ends or cancels a grab by mouse
 * or by keys; reruns Layout; then fires the hooks from the flags. Step only applies thumbPos_ and
 * the part names to the child sprites. A grab holds the root's focus lock until release, Cancel or
 * OnDetach, and saved_ keeps the fractions to go back to.
 */
#include "engine/widget/basic_slider.h"

#include <cmath>

#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"

namespace {

// Input code whose held state picks the larger or the fine key step in OnInput.
constexpr int32_t kShift = 16;

// Tests only bit 0x1 of the state; the key moves and the Shift test read
// GEAR_INPUT_STATE_TRIGGER_BIT and GEAR_INPUT_STATE_HELD instead.
bool Pressed(IGInput* input, int32_t code) { return (input->GetState(code) & 0x1) != 0; }

}  // namespace

GearBasicSlider::GearBasicSlider(GearSpriteParts* track, GearSpriteParts* thumb, bool fineStep) {
    if (track) {
        track_ = ref_ptr<GearSpriteParts>(track);
        AddChild(track, 0);
    }
    // Without a thumb, a fresh parts sprite sized 1 x 1 is used, so thumbSize_ and the travel in
    // Layout are still defined.
    thumb_ = thumb ? ref_ptr<GearSpriteParts>(thumb) : ref_ptr<GearSpriteParts>(new GearSpriteParts());
    if (!thumb) thumb_->SetSize(1, 1);
    AddChild(thumb_.Get(), 1);
    // The thumb's size is copied once here; Layout and the mouse path use this copy, not any later
    // size of the thumb.
    thumbSize_[0] = thumb_->GetSize()[0];
    thumbSize_[1] = thumb_->GetSize()[1];
    if (track) GearSprite::SetSize(track->GetSize()[0], track->GetSize()[1]);
    fineStepOption_ = fineStep;
    // The travel area is the track's size, or the sprite's existing size when there is no track;
    // SetSize updates it only when there is no track.
    trackExtent_[0] = GetSize()[0];
    trackExtent_[1] = GetSize()[1];
}

void GearBasicSlider::SetSize(int width, int height) {
    // With a track, both the sprite and trackExtent_ keep the track's size from the constructor.
    if (track_.Get()) return;
    GearSprite::SetSize(width, height);
    trackExtent_[0] = width;
    trackExtent_[1] = height;
}

float GearBasicSlider::Snap(const Axis& axis, float v) {
    // Snaps upward from the lower end: with min 0, max 10 and step 3, v 4.6 leaves remainder 1.6,
    // which is not below 1.5, so it gives 6; v 9.7 gives 9. A step of 0 passes v through
    // unclamped.
    const float s = axis.step;
    if (s == 0) return v;
    // min and max may come in either order, so the limits are the smaller and the larger of the
    // two.
    const float lo = std::fmin(axis.min, axis.max), hi = std::fmax(axis.min, axis.max);
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    const float r = std::fmod(v - lo, s);
    float out = lo + (v - lo - r);
    if (!(r < s / 2)) out += s;
    // Rounding up can pass the top: with max 11 and step 4, v 10.5 rounds to 12 and is held to 11.
    return std::fmin(std::fmax(out, lo), hi);
}

HRESULT GearBasicSlider::SetRangeY(float min, float max, float step) {
    // Only stores the range; normal_ is kept, so the value follows the new range at the next
    // Layout.
    y_.min = min;
    y_.max = max;
    y_.step = step;
    return S_OK;
}

void GearBasicSlider::SetValue(int axis, float value) {
    const Axis& a = axis == 0 ? x_ : y_;
    // A fraction of the range also works for a reversed range: min 10, max 0 and value 4 give (4 -
    // 10) / (0 - 10) = 0.6. An axis whose min equals its max is inactive and stays at 0.
    normal_[axis] = a.Active() ? (Snap(a, value) - a.min) / (a.max - a.min) : 0.0f;
    Layout();
}

HRESULT GearBasicSlider::SetValueX(float value) {
    SetValue(0, value);
    return S_OK;
}

HRESULT GearBasicSlider::SetValueY(float value) {
    SetValue(1, value);
    return S_OK;
}

void GearBasicSlider::Layout() {
    const Axis* axes[2] = {&x_, &y_};
    for (int i = 0; i < 2; ++i) {
        const Axis& a = *axes[i];
        float& n = normal_[i];
        // Clamped first, because the mouse path writes fractions outside 0 to 1.
        n = std::fmin(std::fmax(n, 0.0f), 1.0f);
        // Goes through the value and back so that the fraction lands on a step.
        n = a.Active() ? (Snap(a, a.min + (a.max - a.min) * n) - a.min) / (a.max - a.min) : 0.0f;
        // Extent 200, thumb 20 and n 0.5 give round(180 × 0.5) = 90 pixels.
        thumbPos_[i] = a.Active() ? int(std::lround(float(trackExtent_[i] - thumbSize_[i]) * n)) : 0;
        value_[i] = a.min + (a.max - a.min) * n;
    }
}

void GearBasicSlider::Cancel() {
    // Sets both ENDED and CANCELLED, so OnInput fires OnGrabCancel and not OnGrabEnd; the restored
    // fractions reach value_ and the thumb only at the next Layout.
    if (GearRootJob* root = GetRoot()) root->SetFocusLock(nullptr);
    state_ |= GEAR_SLIDER_GRAB_ENDED | GEAR_SLIDER_GRAB_CANCELLED;
    normal_[0] = saved_[0];
    normal_[1] = saved_[1];
    grabbed_ = false;
}

bool GearBasicSlider::OnInput(int32_t, IGMouse* mouse, IGInput* input) {
    // state_ is rebuilt from zero on each call; prevState_ keeps the last call's flags for the
    // focus edges below.
    prevState_ = state_;
    state_ = 0;
    // Fractions before any change, compared at the end to raise VALUE_CHANGED; this also catches a
    // Cancel that restores a different value.
    const float before[2] = {normal_[0], normal_[1]};
    bool used = false;
    auto local = [this](IGMouse* m, int& x, int& y) {
        const POINT* p = m->GetPos();
        const float in[3] = {float(p->x), float(p->y), 0};
        float out[3];
        ToLocal(out, in);
        x = int(out[0]);
        y = int(out[1]);
    };
    // Remembers the fractions to restore on cancel, then takes the root's focus lock.
    auto grab = [this](bool byMouse) {
        saved_[0] = normal_[0];
        saved_[1] = normal_[1];
        grabbed_ = true;
        grabbedByMouse_ = byMouse;
        if (GearRootJob* root = GetRoot()) root->SetFocusLock(this);
    };

    if (IsFocused()) {
        state_ |= GEAR_SLIDER_FOCUSED;
        used = true;
        if (!grabbed_) {
            if (mouse) {
                int x = 0, y = 0;
                local(mouse, x, y);
                // The press must fall inside the sprite's own size, measured in local pixels.
                if (0 <= x && x < GetSize()[0] && 0 <= y && y < GetSize()[1] && (mouse->GetButton(0) & GEAR_MOUSE_DOWN)) {
                    grab(true);
                    state_ |= GEAR_SLIDER_GRAB_BEGAN | GEAR_SLIDER_MOUSE;
                }
            }
            // The decide code can start a key grab only if the mouse did not start one in the same
            // call.
            if (!grabbed_ && input && Pressed(input, GEAR_INPUT_DECIDE)) {
                grab(false);
                state_ |= GEAR_SLIDER_GRAB_BEGAN;
            }
        } else if (grabbedByMouse_) {
            state_ |= GEAR_SLIDER_GRABBING | GEAR_SLIDER_MOUSE;
            if (!mouse) {
                Cancel();
            } else {
                int x = 0, y = 0;
                local(mouse, x, y);
                const int32_t left = mouse->GetButton(0);
                bool cancel = false;
                // A release ends the grab, but the release position is still applied below.
                if (left & GEAR_MOUSE_UP) {
                    if (GearRootJob* root = GetRoot()) root->SetFocusLock(nullptr);
                    state_ |= GEAR_SLIDER_GRAB_ENDED;
                    grabbed_ = false;
                } else {
                    cancel = (left & GEAR_MOUSE_CANCEL) != 0;
                }
                const int at[2] = {x, y};
                for (int i = 0; i < 2; ++i) {
                    const int travel = trackExtent_[i] - thumbSize_[i];
                    // Centres the thumb on the pointer: extent 200, thumb 20 and pointer x 110
                    // give (110 - 10) / 180 ≈ 0.56, which Layout then clamps and snaps.
                    normal_[i] = travel == 0 ? 0.0f : float(at[i] - thumbSize_[i] / 2) / float(travel);
                }
                // Cancel runs after the position update, so the restored fractions win.
                if (cancel) Cancel();
            }
        } else {
            state_ |= GEAR_SLIDER_GRABBING;
            if (!input) {
                Cancel();
            } else if (Pressed(input, GEAR_INPUT_DECIDE)) {
                // Decide pressed again ends a key grab and keeps the value.
                if (GearRootJob* root = GetRoot()) root->SetFocusLock(nullptr);
                state_ |= GEAR_SLIDER_GRAB_ENDED;
                grabbed_ = false;
            } else if (input->GetState(GEAR_INPUT_CANCEL) != 0 || Pressed(input, 1) || Pressed(input, 2) ||
                       Pressed(input, 4)) {
                // Decide is tested before this branch, so pressing it ends the grab rather than
                // cancelling it.
                Cancel();
            } else {
                const bool shift = (input->GetState(kShift) & GEAR_INPUT_STATE_HELD) != 0;
                auto amount = [&](const Axis& a) {
                    if (!shift) return a.step;
                    return fineStepOption_ ? a.fineStep : 5 * a.step;
                };
                auto move = [&](int axis, int32_t less, int32_t more) {
                    const Axis& a = axis == 0 ? x_ : y_;
                    float by = amount(a);
                    // With a reversed or empty range the step is negated, so left and up always
                    // move the fraction towards 0.
                    if (!(a.max > a.min)) by = -by;
                    const bool down = (input->GetState(less) & GEAR_INPUT_STATE_TRIGGER_BIT) != 0;
                    const bool up = (input->GetState(more) & GEAR_INPUT_STATE_TRIGGER_BIT) != 0;
                    // If both directions fire in one call, they apply one after the other, each
                    // starting from the value_ that the previous SetValue left.
                    if (down) SetValue(axis, value_[axis] - by);
                    if (up) SetValue(axis, value_[axis] + by);
                };
                move(0, GEAR_INPUT_LEFT, GEAR_INPUT_RIGHT);
                move(1, GEAR_INPUT_UP, GEAR_INPUT_DOWN);
            }
        }
    }
    // Runs even without focus, which keeps thumbPos_ and value_ in line with normal_.
    Layout();

    if ((state_ & GEAR_SLIDER_FOCUSED) && !(prevState_ & GEAR_SLIDER_FOCUSED)) {
        state_ |= GEAR_SLIDER_FOCUS_GAINED;
        OnFocusGained();
    } else if (!(state_ & GEAR_SLIDER_FOCUSED) && (prevState_ & GEAR_SLIDER_FOCUSED)) {
        state_ |= GEAR_SLIDER_FOCUS_LOST;
        OnFocusLost();
    }
    if (normal_[0] != before[0] || normal_[1] != before[1]) {
        state_ |= GEAR_SLIDER_VALUE_CHANGED;
        OnValueChanged();
    }
    if (state_ & GEAR_SLIDER_GRAB_BEGAN) OnGrabBegin();
    // Cancel also sets ENDED, so the else keeps OnGrabEnd from firing as well.
    if (state_ & GEAR_SLIDER_GRAB_CANCELLED)
        OnGrabCancel();
    else if (state_ & GEAR_SLIDER_GRAB_ENDED)
        OnGrabEnd();
    return used;
}

void GearBasicSlider::Step() {
    thumb_->SetPosition(thumbPos_[0], thumbPos_[1], 0);
    const bool focused = IsFocused();
    // Part names: unfocused gives off, focused and grabbed gives focus|on, focused and free gives
    // focus|off.
    thumb_->SetParts(!focused ? "off" : grabbed_ ? "focus|on" : "focus|off");
    if (track_.Get()) track_->SetParts(focused ? "off|focus" : "off");
}

void GearBasicSlider::OnDetach() {
    // Releases a held grab and restores the saved fractions, without running Layout or any hook.
    if (!grabbed_) return;
    if (GearRootJob* root = GetRoot()) root->SetFocusLock(nullptr);
    normal_[0] = saved_[0];
    normal_[1] = saved_[1];
    grabbed_ = false;
}
