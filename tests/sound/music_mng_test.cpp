/*
 * Tests the music manager on the sound fixture's device and headless output, with four five-second
 * steady waves whose levels 1000, 3000, 5000 and 7000 tell which piece is heard. Frames moves time
 * as a frame loop would: the manager's Update first, then the fixture's Run for one tick,
 * collecting the mixed samples. Requests are checked through RequestCount and SoundAt, where index
 * 0 is the newest piece and older pieces fading out follow it, and VolumeAt reads the output
 * buffer's volume of one of them.
 */
#include <gtest/gtest.h>

#include "engine/sound/music_mng.h"
#include "engine/sound/pcm_stream.h"
#include "sound_fixture.h"

namespace {

using soundtest::SoundFixture;

class MusicMng : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // Five seconds each, steady so the mix tells the pieces apart.
        WriteWave("bgm/a.wav", Steady(44100 * 5, 1000));
        WriteWave("bgm/b.wav", Steady(44100 * 5, 3000));
        WriteWave("bgm/c.wav", Steady(44100 * 5, 5000));
        WriteWave("bgm/d.wav", Steady(44100 * 5, 7000));
        music = ref_ptr<GearMusicMng>(new GearMusicMng());
        music->Initialize(device.Get());
    }
    void ReleaseSounds() override { music.Release(); }
    // The frame step's Update, then the output plays and the device pumps.
    std::vector<int16_t> Frames(int ms) {
        std::vector<int16_t> heard;
        // Update runs once per tick, so a time that is not a multiple of kTickMs is rounded up to
        // whole ticks.
        for (int t = 0; t < ms; t += kTickMs) {
            music->Update();
            std::vector<int16_t> part = Run(kTickMs);
            heard.insert(heard.end(), part.begin(), part.end());
        }
        return heard;
    }
    int VolumeAt(size_t index) {
        auto* s = dynamic_cast<GearPcmStream*>(music->SoundAt(index));
        // 1 means no buffer, because the sound is not a GearPcmStream or has none; no volume
        // checked here is positive.
        return s && s->Buffer() ? s->Buffer()->Volume() : 1;
    }

    ref_ptr<GearMusicMng> music;
};

TEST_F(MusicMng, ChangingThePieceCrossFadesAndTheSamePathChangesNothing) {
    ASSERT_EQ(music->Play("bgm/a.wav", true, 0, 0, 0), S_OK);
    EXPECT_TRUE(music->IsPlaying());
    Frames(200);
    // After 200 ms with no fade-in, the last sample is piece a's 1000.
    EXPECT_EQ(Frames(kTickMs).back(), 1000);
    IGPcmStream* first = music->SoundAt(0);

    // The same file, named in other letters: untouched, not even its fades.
    EXPECT_EQ(music->Play("BGM/A.WAV", true, 3000, 3000, 0), S_OK);
    EXPECT_EQ(music->RequestCount(), 1u);
    EXPECT_EQ(music->SoundAt(0), first);
    Frames(100);
    EXPECT_EQ(VolumeAt(0), 0);

    ASSERT_EQ(music->Play("bgm/b.wav", true, 1000, 1000, 0), S_OK);
    EXPECT_EQ(music->RequestCount(), 2u);
    EXPECT_EQ(music->SoundAt(1), first) << "the old piece fades out behind the new one";
    Frames(500);
    // Halfway into 1000 ms fades both volumes sit between -1000 and -4000.
    const int oldHalf = VolumeAt(1), newHalf = VolumeAt(0);
    EXPECT_LT(oldHalf, -1000);
    EXPECT_GT(oldHalf, -4000);
    EXPECT_LT(newHalf, -1000);
    EXPECT_GT(newHalf, -4000);
    EXPECT_EQ(Output().PlayingCount(), 2u) << "both sound during the cross-fade";
    // 1200 ms in all passes the 1000 ms fade-out, so the old request is gone and only b's 3000 is
    // heard.
    Frames(700);
    EXPECT_EQ(music->RequestCount(), 1u) << "the old piece leaves once its fade has ended";
    EXPECT_EQ(Frames(kTickMs).back(), 3000);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->GetLengthMs(), 5000);
    EXPECT_GT(music->GetPlayTime(), 1000);
}

TEST_F(MusicMng, AtMostThreePiecesTheOldestCutOffAtOnce) {
    // Each piece starts with five-second fades, so all three still sound together.
    for (const char* name : {"bgm/a.wav", "bgm/b.wav", "bgm/c.wav"}) {
        music->Play(name, true, 5000, 5000, 0);
        Frames(kTickMs);
    }
    EXPECT_EQ(music->RequestCount(), 3u);
    EXPECT_EQ(Output().PlayingCount(), 3u);
    // The limit of three makes d remove a at once instead of fading it.
    music->Play("bgm/d.wav", true, 5000, 5000, 0);
    EXPECT_EQ(music->RequestCount(), 3u);
    EXPECT_EQ(Output().PlayingCount(), 3u) << "the first piece was cut off, the new one plays at once";
    Frames(kTickMs);
    EXPECT_EQ(Output().PlayingCount(), 3u);
}

