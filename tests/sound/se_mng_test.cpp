/*
 * Tests the sound-effect manager on the shared sound fixture. SetUp writes two steady wave files,
 * a click at level 2000 and a bell at level 1000. Each test loads them under ids with a number of
 * in-memory copies, or plays them by file name. It then checks the handles returned, the channel
 * count and the mix the headless output renders. Frame() stands for one engine frame: Update, then
 * one 50 ms tick of output and timer. Plays of an id are limited within a frame, and finished
 * channels leave at an Update.
 */
#include <gtest/gtest.h>

#include "engine/sound/se_mng.h"
#include "sound_fixture.h"

namespace {

using soundtest::SoundFixture;

class SeMng : public SoundFixture {
protected:
    // The fixture's SetUp must run first: it makes the device that Initialize is given on the last
    // line.
    void SetUp() override {
        SoundFixture::SetUp();
        WriteWave("se/click.wav", Steady(44100 / 5, 2000));  // 200 ms
        // 44100 samples at 44100 Hz: the bell outlasts twenty 50 ms ticks, while the click ends
        // within four.
        WriteWave("se/bell.wav", Steady(44100, 1000));       // 1 s
        se = ref_ptr<GearSeMng>(new GearSeMng());
        se->Initialize(device.Get());
    }
    // The manager holds sounds made by the device, so it is released here, before the fixture lets
    // the device go.
    void ReleaseSounds() override { se.Release(); }
    // One frame: the frame step's Update, then a tick of output and pumping.
    std::vector<int16_t> Frame() {
        se->Update();
        return Run(kTickMs);
    }

