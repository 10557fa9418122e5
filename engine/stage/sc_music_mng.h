// The scenario's music volume job: moves the track volume of the music service (the
// page's "music/volume", hundredths of a dB) from one value to another, linearly over a
// time, one step a frame. The music service itself plays, cross-fades and applies the
// user's music volume; this job only drives its track volume.
//
// Ownership: the director makes it when a run begins, hangs it under the root job (key 0,
// after the stage, so it steps after the director's own per-frame job) and takes it away
// when the run ends. The music service is the published one; without it nothing is set.
#pragma once
#include "engine/job/job.h"
#include "engine/registry/counter.h"

class GearScMusicMng : public GearJob {
public:
    // Remembers the fade and restarts its clock; the first step sets the volume.
    void StartFade(int from, int to, int timeMs);
    // Stops the fade and sets the target volume at once (also when no fade runs).
    void EndFade();
    void Step() override;
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearScMusicMng>(this) && !IsFading() ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }

    bool IsFading() const { return timer_.GetPhase() == kFading; }

private:
    static constexpr int kFading = 1;
    static void SetTrackVolume(int volume);

    GearTimeCounter timer_;
    int from_ = 0;
    int to_ = 0;
    int time_ = 0;
};