TEST_F(MusicMng, MissingFilesAndUnknownNumbersStopTheMusic) {
    music->SetMusicName(7, "bgm/a.wav");
    ASSERT_EQ(music->PlayNo(7, true, 0, 0, 0), S_OK);
    Frames(100);
    // A missing file fails, stops the music and fades the old piece over 300 ms; 450 ms later it
    // is gone.
    EXPECT_EQ(music->Play("bgm/missing.wav", true, 0, 300, 0), E_FAIL);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(music->RequestCount(), 1u) << "the failed request left; the old piece fades out";
    Frames(450);
    EXPECT_EQ(music->RequestCount(), 0u);
    EXPECT_EQ(Output().PlayingCount(), 0u);
    EXPECT_EQ(music->GetPlayTime(), 0);
    // With no request left, GetLevel returns 1.
    EXPECT_EQ(music->GetLevel(nullptr), 1);

    ASSERT_EQ(music->PlayNo(7, true, 0, 0, 0), S_OK);
    Frames(100);
    // Clearing number 7's name makes PlayNo(7) stop the music while still returning S_OK.
    music->SetMusicName(7, nullptr);
    EXPECT_EQ(music->PlayNo(7, true, 0, 200, 0), S_OK) << "an unknown number stops";
    EXPECT_FALSE(music->IsPlaying());
    Frames(350);
    EXPECT_EQ(music->RequestCount(), 0u);
}

TEST_F(MusicMng, TrackAndMasterVolumesReachTheCurrentPiece) {
    music->Play("bgm/d.wav", true, 0, 0, 0);
    Frames(100);
    // Master -600 roughly halves piece d's 7000 to about 3500.
    music->SetMasterVolume(-600);
    Frames(kTickMs);
    EXPECT_EQ(VolumeAt(0), -600);
    EXPECT_NEAR(Frames(kTickMs).back(), 3500, 40);
    // Track volume -10000 silences the piece, and both volumes keep the values set.
    music->SetTrackVolume(-10000);
    Frames(kTickMs);
    EXPECT_EQ(Frames(kTickMs).back(), 0) << "silent from the next pump step";
    EXPECT_EQ(music->GetMasterVolume(), -600);
    EXPECT_EQ(music->GetTrackVolume(), -10000);
    // The level reaches the caller through the manager.
    PcmLevelInfo level;
    level.flags = PCM_LEVEL_CHANNELS | PCM_LEVEL_VALUES;
    // The level reports the data itself, 7000, not the volume-scaled output.
    EXPECT_EQ(music->GetLevel(&level), 0);
    EXPECT_EQ(level.channels, 1);
    EXPECT_EQ(level.values[0], 7000) << "the data, before the volume";
}

TEST_F(MusicMng, NothingIsHeardWhileDisabledAndEnablingRestartsTheWantedPiece) {
    music->Play("bgm/a.wav", true, 0, 0, 0);
    Frames(200);
    // Disabling fades the current piece out instead of cutting it.
    music->SetEnable(false);
    EXPECT_FALSE(music->IsEnabled());
    Frames(200);
    EXPECT_TRUE(music->IsPlaying()) << "still fading out";
    // Enabling while a is still wanted restarts it as the sound at index 0.
    music->SetEnable(true);
    IGPcmStream* restarted = music->SoundAt(0);
    Frames(200);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->SoundAt(0), restarted);

    music->SetEnable(false);
    Frames(700);
    EXPECT_EQ(music->RequestCount(), 0u);
    // While disabled, Play returns S_OK but adds no request, and the output stays silent.
    EXPECT_EQ(music->Play("bgm/b.wav", true, 0, 0, 0), S_OK);
    EXPECT_EQ(music->RequestCount(), 0u) << "a play while disabled never starts";
    const std::vector<int16_t> heard = Frames(300);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(Output().PlayingCount(), 0u);
    music->SetEnable(true);
    EXPECT_FALSE(music->IsPlaying()) << "nothing wanted is left to start";
}

TEST_F(MusicMng, TerminateLetsGoOfEverything) {
    music->SetMusicName(1, "bgm/a.wav");
    music->SetMasterVolume(-100);
    music->PlayNo(1, true, 0, 0, 0);
    Frames(100);
    IGPcmDevice* held = nullptr;
    ASSERT_EQ(music->GetDevice(&held), S_OK);
    EXPECT_EQ(held, device.Get());
    held->Release();
    // Terminate drops every request, stops the output, resets the master volume to 0, lets go of
    // the device and forgets the number-to-name table.
    music->Terminate();
    EXPECT_EQ(music->RequestCount(), 0u);
    EXPECT_EQ(Output().PlayingCount(), 0u);
    EXPECT_EQ(music->GetMasterVolume(), 0);
    EXPECT_EQ(music->GetDevice(&held), E_FAIL);
    EXPECT_EQ(music->PlayNo(1, true, 0, 0, 0), S_OK) << "the names went too: a stop";
}

}  // namespace
