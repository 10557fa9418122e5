#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/pcm_stream.h"
#include "sound_fixture.h"

namespace {

using soundtest::SoundFixture;

class SoundStream : public SoundFixture {
protected:
    void ReleaseSounds() override { stream.Release(); }

    // A stream over a 16-bit file at the output's rate, mono or stereo.
    GearPcmStream* Open(const std::vector<int16_t>& samples, long loopAt = -1, uint16_t channels = 1) {
        file = wavetest::PcmWave(channels, 44100, 16, wavetest::Bytes16(samples), loopAt);
        ref_ptr<IGStream> source(new GearMemStream(file.data(), static_cast<uint32_t>(file.size())));
        device->CreatePcmStream(reinterpret_cast<IGPcmStream**>(stream.Receive()));
        auto* made = dynamic_cast<GearPcmStream*>(stream.Get());
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(stream->Open(source.Get(), nullptr), S_OK);
        return made;
    }
    int Volume(GearPcmStream* s) { return s->Buffer() ? s->Buffer()->Volume() : 1; }

    std::vector<uint8_t> file;
    ref_ptr<IGPcmStream> stream;
};

TEST_F(SoundStream, FadeInRisesFromMinus4000ToFullOverItsTime) {
    GearPcmStream* s = Open(Steady(44100 * 3, 10000));
    s->SetFadeIn(1000);
    ASSERT_EQ(s->Play(true), S_OK);
    EXPECT_TRUE(s->IsPlaying());
    ASSERT_NE(s->Buffer(), nullptr);
    EXPECT_EQ(Volume(s), -4000) << "a fade starts at 60% of the range, not from silence";
    EXPECT_NEAR(Run(kTickMs)[100], 100, 2) << "-40 dB of 10000";
    std::vector<int> volumes;
    for (int i = 0; i < 20; ++i) {
        Run(kTickMs);
        volumes.push_back(Volume(s));
    }
    // 50 ms into the fade after the first tick, then 100 ms, ...
    EXPECT_EQ(volumes[0], -4000 + 4000 * 100 / 1000);
    EXPECT_EQ(volumes[8], -4000 + 4000 * 500 / 1000);
    EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end()));
    EXPECT_EQ(volumes.back(), 0);
    EXPECT_EQ(Run(kTickMs)[0], 10000);

    // The device master joins at the next step; the own volume is kept as given.
    device->SetMasterVolume(-600);
    s->SetVolume(-600);
    Tick();
    EXPECT_EQ(Volume(s), GearCombineVolume(-600, -600));
    EXPECT_EQ(s->GetVolume(), -600);
}

TEST_F(SoundStream, StartsPlayingAtOnceAndTheTimerPumpsItFromItsNextStep) {
    // A click's sound is heard with the output's next block, not a timer period later.
    std::vector<int16_t> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 3000 + 1);
    GearPcmStream* s = Open(samples);
    ASSERT_EQ(s->Play(false), S_OK);
    const std::vector<int16_t> first = Output().RenderFrames(1536);
    for (size_t i = 0; i < 1536; ++i) ASSERT_EQ(first[2 * i], samples[i]) << "frame " << i;
    // The pump job joins the device's tree at the timer's next step and refills from there.
    EXPECT_EQ(PumpJobs(), 0u);
    Tick();
    EXPECT_EQ(PumpJobs(), 1u);
    const std::vector<int16_t> rest = Run(1200);
    EXPECT_TRUE(std::equal(samples.begin() + 1536, samples.end(), rest.begin()));
    EXPECT_FALSE(s->IsPlaying());

    // Begun with a fade: its first block is at the fade's start, not silent.
    GearPcmStream* faded = Open(Steady(44100, 10000));
    faded->SetFadeIn(1000);
    faded->Play(true);
    EXPECT_NEAR(Output().RenderFrames(64)[0], 100, 2) << "-40 dB of 10000";
}

