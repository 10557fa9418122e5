// A stage layer: one named plane of the stage ("bg", "cg", "ov", a standing picture's
// plane, or any the director makes) that shows one content sprite and changes it either
// at once or by a timed cross-fade: the new sprite fades in on a quick ease-out while the
// old one waits, then fades out on a shorter, later curve, so the two never both look
// half gone.
//
// Ownership: the director (or the standing-picture manager) holds each layer by a
// reference to IGScLayer and hangs it in the job tree; the layer holds its content
// sprites by reference and keeps them as its children under key 0, so they take the
// layer's position, alpha and visibility. A sprite dropped by the layer leaves the tree
// at the layer's next flush.
//
// Timing runs on the frame clock (GearTimeCounter), so a layer must be made while the
// clock is published. Every operation answers 0.
#pragma once
#include <cstdint>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite.h"

// Where a plane stands: x and y move its content (y = 0 puts the content's bottom edge on
// the bottom of the 800 x 600 screen), alpha is its opacity and zoomX, zoomY its scale
// with 4096 standing for 1.0.
struct ScPlaneInfo {
    int x = 0;
    int y = 0;
    uint8_t alpha = 255;
    int zoomX = 4096;
    int zoomY = 4096;

    bool operator==(const ScPlaneInfo&) const = default;
};

// The handle the director keeps a layer under.
class IGScLayer : public GearSprite {
public:
    // Shows sprite (a GearSprite, or null for nothing) after ending a running fade;
    // fadeMs 0 (or less) changes at once, more cross-fades over that time. The sprite
    // already shown changes nothing.
    virtual HRESULT SetSprite(IUnknown* sprite, int fadeMs) = 0;
    // Finishes a running cross-fade at once: the new sprite (if any) is shown at its own
    // alpha and the old one is gone.
    virtual HRESULT EndFade() = 0;
    // True while the fade's time has not yet run out.
    virtual bool IsFading() = 0;
    // Places the shown sprite (not one still fading in) as the info says.
    virtual HRESULT SetPlaneInfo(const ScPlaneInfo& info) = 0;
};

class GearScLayer final : public IGScLayer {
public:
    GearScLayer();

    HRESULT SetSprite(IUnknown* sprite, int fadeMs) override;
    HRESULT EndFade() override;
    bool IsFading() override;
    HRESULT SetPlaneInfo(const ScPlaneInfo& info) override;

    void OnAttach() override;
    void Step() override;
    GearFrameDue FrameDue() override { return IsFading() ? GearFrameDue::EveryFrame() : GearFrameDue::None(); }
    void OnDetach() override;

    // The sprite shown, and the one fading in (null when none); borrowed.
    GearSprite* CurrentSprite() { return current_.Get(); }
    GearSprite* NextSprite() { return next_.Get(); }
    const ScPlaneInfo& PlaneInfo() const { return planeInfo_; }

private:
    ref_ptr<GearSprite> current_;
    ref_ptr<GearSprite> next_;
    uint8_t currentAlpha_ = 0;  // the sprites' own alphas when the change began
    uint8_t nextAlpha_ = 0;
    GearTimeCounter fadeTimer_;
    int fadeTime_ = 0;
    bool fading_ = false;
    ScPlaneInfo planeInfo_;
};
