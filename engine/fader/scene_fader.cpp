/*
 * Implements the scene fader and the fade sprite's effector plug-in. Freeze puts a sprite effector
 * carrying a new EfSceneFaderPlugin on the root job; the plug-in copies the first frame drawn
 * after that and keeps showing it. Start hands the plug-in a transition: BeginDraw advances its
 * phase once per drawn frame, and Step calls Begin, Prepare or Update according to that phase. The
 * free functions wrap these calls in frame steps of the current application and fetch the fader
 * from the published display on every call.
 */
#include "engine/fader/scene_fader.h"

#include <algorithm>

#include "engine/app/i_app.h"
#include "engine/image/bg.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"

namespace {

// With a null picture the new instance is returned without a Copy.
ref_ptr<IGBg> CopyOf(IGBg* picture) {
    ref_ptr<IGBg> copy;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearBg, copy.ReceiveUnknown());
    if (!copy.Get()) copy = ref_ptr<IGBg>(new GearBg());
    if (picture) copy->Copy(picture);
    return copy;
}

// The AddRef gives the caller the one reference the maker's result must carry.
IGSceneFader* MakeFader(IGDisplay* display) {
    IGSceneFader* fader = new GearSceneFader(display);
    fader->AddRef();
    return fader;
}

}  // namespace

// With no transition set, the frozen picture's flags apply.
int32_t EfSceneFaderPlugin::GetFlags() { return fader_.Get() ? fader_->GetFlags() : kFreezeFlags; }

void EfSceneFaderPlugin::Attach(GearSpriteEffector* sprite) {
    sprite_ = sprite;
    drawCount_ = 0;
    if (sprite_) {
        sprite_->SetEnabled(true);
        sprite_->SetKeepContent(true);
    }
}

void EfSceneFaderPlugin::SetFader(IGFaderPlugin* plugin, int ms) {
    EndFader();
    fader_ = ref_ptr<IGFaderPlugin>(plugin);
    duration_ = ms;
    phase_ = 0;
}

void EfSceneFaderPlugin::EndFader() {
    // End is called only after Begin has run, so a transition that was set but never stepped gets
    // no End.
    if (begun_ && fader_.Get()) fader_->End();
    begun_ = false;
}

void EfSceneFaderPlugin::BeginDraw(IGBg*, IGBg* output) {
    // Only the first drawn frame is copied: the picture from the last Step, or the output when no
    // Step has run.
    if (drawCount_ == 0) captured_ = CopyOf(picture_ ? picture_ : output);
    ++drawCount_;
    if (fader_.Get()) {
        // phase_ counts drawn frames since SetFader: Begin runs at phase 0, Prepare at phase 2
        // (two drawn frames later), and from phase 3 Draw hands the frame to the transition.
        if (phase_ == 0 && sprite_) sprite_->SetKeepContent(false);
        ++phase_;
    }
}

void EfSceneFaderPlugin::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    if (fader_.Get() && phase_ > 2) {
        fader_->Draw(target, clip, picture);
        return;
    }
    // Until then the frozen copy is blitted opaque, or the live picture when there is no copy.
    IGBg* shown = captured_.Get() ? captured_.Get() : picture;
    if (shown) target->Blt(shown, 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
}

bool EfSceneFaderPlugin::Step(IGBg* picture) {
    picture_ = picture;
    if (!fader_.Get()) return true;
    switch (phase_) {
    case 0:
        // With no frame drawn since Freeze, Begin gets a copy of this step's picture.
        if (!captured_.Get()) captured_ = CopyOf(picture);
        fader_->Begin(duration_, captured_.Get());
        begun_ = true;
        timer_.Set(0, 0);
        return true;
    case 2:
        fader_->Prepare(duration_, captured_.Get(), picture);
        // Once Prepare has run, Draw no longer falls back to the frozen copy.
        captured_.Release();
        timer_.Set(0, 0);
        break;
    case 3:
        // The timer is reset once more here, so elapsed counts from phase 3.
        timer_.Set(0, 0);
        break;
    default:
        break;
    }
    const uint32_t time = static_cast<uint32_t>(timer_.GetTime());
    // Elapsed is clamped: with ms 500 and the timer at 620, Update gets 500 and Step returns
    // false.
    const int elapsed = static_cast<int>(std::min(static_cast<uint32_t>(duration_), time));
    fader_->Update(duration_, elapsed, picture);
    return elapsed < duration_;
}

void EfSceneFaderPlugin::Stop() {
    EndFader();
    if (sprite_) {
        sprite_->SetKeepContent(false);
        sprite_->SetEnabled(false);
    }
    captured_.Release();
}

void GearSceneFader::Freeze() {
    GearRootJob* root = display_ ? display_->GetRootJob() : nullptr;
    if (!root) return;
    // While the sprite is still in the tree, Freeze does nothing; a detached sprite is replaced
    // together with a new plug-in.
    if (sprite_.Get() && sprite_->HasParent()) return;
    sprite_.Release();
    if (IGInterfaceMng* mng = GearGetInterfaceMng())
        mng->CreateInstance(CLSID_GearSpriteEffector, sprite_.ReceiveUnknown());
    if (!sprite_.Get()) sprite_ = ref_ptr<GearSpriteEffector>(new GearSpriteEffector());
    plugin_ = ref_ptr<EfSceneFaderPlugin>(new EfSceneFaderPlugin());
    sprite_->SetPlugin(plugin_.Get());
    root->AddChild(sprite_.Get(), kSceneFaderKey);
    freezing_ = true;
}

void GearSceneFader::Start(IGFaderPlugin* plugin, int ms) {
    // freezing_ is cleared even when no fade can start.
    freezing_ = false;
    GearRootJob* root = display_ ? display_->GetRootJob() : nullptr;
    // A sprite that left the tree shows nothing: there is no frozen picture to fade from.
    if (!root || !IsBusy() || !plugin_.Get()) return;
    plugin_->SetFader(plugin, ms);
}

void GearSceneFader::Stop() {
    if (sprite_.Get()) sprite_->Detach();
}

// Lets the display make a GearSceneFader for each new buffer.
void GearInstallSceneFader() { GearSetSceneFaderMaker(MakeFader); }

namespace {

// The fader of the published display, borrowed for one call.
IGSceneFader* CurrentFader() {
    // Looked up on every call, because the display makes a new fader with each buffer and only
    // lends it.
    GearServiceRef<IGDisplay> display = GearFindService<IGDisplay>(IID_IGDisplay);
    return display.Get() ? display->GetSceneFader() : nullptr;
}

void RunFade(IGFaderPlugin* plugin, int ms, bool wait) {
    IGApp* app = GearGetCurrentApp();
    if (!app) return;
    app->FrameStep();
    if (IGSceneFader* fader = CurrentFader()) fader->Start(plugin, ms);
    // This frame gives the fader its first step before the call returns.
    app->FrameStep();
    if (!wait) return;
    // Runs frames until there is no fader or the fade sprite has left the tree.
    for (;;) {
        IGSceneFader* fader = CurrentFader();
        if (!fader || !fader->IsBusy()) return;
        app->FrameStep();
    }
}

}  // namespace

void FreezeScreen() {
    IGApp* app = GearGetCurrentApp();
    if (!app) return;
    app->FrameStep();
    if (IGSceneFader* fader = CurrentFader()) fader->Freeze();
    // This frame draws with the sprite in place, so its first drawn frame is the one captured.
    app->FrameStep();
}

void FadeAndWait(IGFaderPlugin* plugin, int ms) { RunFade(plugin, ms, true); }

void StartFade(IGFaderPlugin* plugin, int ms) { RunFade(plugin, ms, false); }