TEST_F(SoundStream, StopFadesOutOverItsTimeThenCuts) {
    GearPcmStream* s = Open(Steady(44100 * 6, 10000));
    s->Play(true);
    Run(200);
    EXPECT_EQ(Volume(s), 0) << "no fade-in time: full at once";
    s->SetFadeOut(500);
    s->Stop();
    Tick();  // the step that sees the request starts the fade
    std::vector<int> volumes;
    while (s->IsPlaying() && volumes.size() < 40) {
        Run(kTickMs);
        volumes.push_back(Volume(s));
    }
    ASSERT_EQ(volumes.size(), 11u) << "ends on the first step past 500 ms";
    EXPECT_EQ(volumes[0], -400);
    EXPECT_EQ(volumes[4], -2000);
    EXPECT_EQ(volumes[9], -4000) << "the fade stops short of silence";
    EXPECT_EQ(volumes[10], 1) << "then the sound is cut: no buffer";
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(Output().PlayingCount(), 0u);
    EXPECT_EQ(Run(kTickMs)[0], 0);
    EXPECT_EQ(PumpJobs(), 0u);
}

TEST_F(SoundStream, PlayOnceEndsAfterItsDataAndItsJobLeaves) {
    // Half a second: 44,100 bytes, all written when the buffer is primed.
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 2000 + 1);
    GearPcmStream* s = Open(samples);
    s->Play(false);
    Tick();
    EXPECT_EQ(s->BytesWritten(), 44100);
    EXPECT_EQ(PumpJobs(), 1u);
    std::vector<int16_t> heard;
    int ticks = 0;
    while (s->IsPlaying() && ticks < 100) {
        std::vector<int16_t> part = Run(kTickMs);
        heard.insert(heard.end(), part.begin(), part.end());
        ++ticks;
        if (s->IsPlaying()) {
            EXPECT_LE(s->BytesPlayed(), s->BytesWritten());
        }
    }
    ASSERT_FALSE(s->IsPlaying());
    ASSERT_GE(heard.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), heard.begin()));
    EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(samples.size()), heard.end(),
                            [](int16_t v) { return v == 0; }))
        << "after the data: silence, nothing stale";
    // The end is seen at the first refill past the data (every 10,240 bytes or more).
    EXPECT_GT(s->BytesPlayed(), 44100);
    EXPECT_LT(s->BytesPlayed(), 44100 + 3 * 4410 + 1);
    EXPECT_EQ(Output().PlayingCount(), 0u);
    // The job let go of its tree in the step that saw the end: the next frame finds none.
    Tick();
    EXPECT_EQ(PumpJobs(), 0u);
    EXPECT_EQ(s->Job()->Stream(), nullptr);
}

