/*
 * StartFade records the fade and sets the fading phase. Step then sets an interpolated volume on
 * the music service each frame and returns to phase 0 once the time has passed, while EndFade
 * jumps to the target at once.
 */
#include "engine/stage/sc_music_mng.h"

#include <algorithm>

#include "engine/registry/service.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/sound/i_music_mng.h"

void GearScMusicMng::SetTrackVolume(int volume) {
    if (auto music = GearFindService<IGMusicMng>(IID_IGMusicMng); music.Get()) music->SetTrackVolume(volume);
}

void GearScMusicMng::StartFade(int from, int to, int timeMs) {
    if (from != to && timeMs > 0) GearScNoteRan("music.fade");
    from_ = from;
    to_ = to;
    time_ = timeMs;
    timer_.Set(0, kFading);
}

void GearScMusicMng::EndFade() {
    timer_.Set(0, 0);
    SetTrackVolume(to_);
}

void GearScMusicMng::Step() {
    if (!IsFading()) return;
    const int t = timer_.GetTime();
    int volume;
    if (from_ == to_) {
        volume = from_;
    } else if (t >= time_) {
        volume = to_;
    } else {
        // From -3000 to 0 over 1000 ms, t 250 gives -2250.
        const double x = static_cast<double>(std::clamp(t, 0, time_)) / time_;
        volume = static_cast<int>((1.0 - x) * from_ + x * to_);
    }
    SetTrackVolume(volume);
    // The fade ends only after t passes time_, so the target volume is always set before the job
    // goes idle.
    if (t > time_) timer_.Set(0, 0);
}
