// GearBasicSlider: a two-axis slider of a track and a thumb (both parts sprites), with a
// value per axis between a minimum and a maximum snapped to a step. It takes input only
// while it has the focus: a left press inside grabs it and the thumb follows the mouse;
// the decide code grabs it for the direction keys. A grab holds the root's focus lock;
// a cancel (cancel code, another mouse button, capture lost) restores the value the grab
// began with.
#pragma once
#include "engine/widget/sprite_parts.h"
#include "engine/widget/ui_sprite.h"

enum GEAR_SLIDER_STATE : int32_t {
    GEAR_SLIDER_MOUSE = 0x1,
    GEAR_SLIDER_GRAB_BEGAN = 0x10,
    GEAR_SLIDER_GRABBING = 0x20,
    GEAR_SLIDER_GRAB_ENDED = 0x40,
    GEAR_SLIDER_GRAB_CANCELLED = 0x80,
    GEAR_SLIDER_FOCUSED = 0x100,
    GEAR_SLIDER_FOCUS_GAINED = 0x1000,
    GEAR_SLIDER_FOCUS_LOST = 0x2000,
    GEAR_SLIDER_VALUE_CHANGED = 0x10000,
};

class GearBasicSlider : public GearUISprite {
public:
    // track: child under key 0, or null; thumb: child under key 1 (null: an empty 1 x 1
    // parts sprite). fineStep: Shift moves by the fine step rather than five steps.
    GearBasicSlider(GearSpriteParts* track, GearSpriteParts* thumb, bool fineStep);

    void Step() override;
    void OnDetach() override;
    using GearSprite::SetSize;
    // Ignored with a track: the track's size rules.
    void SetSize(int width, int height) override;
    bool OnInput(int32_t flags, IGMouse* mouse, IGInput* input) override;

    // Hooks; they do nothing here.
    virtual void OnValueChanged() {}
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}
    virtual void OnGrabBegin() {}
    virtual void OnGrabEnd() {}
    virtual void OnGrabCancel() {}

    HRESULT SetRangeY(float min, float max, float step);
    HRESULT SetValueX(float value);
    HRESULT SetValueY(float value);
    float GetValueY() const { return y_.min + (y_.max - y_.min) * normal_[1]; }
    // GEAR_SLIDER_STATE of the last OnInput; the sprite's own state stays reachable through the base.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    int32_t GetState() const { return state_; }
#pragma GCC diagnostic pop

protected:
    struct Axis {
        float min = 0, max = 0, step = 0, fineStep = 0;
        bool Active() const { return min != max; }
    };
    // v snapped to the axis's step and limited to its range; a half step goes up.
    static float Snap(const Axis& axis, float v);
    void Layout();
    void Cancel();
    void SetValue(int axis, float value);

    ref_ptr<GearSpriteParts> track_;
    ref_ptr<GearSpriteParts> thumb_;
    bool fineStepOption_ = false;
    int thumbSize_[2] = {0, 0};
    int thumbPos_[2] = {0, 0};
    int32_t state_ = 0;
    int32_t prevState_ = 0;
    float normal_[2] = {0, 0};
    float saved_[2] = {0, 0};
    int trackExtent_[2] = {0, 0};
    Axis x_, y_;  // the horizontal range and the fine steps are left to derived sliders
    float value_[2] = {0, 0};
    bool grabbed_ = false;
    bool grabbedByMouse_ = false;
};