TEST_F(SoundStream, LoopsReturnToTheirPointWithTheCountExactOverManyLoops) {
    // 30,000 frames with a "loop" cue at 10,000: the first pass, then [10000, 30000) again and again.
    std::vector<int16_t> samples(30000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(static_cast<int>(i) - 15000);
    const struct {
        int loopPosition;
        size_t loopsTo;
    } cases[] = {{-1, 10000}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopPosition);
        GearPcmStream* s = Open(samples, 10000);
        ASSERT_EQ(s->PlayLoop(true, c.loopPosition), S_OK);
        Tick();
        // 12 seconds: several times round the 4-second buffer, many loops of the data.
        const std::vector<int16_t> heard = Run(12000);
        size_t wrong = 0;
        for (size_t k = 0; k < heard.size(); ++k) {
            const size_t at = k < 30000 ? k : c.loopsTo + (k - 30000) % (30000 - c.loopsTo);
            if (heard[k] != samples[at]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        // The pump takes in what played every third tick (13,230 bytes): then its count is exact.
        const int64_t rendered = static_cast<int64_t>(heard.size()) * 2;
        EXPECT_EQ(s->BytesPlayed(), rendered - rendered % (3 * 4410));
        EXPECT_TRUE(s->IsPlaying());
        stream->StopNow();
        EXPECT_FALSE(s->IsPlaying());
        Tick();
        EXPECT_EQ(PumpJobs(), 0u);
    }
}

TEST_F(SoundStream, LevelMeterReadsTheWindowsAtThePlayCursor) {
    // Stereo: the left a ramp of 10 per frame, the right steady at -500.
    std::vector<int16_t> samples;
    for (int f = 0; f < 3000; ++f) {
        samples.push_back(static_cast<int16_t>(f * 10));
        samples.push_back(-500);
    }
    GearPcmStream* s = Open(samples, -1, 2);
    s->Play(false);
    PcmLevelInfo level;
    level.flags = PCM_LEVEL_CHANNELS | PCM_LEVEL_VALUES | PCM_LEVEL_MEANS | PCM_LEVEL_PEAKS | PCM_LEVEL_TIME;
    ASSERT_EQ(s->GetLevel(&level), 0);
    EXPECT_EQ(level.channels, 2);
    EXPECT_EQ(level.values[0], 0);
    EXPECT_EQ(level.values[1], -500);
    EXPECT_EQ(level.means[0][0], 45);
    EXPECT_EQ(level.means[1][0], 245);
    EXPECT_EQ(level.means[2][0], 495) << "100 frames of 4 bytes: 400 bytes at the cursor";
    EXPECT_EQ(level.peaks[0][0], 90);
    EXPECT_EQ(level.peaks[2][0], 990);
    EXPECT_EQ(level.means[2][1], 500);
    EXPECT_EQ(level.peaks[1][1], 500);
    EXPECT_EQ(level.playTimeMs, 0);

    Output().RenderFrames(1000);
    clock.clock().Advance(20);
    PcmLevelInfo later;
    later.flags = PCM_LEVEL_VALUES | PCM_LEVEL_TIME;
    s->GetLevel(&later);
    EXPECT_EQ(later.values[0], 10000);
    EXPECT_EQ(later.channels, 0) << "only what was asked for";
    EXPECT_EQ(later.playTimeMs, 20) << "nothing taken in yet: the time since the last refill";
    EXPECT_EQ(s->GetLevel(nullptr), 1);
}

TEST_F(SoundStream, FailuresLeaveNothingPlayingOrPumping) {
    IGPcmStream* raw = nullptr;
    device->CreatePcmStream(&raw);
    ref_ptr<IGPcmStream> closed(raw);
    raw->Release();
    EXPECT_EQ(closed->PlayLoop(true, -1), E_FAIL);
    EXPECT_FALSE(closed->IsPlaying()) << "a stream that is not open does not claim to play";
    EXPECT_EQ(closed->OpenFile("missing.wav", nullptr), E_FAIL);
    std::vector<uint8_t> junk(64, 0x41);
    ref_ptr<IGStream> source(new GearMemStream(junk.data(), static_cast<uint32_t>(junk.size())));
    EXPECT_EQ(closed->Open(source.Get(), nullptr), E_FAIL);
    EXPECT_EQ(closed->Play(false), E_FAIL);
    EXPECT_EQ(closed->GetLengthMs(), 0);
    PcmLevelInfo level;
    EXPECT_EQ(closed->GetLevel(&level), 1);

    // A playing stream let go of: it stops first, so its job is left with nothing to pump.
    GearPcmStream* s = Open(Steady(44100 * 2, 3000));
    EXPECT_EQ(s->GetLengthMs(), 2000);
    s->Play(true);
    Run(200);
    EXPECT_EQ(Output().PlayingCount(), 1u);
    stream.Release();
    EXPECT_EQ(Output().PlayingCount(), 0u);
    Run(200);
    EXPECT_EQ(PumpJobs(), 0u);

    // Terminating the device ends every stream and drops their jobs.
    Open(Steady(44100 * 2, 3000))->Play(true);
    Run(100);
    device->Terminate();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->PlayLoop(true, -1), E_FAIL) << "no device tree to pump it";
    EXPECT_FALSE(stream->IsPlaying());
}

TEST_F(SoundStream, WithoutOutputStreamsAreSilent) {
    device->Terminate();
    IGPcmStream* raw = nullptr;
    ASSERT_EQ(device->CreatePcmStream(&raw), S_OK);
    ref_ptr<IGPcmStream> silent(raw);
    raw->Release();
    ASSERT_NE(dynamic_cast<GearNullPcmStream*>(silent.Get()), nullptr);
    EXPECT_EQ(silent->Play(true), S_OK);
    EXPECT_FALSE(silent->IsPlaying());
}

}  // namespace
