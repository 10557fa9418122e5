/*
 * Checks GearScMusicMng, a frame job that moves the track volume of the music manager registered
 * under IID_IGMusicMng from a start value to a target over a time. The fixture registers a fresh
 * GearMusicMng, then adds the job under the frame root. On stop, it releases the job before
 * unregistering and releasing the manager.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/music_mng.h"
#include "engine/stage/sc_music_mng.h"
#include "stage_fixture.h"

namespace {

class MusicVolume : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        music = ref_ptr<GearMusicMng>(new GearMusicMng());
        mng->SetInstance(IID_IGMusicMng, music.Get());
        job = ref_ptr<GearScMusicMng>(new GearScMusicMng());
        root->AddChild(job.Get(), 0);
        Frame();
    }
    void BeforeStop() override {
        job.Release();
        mng->SetInstance(IID_IGMusicMng, nullptr);
        music.Release();
    }

    ref_ptr<GearMusicMng> music;
    ref_ptr<GearScMusicMng> job;
};

TEST_F(MusicVolume, LinearFadeOnTheFrameClock) {
    music->SetTrackVolume(-1000);
    job->StartFade(-1000, 0, 1000);
    // −1000 to 0 over 1000 ms is linear: at 250 ms that is −1000 + 1000 × 0.25 = −750, and at 999
    // ms it is −1.
    const std::vector<std::pair<uint32_t, int>> points = {{0, -1000}, {250, -750}, {500, -500}, {999, -1}, {1000, 0}};
    uint32_t at = 0;
    for (const auto& [t, volume] : points) {
        Frame(t - at);
        at = t;
        EXPECT_EQ(music->GetTrackVolume(), volume) << "at " << t << " ms";
    }
    EXPECT_TRUE(job->IsFading()) << "the time is reached, not passed";
    music->SetTrackVolume(-3000);
    Frame(1);
    EXPECT_EQ(music->GetTrackVolume(), 0) << "the last step sets the target exactly";
    EXPECT_FALSE(job->IsFading());
    music->SetTrackVolume(-3000);
    Frame();
    EXPECT_EQ(music->GetTrackVolume(), -3000) << "idle: the job leaves the volume alone";
}

// A zero-time fade changes nothing until the next frame. EndFade always writes the last target,
// even when the job is idle.
TEST_F(MusicVolume, ZeroTimeSetsTheTargetOnTheNextStepAndEndFadeAlwaysSetsIt) {
    job->StartFade(-2000, -2000, 0);  // a new piece: its page volume, next frame
    EXPECT_EQ(music->GetTrackVolume(), 0) << "nothing before the step";
    Frame();
    EXPECT_EQ(music->GetTrackVolume(), -2000);
    EXPECT_FALSE(job->IsFading());

    music->SetTrackVolume(0);
    job->EndFade();  // idle
    EXPECT_EQ(music->GetTrackVolume(), -2000) << "the last target";

    job->StartFade(0, -4000, 800);
    Frame(200);
    // At 200 of 800 ms, the fade from 0 to −4000 is at 0 + (−4000) × 0.25 = −1000.
    EXPECT_EQ(music->GetTrackVolume(), -1000);
    job->EndFade();
    EXPECT_EQ(music->GetTrackVolume(), -4000);
    EXPECT_FALSE(job->IsFading());
    music->SetTrackVolume(-100);
    Frame(200);
    EXPECT_EQ(music->GetTrackVolume(), -100);
}

}  // namespace
