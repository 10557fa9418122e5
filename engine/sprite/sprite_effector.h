// GearSpriteEffector: a sprite that opens a drawing layer of its own. While enabled, the
// root job draws it and every drawn job that follows it in the frame walk into the
// effector's own target, and the effector's drawing is its plug-in's: it gets the picture
// of the target that was in use when the walk met it (the output target). Without a
// plug-in of its own it copies that picture unchanged. Disabled, it is a plain container.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/sprite/effector_plugin.h"
#include "engine/sprite/sprite.h"

inline constexpr GUID CLSID_GearSpriteEffector = MakeGUID("{2DBEBC92-A73E-4E69-BCEF-BF5BB87954ED}");

class GearSpriteEffector : public GearSprite {
public:
    GearSpriteEffector();

    // Derived from the state and the plug-in; the redraw request is used up by reading.
    int32_t GetFlags() override;
    HRESULT SetFlags(int32_t) override { return S_OK; }
    void OnAttach() override;
    void Step() override;
    // Its plugin moves with time while it runs.
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearSpriteEffector>(this) && !(enabled_ && plugin_.Get()) ? GearFrameDue::None()
                                                                                      : GearFrameDue::EveryFrame();
    }
    void OnDetach() override;
    void BeginDraw() override;
    void Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) override;
    void EndDraw() override { ++drawCount_; }
    // The effector reports no change of its own: its redraws come from its flags.
    bool UpdateState(const GearSpriteState*, IGDrawTarget*) override { return false; }
    // What the jobs below it get as their parent's state: (0, 0) of the own target.
    const GearSpriteState* GetState() override { return &childState_; }
    const GearSpriteState* GetPrevState() override { return &childState_; }

    virtual HRESULT SetTarget(IGDrawTarget* target);
    IGDrawTarget* GetTarget() override { return ownTarget_.Get(); }
    virtual HRESULT SetEnabled(bool enabled);
    virtual bool IsEnabled() { return enabled_; }
    // Keeping the content lets the layers below skip their redraw; switching it on asks
    // for one redraw first.
    virtual HRESULT SetKeepContent(bool keep);
    virtual HRESULT RequestRedraw() {
        redrawRequested_ = true;
        return S_OK;
    }
    virtual bool GetKeepContent() { return keepContent_; }
    void SetOutputTarget(IGDrawTarget* target) override { outputTarget_ = ref_ptr<IGDrawTarget>(target); }
    virtual IGDrawTarget* GetOutputTarget() { return outputTarget_.Get(); }
    // Null drops the plug-in (the effector then draws nothing).
    virtual HRESULT SetPlugin(IGEffectorPlugin* plugin);
    virtual IGEffectorPlugin* GetPlugin() { return plugin_.Get(); }
    bool HasParent() override { return GearJob::HasParent(); }
    int CollectDirty(IGMultiRects* enclosing) override;
    int FinishTarget() override;

private:
    IGBg* OutputPicture() { return outputTarget_.Get() ? outputTarget_->GetBg() : nullptr; }
    // The picture below shows again: all of it is redrawn.
    void RevealOutput();

    ref_ptr<IGDrawTarget> ownTarget_;
    ref_ptr<IGDrawTarget> outputTarget_;
    int drawCount_ = 0;
    bool enabled_ = false;
    bool keepContent_ = false;
    bool redrawRequested_ = false;
    GearSpriteState childState_;
    ref_ptr<IGEffectorPlugin> plugin_;
};
