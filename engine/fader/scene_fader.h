// GearSceneFader: the display's transition controller (IGSceneFader), and
// EfSceneFaderPlugin, the fade sprite's effector plug-in that captures the screen, shows
// the frozen picture and drives a transition through its phases on the frame clock.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/registry/counter.h"
#include "engine/sprite/effector_plugin.h"
#include "engine/sprite/sprite_effector.h"

// The root job's key of the fade sprite: above everything.
inline constexpr int32_t kSceneFaderKey = 10000;

class EfSceneFaderPlugin final : public GearUnknownImpl<IGEffectorPlugin> {
public:
    // The flags of a frozen picture and of a cross fade.
    static constexpr int32_t kFreezeFlags = 0xE001;

    int32_t GetFlags() override;
    void Attach(GearSpriteEffector* sprite) override;
    void Stop() override;
    bool Step(IGBg* picture) override;
    void BeginDraw(IGBg* own, IGBg* output) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    // A new transition (a reference is added) from phase 0; one that had begun ends first.
    void SetFader(IGFaderPlugin* plugin, int ms);
    IGFaderPlugin* GetFader() { return fader_.Get(); }
    int GetPhase() const { return phase_; }

private:
    void EndFader();

    ref_ptr<IGFaderPlugin> fader_;
    GearSpriteEffector* sprite_ = nullptr;
    IGBg* picture_ = nullptr;
    ref_ptr<IGBg> captured_;
    GearTimeCounter timer_;
    int duration_ = 0;
    int phase_ = 0;
    int drawCount_ = 0;
    bool begun_ = false;  // Begin ran and End has not
};

class GearSceneFader final : public GearUnknownImpl<IGSceneFader> {
public:
    explicit GearSceneFader(IGDisplay* display) : display_(display) {}

    void Freeze() override;
    void Start(IGFaderPlugin* plugin, int ms) override;
    void Stop() override;
    bool IsFreezing() override { return freezing_; }
    bool IsBusy() override { return sprite_.Get() && sprite_->HasParent(); }

    GearSpriteEffector* Sprite() { return sprite_.Get(); }
    EfSceneFaderPlugin* EffectorPlugin() { return plugin_.Get(); }

private:
    bool freezing_ = false;
    IGDisplay* display_;  // not counted: the display owns the fader
    ref_ptr<GearSpriteEffector> sprite_;
    ref_ptr<EfSceneFaderPlugin> plugin_;
};

// Hands the display the maker of its faders; part of registering the engine's classes.
void GearInstallSceneFader();

// Fades run inside the caller's own frame loop, through the current application and
// the published display's fader.
// One frame, freeze, one frame: the picture now on the screen stays there.
void FreezeScreen();
// Starts plugin over ms and runs frames until the fade is over.
void FadeAndWait(IGFaderPlugin* plugin, int ms);
// Starts plugin over ms and returns after two frames.
void StartFade(IGFaderPlugin* plugin, int ms);
