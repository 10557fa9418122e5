/*
 * Implements the effector sprite. It owns an off-screen draw target and gives the jobs below it a
 * state placed at (0, 0) of that target. Stepping, drawing and dirty-rectangle bookkeeping are
 * passed to a plug-in. Its job flags are rebuilt from the enabled and keep-content settings and
 * from the plug-in's paint flag each time they are read, and reading them uses up a pending redraw
 * request. Attaching creates the own target when none has been set, and disabling or detaching
 * while enabled marks the whole output target dirty.
 */
#include "engine/sprite/sprite_effector.h"

#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"

namespace {

// Copies the picture below unchanged.
class innerSpriteEffectorDefaultPlugin final : public GearUnknownImpl<IGEffectorPlugin> {
public:
    // Redraws fully on its first frame, follows the enclosing dirty rectangles, and paints.
    int32_t GetFlags() override { return GEAR_EFFECTOR_REDRAW_FIRST | GEAR_EFFECTOR_FOLLOW | GEAR_EFFECTOR_PAINT; }
    void Attach(GearSpriteEffector*) override {}
    void Stop() override {}
    // Always true, so the default plug-in never makes the effector detach.
    bool Step(IGBg*) override { return true; }
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg* target, const RECT* rect, IGBg* picture) override {
        // Copies at (0, 0) at full opacity with no source rectangle or size given, limited to
        // rect.
        if (target && picture) target->Blt(picture, 0, 0, 255, nullptr, nullptr, rect, GEAR_BLT_NORMAL);
    }
};

}  // namespace

GearSpriteEffector::GearSpriteEffector() : plugin_(new innerSpriteEffectorDefaultPlugin()) {
    // Marked valid and visible so that the children laid under this state are drawn.
    childState_.valid = true;
    childState_.visible = true;
}

int32_t GearSpriteEffector::GetFlags() {
    // Read and cleared, so a redraw request lasts for exactly one read.
    const bool redraw = redrawRequested_;
    redrawRequested_ = false;
    // When disabled there is no own target, so children draw straight into the output.
    if (!enabled_) return GEAR_JOB_DRAW;
    int32_t flags = GEAR_JOB_DRAW | GEAR_JOB_OWN_TARGET | GEAR_JOB_EFFECT_TARGET;
    // Targets are kept only when no redraw was requested, which forces one full redraw after a
    // request.
    if (keepContent_ && !redraw) flags |= GEAR_JOB_KEEP_TARGETS;
    if (plugin_.Get() && (plugin_->GetFlags() & GEAR_EFFECTOR_PAINT)) flags |= GEAR_JOB_PAINT;
    return flags;
}

HRESULT GearSpriteEffector::SetTarget(IGDrawTarget* target) {
    // Replaced only when different, to avoid dropping and retaking a reference.
    if (target != ownTarget_.Get()) ownTarget_ = ref_ptr<IGDrawTarget>(target);
    childState_.target = target;
    childState_.position[0] = childState_.position[1] = childState_.position[2] = 0;
    IGBg* picture = target ? target->GetBg() : nullptr;
    const SIZE* size = picture ? picture->GetSize() : nullptr;
    childState_.size[0] = size ? size->cx : 0;
    // The size is 0 x 0 when there is no target or no picture.
    childState_.size[1] = size ? size->cy : 0;
    return S_OK;
}

HRESULT GearSpriteEffector::SetEnabled(bool enabled) {
    // Only the change from enabled to disabled marks the output dirty.
    if (enabled_ && !enabled) RevealOutput();
    enabled_ = enabled;
    return S_OK;
}

void GearSpriteEffector::RevealOutput() {
    if (GearMultiRects* below = outputTarget_.Get() ? outputTarget_->GetRects() : nullptr) below->AddRect(nullptr);
}

HRESULT GearSpriteEffector::SetKeepContent(bool keep) {
    // Turning keep-content on asks for one redraw; turning it off does not.
    if (keep) redrawRequested_ = true;
    keepContent_ = keep;
    return S_OK;
}

HRESULT GearSpriteEffector::SetPlugin(IGEffectorPlugin* plugin) {
    plugin_ = ref_ptr<IGEffectorPlugin>(plugin);
    return S_OK;
}

void GearSpriteEffector::OnAttach() {
    if (!ownTarget_.Get()) {
        ref_ptr<IGDrawTarget> target;
        if (IGInterfaceMng* mng = GearGetInterfaceMng())
            mng->CreateInstance(CLSID_GearDrawTarget2D, target.ReceiveUnknown());
        if (!target.Get()) target = ref_ptr<IGDrawTarget>(new GearDrawTarget2D());
        GearRootJob* root = GetRoot();
        // The target takes the root's draw-target size when a root exists.
        if (const SIZE* size = root ? root->GetDrawTargetSize() : nullptr) target->SetSize(size);
        SetTarget(target.Get());
    }
    if (plugin_.Get()) plugin_->Attach(this);
    // Resetting the count makes REDRAW_FIRST apply again after a re-attach.
    drawCount_ = 0;
}

void GearSpriteEffector::Step() {
    GearSprite::Step();
    // A plug-in that returns false from Step ends the effector. It is not stepped while disabled.
    if (enabled_ && plugin_.Get() && !plugin_->Step(OutputPicture())) Detach();
}

void GearSpriteEffector::OnDetach() {
    GearSprite::OnDetach();
    // The plug-in is stopped after the base class has detached.
    if (plugin_.Get()) plugin_->Stop();
    // Without this the screen would go on showing the layer that is gone.
    if (enabled_) RevealOutput();
}

void GearSpriteEffector::BeginDraw() {
    if (plugin_.Get()) plugin_->BeginDraw(ownTarget_.Get() ? ownTarget_->GetBg() : nullptr, OutputPicture());
}

void GearSpriteEffector::Draw(IGBg* target, const GearSpriteState*, const RECT* rect) {
    if (plugin_.Get()) plugin_->Draw(target, rect, OutputPicture());
}

int GearSpriteEffector::CollectDirty(IGMultiRects* enclosing) {
    GearMultiRects* own = ownTarget_.Get() ? ownTarget_->GetRects() : nullptr;
    if (!plugin_.Get() || !own) return 0;
    const int32_t flags = plugin_->GetFlags();
    // EndDraw counts frames. Before the first draw the whole own target is dirty; before the
    // second, the rectangles left from the first are cleared.
    if (flags & GEAR_EFFECTOR_REDRAW_FIRST) {
        if (drawCount_ == 0)
            own->AddRect(nullptr);
        else if (drawCount_ == 1)
            own->Clear();
    }
    if (flags & GEAR_EFFECTOR_REDRAW_ALL) own->AddRect(nullptr);
    // The enclosing dirty rectangles are added after any clearing, so they still count on the
    // second frame.
    if ((flags & GEAR_EFFECTOR_FOLLOW) && enclosing) own->AddRects(enclosing);
    return flags;
}

int GearSpriteEffector::FinishTarget() {
    GearMultiRects* own = ownTarget_.Get() ? ownTarget_->GetRects() : nullptr;
    if (!plugin_.Get() || !own) return 0;
    // Unless the plug-in keeps them, the dirty rectangles are cleared once the target is finished.
    if (!(plugin_->GetFlags() & GEAR_EFFECTOR_KEEP_DIRTY)) own->Clear();
    return 0;
}
