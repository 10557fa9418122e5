// GearScWindow: the base of the windows the stage and the game put on the screen. Beside
// being a UI sprite (one that does not take the focus itself) it runs one named effect
// ("open", "close", ...) over several frames: the owner starts it and waits, running
// frames, until IsEffectRunning turns false; the derived window animates itself in
// OnEffectStep from the elapsed time and ends the effect when it has arrived.
//
// GearTextFontSet: the fonts a text sprite draws with, by the font maker's style ids.
#pragma once
#include <string>

#include "engine/registry/counter.h"
#include "engine/widget/ui_sprite.h"

class GearScWindow : public GearUISprite {
public:
    GearScWindow();

    void Step() override;

    // Replaces a running effect (reported: the owner should have waited for it).
    virtual HRESULT StartEffect(const char* name);
    // Empty while none runs.
    virtual const char* GetEffectName() { return effectName_.c_str(); }
    virtual bool IsEffectRunning() { return !effectName_.empty(); }
    virtual void SetEffectDone() { effectDone_ = true; }
    // Every frame, with the milliseconds since the effect began; the base ends it at once.
    virtual void OnEffectStep(int elapsedMs);

    void ResetEffect();

protected:
    bool effectDone_ = false;
    std::string effectName_;
    GearTimeCounter effectTimer_;
};

struct GearTextFontSet {
    GearTextFontSet();

    int fixedWidth = 0;  // 0: proportional
    int size = 10;
    GUID mainStyle;
    GUID secondStyle;
    std::string mainFace;  // Shift-JIS
    std::string secondFace;
};
