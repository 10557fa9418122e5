/*
 * Runs the director's life cycle and its layer bookkeeping. Start builds the stage sprite under
 * the root job, hangs the manager job under it and creates the three plane layers. Begin binds a
 * player, replaces the voice, music and standing-picture managers and registers the request
 * callbacks; End and then Stop undo these. Names beginning with "st" are looked up in the
 * standing-picture manager and all other names in the layer set, which learns its stage in Start.
 * Windows and managers are hung under the stage sprite, so they need a stage before they can
 * appear.
 */
#include "engine/stage/sc_director.h"

#include <cstring>

#include "engine/app/i_app.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"

namespace {

GearServiceRef<GearRootJob> RootJob() { return GearFindService<GearRootJob>(IID_GearRootJob); }

}  // namespace

GearScDirector::GearScDirector() = default;

GearScDirector::~GearScDirector() {
    // What hangs in the tree must not step a director that is gone.
    if (managerJob_) managerJob_->Detach();
    if (music_) music_->Detach();
    if (stage_) stage_->Detach();
}

void GearScDirector::Frame() { AppFrameStep(); }

HRESULT GearScDirector::Start() {
    Frame();
    // A second Start detaches the earlier stage before replacing it, so the root job holds one
    // stage at kStageKey.
    if (stage_) stage_->Detach();
    stage_ = ref_ptr<GearSprite>(new GearSprite());
    // Without a root job service the stage is still made, but it hangs nowhere.
    if (auto root = RootJob(); root.Get()) root->AddChild(stage_.Get(), kStageKey);
    // The layer set must know the stage before CreatePlaneLayers adds bg, cg and ov.
    layers_.SetStage(stage_.Get());
    managerJob_ = ref_ptr<ManagerJob>(new ManagerJob(this));
    stage_->AddChild(managerJob_.Get(), 0);
    Frame();
    CreatePlaneLayers();
    started_ = true;
    return S_OK;
}

HRESULT GearScDirector::Stop() {
    if (managerJob_) managerJob_->Detach();
    // The stage is detached but kept here. The voice, music, stand manager and player are left for
    // End.
    managerJob_.Release();
    started_ = false;
    RemovePlaneLayers();
    if (stage_) stage_->Detach();
    return S_OK;
}

HRESULT GearScDirector::Begin(IGScPlayer* player) {
    // The stand manager hangs under the stage: a run begun on a director nobody started
    // gets its stage here instead of standing nowhere.
    if (!started_) Start();
    player_ = ref_ptr<IGScPlayer>(player);
    voice_ = ref_ptr<GearScVoiceMng>(new GearScVoiceMng(player));
    if (music_) music_->Detach();
    music_ = ref_ptr<GearScMusicMng>(new GearScMusicMng());
    if (auto root = RootJob(); root.Get()) root->AddChild(music_.Get(), 0);
    if (stand_) stand_->Detach();
    // SetStandMng hangs the new manager under the stage, which the Start above guarantees exists.
    SetStandMng(ref_ptr<GearStandMng>(new GearStandMng(player)).Get());
    stand_->Clear();
    // A null player still gets the managers, but it gets no request callbacks.
    if (!player) return S_OK;
    using Member = GEAR_SC_SEQ_RESULT (GearScDirector::*)(const char*, const char*, IGScPlayer*);
    const struct {
        const char* name;
        Member member;
    } requests[] = {
        {"win_hide", &GearScDirector::OnWinHide},
        {"quit", &GearScDirector::OnQuit},
        {"skip_to_menu", &GearScDirector::OnSkipToMenu},
        {"autoplay", &GearScDirector::OnAutoPlay},
        {"autoplay_begin", &GearScDirector::OnAutoPlayBegin},
        {"autoplay_end", &GearScDirector::OnAutoPlayEnd},
        {"history", &GearScDirector::OnHistory},
        {"mute", &GearScDirector::OnMute},
    };
    // Each request name gets its own callback holding this director and a member pointer. These
    // members are virtual, so a derived director's overrides are the ones called.
    for (const auto& r : requests) {
        ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback(this, r.member));
        player->RegisterRequest(r.name, callback.Get());
    }
    return S_OK;
}

