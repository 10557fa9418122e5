// GearScEffect: the continual stage effects of pages (sounds, shakes, the wave
// distortion). The director makes one per continual-effect id, hangs it on the stage
// sprite (key 0), feeds it its page node every time a page is shown and tells it to stop
// with a null node. GearScEffectHost is what the effects and the effect lines need of the
// director: the player, its layers and stage, the standing-picture manager, the page's
// advance, its script reports and the running of a scene transition.
#pragma once
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/base/ref_ptr.h"
#include "engine/job/job.h"

class GearScEffect;
class GearSprite;
class GearStandMng;
class IGScLayer;
struct IGBg;
struct IGCDBNode;
struct IGFaderPlugin;
struct IGScPlayer;

class GearScEffectHost {
public:
    virtual ~GearScEffectHost() = default;
    // Null outside a run.
    virtual IGScPlayer* GetPlayer() = 0;
    // Null when there is no such layer.
    virtual IGScLayer* FindLayer(const char* name) = 0;
    virtual GearSprite* GetStageSprite() = 0;
    virtual GearStandMng* GetStandMng() = 0;
    // The smaller of the page's advance cap and the player's advance state.
    virtual int GetEffectiveAdvance() = 0;
    // A script error, formatted, to the player's trace.
    virtual void ReportCheck(const char* format, ...) GEAR_PRINTF(2, 3) = 0;
    // The pictures of the planes, as the plane composition loads them; empty when missing.
    virtual ref_ptr<IGBg> LoadBgImage(int background) = 0;
    virtual ref_ptr<IGBg> LoadCgImage(int picture, bool markSeen, const char* postfix) = 0;
    // Runs a scene transition over ms from the frozen picture: waited for (FadeAndWait)
    // or only started (StartFade).
    virtual void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool wait);
    // One application frame (AppFrameStep) inside the waits of effects.
    virtual void FrameStep();
    // The effect object of a continual effect's command: the stock ones ("se", "se_loop",
    // "shake", "se_auto_mute", "yugami"), empty for any other; a director may add its own.
    virtual ref_ptr<GearScEffect> CreateEffect(IGCDBNode* node);
};

class GearScEffect : public GearJob {
public:
    // Keeps both; once, before the first SetParam. 0.
    virtual HRESULT Init(const char* command, GearScEffectHost* director) {
        command_ = command ? command : "";
        director_ = director;
        return S_OK;
    }
    // node: the continual-effect node (or the effect line of a one-shot); null = stop.
    // page: the page being shown.
    virtual void SetParam(IGCDBNode* node, IGCDBNode* page) = 0;
    const std::string& Command() const { return command_; }

protected:
    // The current page of the director's player, or null.
    IGCDBNode* CurrentPage();
    std::string command_;
    GearScEffectHost* director_ = nullptr;  // not owned: the director outlives its effects' use
};