    ref_ptr<GearSeMng> se;
};

TEST_F(SeMng, AnIdPlaysOncePerFrame) {
    se->Load(1, "se/click.wav", 4);
    int first = -1, second = -1;
    ASSERT_EQ(se->Play(1, false, &first), S_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(se->Play(1, false, &second), S_OK);
    // The second Play still answers S_OK but leaves its handle at -1 and makes no channel.
    EXPECT_EQ(second, -1) << "the second play in the frame is dropped";
    EXPECT_EQ(se->ChannelCount(), 1u);
    // One copy at 2000 sounds as 2000 in the mix; two copies playing together would sum to 4000.
    EXPECT_EQ(Run(kTickMs)[10], 2000) << "heard once, not twice as loud";
    // Update starts a new frame, so id 1 may play again; handles keep counting, so this one is 1.
    se->Update();
    ASSERT_EQ(se->Play(1, false, &second), S_OK);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(se->IsPlayingId(1));
    int none = 5;
    // An id that was never loaded fails and resets the out handle, even though it held 5 before
    // the call.
    EXPECT_EQ(se->Play(9, false, &none), E_FAIL);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(se->StopId(9), E_FAIL);
    EXPECT_FALSE(se->IsPlayingId(9));
}

TEST_F(SeMng, WhenAllCopiesAreBusyTheOldestIsTakenAndFinishedChannelsLeave) {
    se->Load(2, "se/bell.wav", 2);
    int h[3];
    // Two copies, played a frame apart, so h[0]'s copy is the one that started first.
    se->Play(2, false, &h[0]);
    Frame();
    se->Play(2, false, &h[1]);
    Frame();
    IGPcmBase* oldest = se->SoundOf(h[0]);
    ASSERT_NE(oldest, nullptr);
    se->Play(2, false, &h[2]);
    EXPECT_EQ(se->SoundOf(h[2]), oldest) << "the copy that started first is used again";
    EXPECT_FALSE(se->IsPlaying(h[0])) << "its old channel is gone";
    EXPECT_TRUE(se->IsPlaying(h[1]));
    EXPECT_EQ(se->ChannelCount(), 2u);
    // Two copies of the bell at 1000 each sum to 2000; a third sounding copy would give 3000.
    EXPECT_EQ(Run(kTickMs)[0], 2000) << "two copies sound, no more";

    // Load with no copies makes one.
    se->Load(3, "se/click.wav", 0);
    int a = -1, b = -1;
    se->Play(3, false, &a);
    Frame();
    se->Play(3, false, &b);
    EXPECT_NE(b, -1);
    // With one copy, the second play takes that copy over, so a's channel no longer exists and
    // maps to no sound.
    EXPECT_FALSE(se->IsPlaying(a));
    EXPECT_EQ(se->SoundOf(a), nullptr);

    // A finished play leaves at the next Update.
    se->StopId(2);
    // Six frames are 300 ms, past the 200 ms click, so id 3's last play ends and leaves at an
    // Update; id 2 was stopped above.
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_FALSE(se->IsPlayingId(3));
    EXPECT_EQ(se->ChannelCount(), 0u);
}

TEST_F(SeMng, LoopsAreStreamedAndStayUntilStoppedByHandle) {
    se->Load(4, "se/click.wav", 1);
    int loop = -1;
    ASSERT_EQ(se->Play(4, true, &loop), S_OK);
    // Twenty 50 ms frames are 1 s, five passes of the 200 ms click, so the loop has wrapped
    // several times and still plays.
    for (int i = 0; i < 20; ++i) Frame();  // five times round the sound
    EXPECT_TRUE(se->IsPlaying(loop));
    EXPECT_EQ(Run(kTickMs)[0], 2000);
    se->StopId(4);
    Frame();
    EXPECT_TRUE(se->IsPlaying(loop)) << "a streamed play is not one of the id's copies";
    // Only stopping by handle ends a streamed loop, and it removes the channel and the output's
    // sound at once, with no Update needed.
    se->Stop(loop);
    EXPECT_FALSE(se->IsPlaying(loop));
    EXPECT_EQ(se->ChannelCount(), 0u);
    EXPECT_EQ(Output().PlayingCount(), 0u) << "cut at once";

    int byName = -1;
    ASSERT_EQ(se->PlayFile("se/click.wav", false, &byName), S_OK);
    // The loop is capped at eight frames, 400 ms, twice the click's length, and leaves early once
    // the play ends.
    for (int i = 0; i < 8 && se->IsPlaying(byName); ++i) Frame();
    EXPECT_FALSE(se->IsPlaying(byName)) << "a streamed play once ends after its data";
    // The ended play's channel is only removed at the Update of this further frame.
    Frame();
    EXPECT_EQ(se->ChannelCount(), 0u);
    // A file that does not exist fails with no channel made and the handle set to -1.
    EXPECT_EQ(se->PlayFile("se/missing.wav", false, &byName), E_FAIL);
    EXPECT_EQ(byName, -1);
    EXPECT_EQ(se->ChannelCount(), 0u);
}

// What a click asks for may reach the server on a shorter hold than the music: a sound played
// once, from memory or streamed, is prompt; one that loops plays on as the music does.
TEST_F(SeMng, ASoundPlayedOnceIsPromptAndALoopIsNot) {
    using Lanes = plat::PcmMixer::Lanes;
    // what labels the failure, fromFile picks PlayFile over Play by id, and prompt is the lane the
    // sound is expected in.
    struct Case {
        const char* what;
        bool fromFile, loop, prompt;
    } cases[] = {
        {"a copy from memory", false, false, true},
        {"streamed once", true, false, true},
        {"a loop", false, true, false},
        {"a loop by name", true, true, false},
    };
    se->Load(1, "se/click.wav", 1);
    for (const Case& c : cases) {
        int handle = -1;
        ASSERT_EQ(c.fromFile ? se->PlayFile("se/click.wav", c.loop, &handle) : se->Play(1, c.loop, &handle), S_OK)
            << c.what;
        // A play in the prompt lane renders 2000 there and 0 in the steady lane; a loop does the
        // reverse.
        EXPECT_EQ(Output().RenderFrames(1, Lanes::kPrompt)[0], c.prompt ? 2000 : 0) << c.what;
        EXPECT_EQ(Output().RenderFrames(1, Lanes::kSteady)[0], c.prompt ? 0 : 2000) << c.what;
        // Stopping and running a frame leaves no channel and lifts id 1's once-per-frame limit
        // before the next case.
        se->Stop(handle);
        Frame();
    }
}

TEST_F(SeMng, ChannelAndMasterVolumes) {
    se->Load(5, "se/bell.wav", 2);
    // Channels take this volume when made: -600 brings the bell's 1000 down to about 500, within
    // 10.
    se->SetPlayVolume(-600);
    int h = -1;
    se->Play(5, false, &h);
    EXPECT_NEAR(Run(kTickMs)[0], 1000 / 2, 10) << "channels start at the play volume";
    se->SetChannelVolume(h, 0);
    EXPECT_EQ(se->GetChannelVolume(h), 0);
    se->SetMasterVolume(-600);
    // The channel's own 0 plus the master's -600 reads as -600, and the mix again is about 500.
    EXPECT_EQ(se->GetChannelVolume(h), -600) << "what the sound was given, master included";
    EXPECT_NEAR(Run(kTickMs)[0], 500, 10);
    se->SetMasterVolume(-10000);
    EXPECT_EQ(Run(kTickMs)[0], 0) << "silent at once";
    se->SetChannelVolume(h, 0);
    // While the master is at -10000, any channel reads -10000, whatever its own volume.
    EXPECT_EQ(se->GetChannelVolume(h), -10000);
    // A handle with no channel reads 0 rather than failing.
    EXPECT_EQ(se->GetChannelVolume(999), 0);
    EXPECT_EQ(se->SetChannelPan(h, 300), S_OK);
    // The pan is stored on the sound and read back unchanged, even though it does not change the
    // mix.
    EXPECT_EQ(se->SoundOf(h)->GetPan(), 300) << "kept, though the buffer has no pan control";
}

TEST_F(SeMng, NothingIsHeardWhileDisabled) {
    se->Load(6, "se/bell.wav", 1);
    se->SetEnable(false);
    int h = -1;
    ASSERT_EQ(se->Play(6, false, &h), S_OK);
    // Disabled, Play still succeeds and makes a channel, but that channel does not count as
    // playing.
    EXPECT_NE(h, -1) << "the channel is made";
    EXPECT_FALSE(se->IsPlaying(h));
    int loop = -1;
    ASSERT_EQ(se->Play(6, true, &loop), S_OK);
    const std::vector<int16_t> heard = Frame();
    // Nothing reaches the mix while disabled, neither the play-once nor the loop.
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t v) { return v == 0; }));
    se->Update();
    EXPECT_FALSE(se->IsPlaying(h));
    EXPECT_EQ(se->ChannelCount(), 1u) << "the silent play-once left; the loop stays until stopped";
    // StopAll removes the loop's channel too, leaving none.
    se->StopAll();
    EXPECT_EQ(se->ChannelCount(), 0u);
}

TEST_F(SeMng, TerminateStartsHandlesOverAndOldCopiesNeverReachNewChannels) {
    se->Load(7, "se/bell.wav", 1);
    se->Load(8, "se/click.wav", 1);
    int h = -1;
    se->Play(7, false, &h);
    // The first handle after Initialize is 0.
    EXPECT_EQ(h, 0);
    se->Terminate();
    // Terminate then Initialize resets the handle counter, while the id's copies keep the handle
    // they were last given.
    se->Initialize(device.Get());
    int stream = -1;
    ASSERT_EQ(se->Play(8, true, &stream), S_OK);
    EXPECT_EQ(stream, 0) << "handles count from 0 again";
    // Id 7's copy still names handle 0 from before: stopping the id leaves the stream be.
    se->StopId(7);
    // The stream also has handle 0, but StopId(7) acts only on its own copy, so the stream plays
    // on and remains the sole channel.
    EXPECT_TRUE(se->IsPlaying(stream));
    EXPECT_EQ(se->ChannelCount(), 1u);
}

}  // namespace
