// The two sound effects of pages. Effect_Se plays "se/" + file once ("se") or looped
// ("se_loop") with a cosine fade in and out, silent being -7000; it is resident, so it
// finishes its fade out after the director has dropped it. SEAutoFader ("se_auto_mute")
// turns another continual sound down while a given speaker talks and back up when someone
// else does, each change taking 1000 ms from the level reached.
#pragma once
#include "engine/registry/counter.h"
#include "engine/stage/sc_effect.h"

class Effect_Se final : public GearScEffect {
public:
    static constexpr int kSilent = -7000;
    // Phases: 0 idle, 2 start, 3 fade in, 4 playing, 5 stop asked, 6 fade out.
    Effect_Se() { SetResident(); }
    void OnAttach() override;
    void Step() override;
    // Idle, or playing on with no stop asked: nothing moves with time.
    GearFrameDue FrameDue() override {
        const int phase = timer_.GetPhase();
        return phase == 0 || (phase == 4 && !stopRequested_) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }
    void OnDetach() override;
    void SetParam(IGCDBNode* node, IGCDBNode* page) override;

    void SetFadeOut(int ms) { fadeOut_ = ms; }
    int Phase() const { return timer_.GetPhase(); }
    int Handle() const { return handle_; }
    int Level() const { return level_; }

private:
    void WriteChannel(int handle);

    std::string file_;
    std::string id_;
    int volume_ = 0;
    int level_ = 0;
    int fadeIn_ = 0;
    int fadeOut_ = 1000;
    bool loop_ = false;
    int handle_ = -1;
    GearTimeCounter timer_;
    bool stopRequested_ = false;
};

class SEAutoFader final : public GearScEffect {
public:
    // Phases: 0 at the restore level, 1 muted.
    void Step() override;
    void OnDetach() override;
    void SetParam(IGCDBNode* node, IGCDBNode* page) override;

    int Phase() const { return timer_.GetPhase(); }
    int Pending() const { return pending_; }

private:
    GearTimeCounter timer_;
    std::string trueName_;
    std::string targetId_;
    int handle_ = -1;
    int startVolume_ = 0;
    int current_ = 0;
    int pending_ = 2;
};
