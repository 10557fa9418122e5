/*
 * Gives the effect host its default behaviour: scene transitions through the fader, either waited
 * for or only started, one application frame per wait step, and the stock effect factory. It also
 * lets an effect find the page its director's player is showing.
 */
#include "engine/stage/sc_effect.h"

#include "engine/app/i_app.h"
#include "engine/fader/scene_fader.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_effect_lines.h"

void GearScEffectHost::RunSceneTransition(IGFaderPlugin* plugin, int ms, bool wait) {
    if (wait)
        FadeAndWait(plugin, ms);
    else
        StartFade(plugin, ms);
}

void GearScEffectHost::FrameStep() { AppFrameStep(); }

ref_ptr<GearScEffect> GearScEffectHost::CreateEffect(IGCDBNode* node) { return GearScEffectLines::CreateEffect(node); }

IGCDBNode* GearScEffect::CurrentPage() {
    // This is null when there is no director or the director has no player, which happens outside
    // a run.
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    return player ? player->GetCurrentPage() : nullptr;
}