HRESULT GearScDirector::End() {
    // End tears down what Begin set up. The stand manager is cleared before it is detached.
    voice_.Release();
    if (music_) music_->Detach();
    music_.Release();
    if (stand_) {
        stand_->Clear();
        stand_->Detach();
    }
    stand_.Release();
    player_.Release();
    return S_OK;
}

HRESULT GearScDirector::SaveState(IGCDBNode*) { return S_OK; }
HRESULT GearScDirector::OnEnterLabel(const char*) { return S_OK; }
GEAR_SC_SEQ_RESULT GearScDirector::SequenceCommand(IGCDBNode*, bool) { return GEAR_SC_SEQ_DONE; }
int32_t GearScDirector::EffectCommand(IGCDBNode* line, IGCDBNode* page, bool checkOnly) {
    return effects_.EffectCommand(line, page, checkOnly);
}
HRESULT GearScDirector::RunEffects(IGCDBNode* page) { return effects_.RunEffects(page); }

// With a null previous page, ComposePlanes treats every plane as changed, and 0 asks for no fade.
int GearScDirector::DrawPlanes(IGCDBNode* page) { return ComposePlanes(page, nullptr, 0); }

IGScLayer* GearScDirector::CreateLayer(const char* name, int priority) {
    // The local reference goes away on return. The returned pointer stays valid only while the
    // layer set holds its own reference.
    ref_ptr<IGScLayer> layer(new GearScLayer());
    SetLayer(name, layer.Get(), priority);
    return layer.Get();
}

HRESULT GearScDirector::RemoveLayer(const char* name) {
    // A name is removed by setting a null layer under it, and unknown names do nothing. For an
    // "st" name the check asks the standing-picture manager, but the null is still written into
    // the layer map.
    if (FindLayer(name)) SetLayer(name, nullptr, 0);
    return S_OK;
}

IGScLayer* GearScDirector::FindLayer(const char* name) {
    // Example: "st3" asks the stand manager for layer 3, using ScIntOf on "3". Without a stand
    // manager the result is null even if the map holds "st3".
    if (name && std::strncmp(name, "st", 2) == 0) return stand_ ? stand_->GetLayer(ScIntOf(name + 2)) : nullptr;
    return layers_.FindLayer(name);
}

HRESULT GearScDirector::SetLayer(const char* name, IGScLayer* layer, int priority) {
    return layers_.SetLayer(name, layer, priority);
}

HRESULT GearScDirector::CreatePlaneLayers() {
    CreateLayer("bg", 0);
    CreateLayer("cg", 12);
    CreateLayer("ov", 15);
    return S_OK;
}

HRESULT GearScDirector::RemovePlaneLayers() {
    RemoveLayer("bg");
    RemoveLayer("cg");
    RemoveLayer("ov");
    return S_OK;
}

HRESULT GearScDirector::SetTextWindow(GearScTextWindow* window) {
    // Every call clears the recorded window texts, whether it sets a window or removes one.
    windowTexts_.clear();
    if (!window) {
        if (textWindow_) textWindow_->Detach();
        textWindow_.Release();
        return S_OK;
    }
    textWindow_ = ref_ptr<GearScTextWindow>(window);
    // Without a stage the window is kept but not hung, and Start does not hang it later.
    if (stage_) stage_->AddChild(window, kTextWindowKey);
    return S_OK;
}

HRESULT GearScDirector::SetMenuWindow(GearScMenuWindow* window) {
    if (!window && menuWindow_) menuWindow_->Detach();
    menuWindow_ = ref_ptr<GearScMenuWindow>(window);
    return S_OK;
}

HRESULT GearScDirector::SetStandMng(GearStandMng* stand) {
    stand_ = ref_ptr<GearStandMng>(stand);
    // It hangs at key 0, the same key as the manager job.
    if (stand && stage_) stage_->AddChild(stand, 0);
    return S_OK;
}
