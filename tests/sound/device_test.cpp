/*
 * Tests drive a PCM device and its memory sounds through a headless platform whose output is
 * rendered on demand, and then test the mixer behind that output directly. The fixture makes the
 * headless platform current before the interface manager and a main window are made, and puts the
 * previous platform back last, so each test gets its own platform object. Start creates the device
 * on that window, and Sound wraps a generated 16-bit mono wave in a memory stream and opens it
 * through the device. Rendered frames come back as interleaved stereo, so checks read even indices
 * or go through Left. The mixer tests recompute the expected output frame by frame with the same
 * fixed-point resampling, gain, rounding and clipping arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/frame/window.h"
#include "engine/job/job.h"
#include "engine/registry/interface_mng.h"
#include "engine/sound/pcm_device.h"
#include "engine/sound/pcm_mem.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/headless/headless_platform.h"
#include "platform/pcm_mixer.h"
#include "wave_writer.h"

namespace {

using namespace wavetest;

TEST(SoundVolume, CombinationTable) {
    EXPECT_EQ(GearCombineVolume(0, 0), 0);
    EXPECT_EQ(GearCombineVolume(-5000, -5000), -7500);
    // -10000 combined with every other volume listed, including 0, stays -10000.
    for (int x : {-10000, -5000, -1, 0}) EXPECT_EQ(GearCombineVolume(-10000, x), -10000);
    EXPECT_EQ(GearCombineVolume(-1, -1), -2) << "truncated toward zero";
}

class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless platform must be current before the interface manager and window exist; the
        // returned platform is kept so TearDown can restore it.
        previous = plat::SetCurrentPlatform(&platform);
        GearCreateInterfaceMng();
        window = ref_ptr<IGWindow>(new GearWindow());
        window->Create("sound", GEAR_WS_MAIN, 0, 0, 800, 600, "test");
    }
    void TearDown() override {
        // The device goes first, then the window, then the manager, and the previous platform
        // comes back only after all of them.
        device.Release();
        window.Release();
        GearReleaseInterfaceMng();
        plat::SetCurrentPlatform(previous);
    }
    // Each test calls this itself, so a test can change the platform first, for instance turn
    // sound off, and see Initialize fail.
    HRESULT Start() {
        device = ref_ptr<GearPcmDevice>(new GearPcmDevice());
        return device->Initialize(window.Get());
    }
    plat::HeadlessPcmOutput& Output() { return *platform.pcmOutput; }
    // A memory sound of a 16-bit mono file at the output's rate.
    ref_ptr<IGPcmMem> Sound(const std::vector<int16_t>& samples, long loopAt = -1) {
        // The memory stream gets a pointer into this storage, so each file stays in files until
        // the fixture ends; moving inner vectors when the outer one grows keeps their data where
        // it is.
        files.push_back(PcmWave(1, 44100, 16, Bytes16(samples), loopAt));
        ref_ptr<IGStream> stream(new GearMemStream(files.back().data(), static_cast<uint32_t>(files.back().size())));
        IGPcmMem* raw = nullptr;
        device->CreatePcmMem(&raw);
        // The ref_ptr holds the sound, which is still used after the reference CreatePcmMem handed
        // out is released on the next line; the same pattern recurs below.
        ref_ptr<IGPcmMem> sound(raw);
        raw->Release();
        EXPECT_EQ(sound->Open(stream.Get(), nullptr), S_OK);
        return sound;
    }
    // Keeps every second sample starting at index 0, the left channel of interleaved stereo.
    static std::vector<int16_t> Left(const std::vector<int16_t>& stereo) {
        std::vector<int16_t> l;
        for (size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
        return l;
    }

    // Declared first, so it is destroyed after the platform and every other member.
    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    ref_ptr<IGWindow> window;
    ref_ptr<GearPcmDevice> device;
    std::vector<std::vector<uint8_t>> files;
};

std::vector<int16_t> Steady(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

TEST_F(SoundDevice, MemorySoundPlaysOnceThenStopsAndLoopsWhenAsked) {
    ASSERT_EQ(Start(), S_OK);
    // Initialize opens exactly one output format, 16-bit at 44100.
    ASSERT_EQ(Output().formats.size(), 1u);
    EXPECT_EQ(Output().formats[0].bits, 16);
    EXPECT_EQ(Output().formats[0].rate, 44100);
    std::vector<int16_t> samples(100);
    // A ramp 0, 100, ..., 9900, so each position is recognisable in the output.
    for (int i = 0; i < 100; ++i) samples[static_cast<size_t>(i)] = static_cast<int16_t>(i * 100);
    ref_ptr<IGPcmMem> sound = Sound(samples, 60);
    // 100 mono 16-bit samples make 200 data bytes.
    EXPECT_EQ(sound->GetDataSize(), 200);

    EXPECT_EQ(sound->Play(false), S_OK);
    EXPECT_TRUE(sound->IsPlaying());
    // 150 frames cover the 100 samples plus 50 frames after the end.
    std::vector<int16_t> once = Left(Output().RenderFrames(150));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), once.begin()));
    // Frame 120 lies past the data, so a play-once sound gives silence there.
    EXPECT_EQ(once[120], 0);
    EXPECT_FALSE(sound->IsPlaying()) << "play-once clears the playing state at the end";

    // A loop repeats the whole data: memory sounds take no notice of the loop cue.
    sound->Play(true);
    // Offsets 100 to 199 hold the second pass from sample 0 and offset 200 starts the third.
    std::vector<int16_t> looped = Left(Output().RenderFrames(250));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), looped.begin() + 100));
    EXPECT_EQ(looped[200], samples[0]);
    EXPECT_TRUE(sound->IsPlaying());
    // Playing again starts from the beginning.
    sound->Play(false);
    // Index 1 of the new render equals samples[1], so the position went back to 0 instead of
    // continuing the loop.
    EXPECT_EQ(Left(Output().RenderFrames(3))[1], samples[1]);
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SoundDevice, VolumeAndMasterVolumeScaleTheMix) {
    ASSERT_EQ(Start(), S_OK);
    ref_ptr<IGPcmMem> sound = Sound(Steady(4000, 10000));
    sound->SetVolume(-600);
    sound->Play(true);
    // Index 0 is the left channel of the first frame; -600 on a steady 10000 should give about
    // 5000.
    const int16_t half = Output().RenderFrames(10)[0];
    EXPECT_NEAR(half, 5000, 50) << "-6 dB halves the amplitude";
    sound->SetVolume(0);
    // Master -600 with the sound's own volume 0 gives the same 5000 as own -600 under master 0.
    device->SetMasterVolume(-600);
    EXPECT_NEAR(Output().RenderFrames(10)[0], 5000, 50) << "the master reaches a live sound at once";
    EXPECT_EQ(sound->GetVolume(), 0) << "its own volume stays";
    device->SetMasterVolume(-10000);
    EXPECT_EQ(Output().RenderFrames(10)[0], 0);
    // New sounds start silent under a silent master.
    ref_ptr<IGPcmMem> later = Sound(Steady(100, 8000));
    later->Play(false);
    EXPECT_EQ(Output().RenderFrames(10)[0], 0);
    device->SetMasterVolume(0);
    // Both voices at full gain: 10000 + 8000 = 18000.
    EXPECT_EQ(Output().RenderFrames(10)[0], 18000);
    EXPECT_EQ(sound->SetFrequency(22050), E_FAIL) << "memory sounds have no frequency control";
    EXPECT_EQ(sound->GetFrequency(), 44100);
    EXPECT_EQ(sound->SetPan(-300), E_FAIL) << "nor pan control";
    EXPECT_EQ(sound->GetPan(), -300);
}

TEST_F(SoundDevice, DuplicatePlaysIndependentlyAndIsLive) {
    ASSERT_EQ(Start(), S_OK);
    ref_ptr<IGPcmMem> sound = Sound(Steady(1000, 4000));
    // The fixture's one sound made through the device makes the live count 1.
    EXPECT_EQ(device->LiveCount(), 1u);
    IGPcmMem* raw = nullptr;
    ASSERT_EQ(sound->Duplicate(&raw), S_OK);
    ref_ptr<IGPcmMem> copy(raw);
    raw->Release();
    EXPECT_EQ(device->LiveCount(), 2u) << "the copy joins the live set";
    EXPECT_EQ(copy->GetDataSize(), sound->GetDataSize());
    sound->Play(true);
    copy->Play(true);
    // Two voices of a steady 4000 sum to 8000.
    EXPECT_EQ(Output().RenderFrames(4)[0], 8000);
    sound->Stop();
    EXPECT_TRUE(copy->IsPlaying());
    // Only the copy still plays: 4000.
    EXPECT_EQ(Output().RenderFrames(4)[0], 4000);
    device->SetMasterVolume(-10000);
    EXPECT_EQ(Output().RenderFrames(4)[0], 0) << "the master reaches the copy";
    // Dropping the last reference destroys the copy.
    copy.Release();
    EXPECT_EQ(device->LiveCount(), 1u) << "a destroyed sound leaves the live set";

    ref_ptr<IGPcmMem> closed = Sound(Steady(10, 1));
    closed->Close();
    // A non-null value here shows that the failed Duplicate writes nullptr rather than leaving the
    // pointer untouched.
    raw = reinterpret_cast<IGPcmMem*>(1);
    EXPECT_EQ(closed->Duplicate(&raw), E_FAIL);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(closed->Play(false), E_FAIL);
}

TEST_F(SoundDevice, TerminateStopsEverySoundAndLaterSoundsAreSilent) {
    ASSERT_EQ(Start(), S_OK);
    ref_ptr<IGPcmMem> sound = Sound(Steady(1000, 4000));
    sound->Play(true);
    // The started device has registered one timer.
    EXPECT_EQ(platform.TimerCount(), 1u);
    // Terminate stops live sounds and removes the timer; afterwards CreatePcmMem hands out a null
    // sound.
    device->Terminate();
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(platform.TimerCount(), 0u);
    IGPcmMem* raw = nullptr;
    device->CreatePcmMem(&raw);
    ASSERT_NE(dynamic_cast<GearNullPcmMem*>(raw), nullptr);
    raw->Release();
}

TEST_F(SoundDevice, WithoutOutputTheDeviceMakesSilentSounds) {
    // Set before Start, so Initialize finds no sound output.
    platform.soundAvailable = false;
    EXPECT_EQ(Start(), E_FAIL);
    // Without output the device sets no timer but still answers CreatePcmMem.
    EXPECT_FALSE(device->HasOutput());
    EXPECT_EQ(platform.TimerCount(), 0u);
    IGPcmMem* raw = nullptr;
    ASSERT_EQ(device->CreatePcmMem(&raw), S_OK);
    ref_ptr<IGPcmMem> sound(raw);
    raw->Release();
    // The null sound accepts any file name and Play, yet never plays and reports volume -10000.
    EXPECT_EQ(sound->OpenFile("missing.wav", nullptr), S_OK);
    EXPECT_EQ(sound->Play(true), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->GetVolume(), -10000);
    IGPcmMem* copy = nullptr;
    ASSERT_EQ(sound->Duplicate(&copy), S_OK);
    ASSERT_NE(dynamic_cast<GearNullPcmMem*>(copy), nullptr);
    copy->Release();
    // Null sounds, including the duplicate, never join the live set.
    EXPECT_EQ(device->LiveCount(), 0u);
}

TEST_F(SoundDevice, RefusedFilesLeaveTheSoundClosed) {
    ASSERT_EQ(Start(), S_OK);
    IGPcmMem* raw = nullptr;
    device->CreatePcmMem(&raw);
    ref_ptr<IGPcmMem> sound(raw);
    raw->Release();
    // 64 bytes of one repeated value, not a wave, so Open refuses it.
    std::vector<uint8_t> junk(64, 0x41);
    ref_ptr<IGStream> stream(new GearMemStream(junk.data(), static_cast<uint32_t>(junk.size())));
    EXPECT_EQ(sound->Open(stream.Get(), nullptr), E_FAIL);
    // A path that climbs out with .. is refused too.
    EXPECT_EQ(sound->OpenFile("../outside.wav", nullptr), E_FAIL);
    // Both refusals leave the sound closed: Play fails and it holds no data.
    EXPECT_EQ(sound->Play(false), E_FAIL);
    EXPECT_EQ(sound->GetDataSize(), 0);
}

// A job that counts its steps.
class CountingJob : public GearJob {
public:
    void Step() override { ++steps; }
    int steps = 0;
};

TEST_F(SoundDevice, TheTimerStepsTheDevicesJobsInAnyMessageLoop) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_NE(device->GetRootJob(), nullptr);
    ref_ptr<CountingJob> job(new CountingJob());
    device->GetRootJob()->AddChild(job.Get(), 0);
    // The step count is read after Flush, so anything Flush runs is left out.
    device->GetRootJob()->Flush();
    const int before = job->steps;
    // Any wait of the program pumps messages; the timer comes every 50 ms of it.
    const int tended = Output().tends;
    // 200 ms of waiting at one timer per 50 ms gives 4 steps.
    plat::WaitUntil(clock.clock().NowMs() + 200);
    EXPECT_EQ(job->steps - before, 4);
    EXPECT_EQ(Output().tends - tended, 4) << "the output is tended on the program's thread with each step";
    device->Terminate();
    EXPECT_EQ(platform.TimerCount(), 0u) << "no timer after Terminate";
}

TEST(PcmMixer, ResamplesMixesAndClips) {
    plat::HeadlessPcmOutput out;
    // 8-bit stereo at half the output rate: each frame lasts two output frames.
    plat::PcmBufferDesc desc;
    // 22050 is half of 44100, so buffer frame n lands on output frame 2n.
    desc.format = plat::PcmFormat{8, 2, 22050};
    desc.bytes = 8;
    auto slow = out.CreateBuffer(desc);
    ASSERT_NE(slow, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(slow->Lock(0, 8, &p1, &n1, &p2, &n2));
    // Unsigned 8-bit with 128 as zero, as the checks below show: frame 0 is silent, and 192 and 64
    // in frame 1 give +(64 << 8) and -(64 << 8).
    const uint8_t frames[8] = {128, 128, 192, 64, 128, 128, 255, 0};
    std::memcpy(p1, frames, 8);
    ASSERT_TRUE(slow->Unlock(p1, n1, p2, n2));
    slow->Play(false);
    // s[0], s[2] and s[4] are the left samples of output frames 0, 1 and 2.
    std::vector<int16_t> s = out.RenderFrames(10);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[4], 64 << 8) << "second frame, left";
    EXPECT_EQ(s[5], -(64 << 8));
    // Output frame 1 sits halfway between buffer frames 0 and 1: (0 + 16384) / 2 = 8192.
    EXPECT_EQ(s[2], (s[0] + s[4]) / 2) << "between two frames: interpolated";
    // Four buffer frames last eight output frames, so after ten the play-once buffer has stopped.
    EXPECT_FALSE(slow->IsPlaying());

    // Two loud buffers clip instead of wrapping.
    desc.format = plat::PcmFormat{16, 1, 44100};
    desc.bytes = 4;
    auto a = out.CreateBuffer(desc), b = out.CreateBuffer(desc);
    for (auto* buffer : {a.get(), b.get()}) {
        // Offset 2 with length 4 runs past the end of a 4-byte buffer: the first piece covers
        // bytes 2 and 3, the second wraps to bytes 0 and 1.
        ASSERT_TRUE(buffer->Lock(2, 4, &p1, &n1, &p2, &n2)) << "a region that wraps comes in two pieces";
        EXPECT_EQ(n1, 2u);
        EXPECT_EQ(n2, 2u);
        const int16_t loud = 30000;
        std::memcpy(p1, &loud, 2);
        std::memcpy(p2, &loud, 2);
        ASSERT_TRUE(buffer->Unlock(p1, n1, p2, n2));
        buffer->Play(true);
    }
    // 30000 + 30000 = 60000 saturates at 32767 instead of wrapping negative.
    EXPECT_EQ(out.RenderFrames(1)[0], 32767);
    EXPECT_EQ(out.PlayingCount(), 2u);
    EXPECT_FALSE(a->Lock(0, 5, &p1, &n1, &p2, &n2)) << "larger than the buffer";
    desc.format.channels = 9;
    // Nine channels is refused at creation.
    EXPECT_EQ(out.CreateBuffer(desc), nullptr);
}

// A backend that hands prompt sounds to the server apart renders each lane on its own; a lane
// rendered moves only its own buffers on.
TEST(PcmMixer, PromptBuffersRenderInALaneOfTheirOwn) {
    plat::HeadlessPcmOutput out;
    plat::PcmBufferDesc desc;
    desc.format = plat::PcmFormat{16, 1, 44100};
    desc.bytes = 8;
    auto steady = out.CreateBuffer(desc);
    desc.prompt = true;
    auto prompt = out.CreateBuffer(desc);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    for (auto [buffer, base] : {std::pair{steady.get(), 100}, std::pair{prompt.get(), 1000}}) {
        ASSERT_TRUE(buffer->Lock(0, 8, &p1, &n1, &p2, &n2));
        const int16_t samples[4] = {static_cast<int16_t>(base), static_cast<int16_t>(base + 1),
                                    static_cast<int16_t>(base + 2), static_cast<int16_t>(base + 3)};
        std::memcpy(p1, samples, 8);
        ASSERT_TRUE(buffer->Unlock(p1, n1, p2, n2));
        buffer->Play(true);
    }
    using Lanes = plat::PcmMixer::Lanes;
    // Rendering only the prompt lane advances only the prompt buffer: 1000, then 1001.
    EXPECT_EQ(out.RenderFrames(1, Lanes::kPrompt)[0], 1000);
    EXPECT_EQ(out.RenderFrames(1, Lanes::kPrompt)[0], 1001);
    EXPECT_EQ(out.RenderFrames(1, Lanes::kSteady)[0], 100) << "the steady buffer has not moved";
    // All lanes: steady at its second frame, 101, plus prompt at its third, 1002.
    EXPECT_EQ(out.RenderFrames(1, Lanes::kAll)[0], 101 + 1002);
}

// 16-bit mono and stereo, resampled and at the output rate, looping, against the mixing
// formula worked out here frame by frame.
TEST(PcmMixer, SixteenBitVoicesFollowTheFormula) {
    struct Case {
        int channels;
        int rate;
        int volume;
    } cases[] = {{1, 22050, -300}, {2, 44100, 0}, {1, 32000, -600}, {2, 11025, -100}};
    for (const Case& c : cases) {
        plat::HeadlessPcmOutput out;
        plat::PcmBufferDesc desc;
        desc.controls = plat::kPcmCtrlVolume | plat::kPcmCtrlFrequency;
        desc.format = plat::PcmFormat{16, c.channels, c.rate};
        constexpr uint32_t kFrames = 37;
        // 37 frames of 2 bytes per channel.
        desc.bytes = kFrames * 2 * uint32_t(c.channels);
        auto buffer = out.CreateBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        std::vector<int16_t> samples(kFrames * size_t(c.channels));
        // Values from -30000 to 30000 that change from sample to sample, so resampling mistakes
        // show.
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = int16_t((int(k) * 7919) % 60001 - 30000);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_TRUE(buffer->Lock(0, desc.bytes, &p1, &n1, &p2, &n2));
        std::memcpy(p1, samples.data(), desc.bytes);
        ASSERT_TRUE(buffer->Unlock(p1, n1, p2, n2));
        buffer->SetVolume(c.volume);
        buffer->Play(true);
        const std::vector<int16_t> got = out.RenderFrames(300);

        // The gain is scaled by 65536, as the rounding shift by 16 below shows; adding 32768 first
        // rounds to nearest.
        const int64_t gain = plat::PcmMixer::GainOf(c.volume);
        // Buffer frames per output frame in 32.32 fixed point; 22050 gives 2^31, half a frame per
        // output frame.
        const uint64_t step = (uint64_t(uint32_t(c.rate)) << 32) / plat::PcmMixer::kOutputRate;
        uint64_t position = 0;  // 32.32 frames
        for (size_t i = 0; i < 300; ++i, position += step) {
            // The buffer loops, so both the frame and its neighbour wrap modulo 37; the last frame
            // interpolates toward frame 0.
            const uint32_t frame = uint32_t(position >> 32) % kFrames, next = (frame + 1) % kFrames;
            // The top 16 bits of the fraction, the interpolation weight out of 65536.
            const int64_t f = int64_t(uint32_t(position) >> 16);
            for (int side = 0; side < 2; ++side) {
                // A mono buffer feeds its one channel to both output sides.
                const int ch = c.channels == 2 ? side : 0;
                int32_t v = samples[frame * size_t(c.channels) + size_t(ch)];
                const int32_t w = samples[next * size_t(c.channels) + size_t(ch)];
                // Exactly on a frame the sample is used as is; between frames it moves toward the
                // next by weight f.
                if (uint32_t(position) != 0) v += int32_t(((w - v) * f) >> 16);
                const int32_t want = std::clamp(int32_t((v * gain + 32768) >> 16), -32768, 32767);
                ASSERT_EQ(got[2 * i + size_t(side)], want) << c.channels << " channels at " << c.rate << ", frame " << i;
            }
        }
    }
}

// Several 16-bit voices at once, panned both ways, one loud enough that the sum clips, one
// running out mid-piece, rendered in pieces of odd sizes: the sum of each voice's formula,
// clipped once.
TEST(PcmMixer, SixteenBitVoicesSumPanAndClipInPiecesOfAnySize) {
    // Each voice has channels, rate, volume, pan, whether it loops, and a peak: its samples stay
    // within plus and minus scale.
    struct Voice {
        int channels, rate, volume, pan;
        bool loop;
        int16_t scale;
    } voices[] = {{1, 22050, -300, 2500, true, 30000},
                  {2, 44100, 0, -4000, true, 32767},
                  {1, 11025, -100, 0, false, 20000},
                  {2, 32000, -700, 10000, true, 25000}};
    // The third voice, at 11025, covers 41 frames in 164 output frames, so it runs out well before
    // the 1001 rendered.
    constexpr uint32_t kFrames = 41;
    plat::HeadlessPcmOutput out;
    std::vector<std::unique_ptr<plat::PcmBuffer>> buffers;
    std::vector<std::vector<int16_t>> samples;
    for (const Voice& v : voices) {
        plat::PcmBufferDesc desc;
        desc.controls = plat::kPcmCtrlVolume | plat::kPcmCtrlFrequency | plat::kPcmCtrlPan;
        desc.format = plat::PcmFormat{16, v.channels, v.rate};
        desc.bytes = kFrames * 2 * uint32_t(v.channels);
        auto buffer = out.CreateBuffer(desc);
        ASSERT_NE(buffer, nullptr);
        std::vector<int16_t>& s = samples.emplace_back(kFrames * size_t(v.channels));
        // Adding the rate gives each voice a different pattern within -scale to scale.
        for (size_t k = 0; k < s.size(); ++k) s[k] = int16_t((int(k) * 7919 + v.rate) % (2 * v.scale + 1) - v.scale);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_TRUE(buffer->Lock(0, desc.bytes, &p1, &n1, &p2, &n2));
        std::memcpy(p1, s.data(), desc.bytes);
        ASSERT_TRUE(buffer->Unlock(p1, n1, p2, n2));
        ASSERT_TRUE(buffer->SetVolume(v.volume));
        ASSERT_TRUE(buffer->SetPan(v.pan));
        buffer->Play(v.loop);
        buffers.push_back(std::move(buffer));
    }
    std::vector<int16_t> got;
    // The pieces total 1001 frames; odd sizes check that play positions carry over between render
    // calls.
    for (size_t piece : {1, 7, 333, 2, 64, 1, 500, 93}) {
        const std::vector<int16_t> s = out.RenderFrames(piece);
        got.insert(got.end(), s.begin(), s.end());
    }
    const size_t total = got.size() / 2;

    std::vector<int32_t> sum(got.size(), 0);
    for (size_t n = 0; n < std::size(voices); ++n) {
        const Voice& v = voices[n];
        const int64_t g = plat::PcmMixer::GainOf(v.volume);
        // Positive pan lowers the left side by GainOf(-pan), negative pan lowers the right by
        // GainOf(pan); the other side keeps the voice's gain.
        const int64_t gains[2] = {v.pan > 0 ? (g * plat::PcmMixer::GainOf(-v.pan)) >> 16 : g,
                                  v.pan < 0 ? (g * plat::PcmMixer::GainOf(v.pan)) >> 16 : g};
        const uint64_t step = (uint64_t(uint32_t(v.rate)) << 32) / plat::PcmMixer::kOutputRate;
        uint64_t position = 0;
        for (size_t i = 0; i < total; ++i, position += step) {
            uint32_t frame = uint32_t(position >> 32);
            // A voice that does not loop adds nothing once its position passes the last frame.
            if (!v.loop && frame >= kFrames) break;
            frame %= kFrames;
            const bool past = frame + 1 >= kFrames;
            const uint32_t next = past ? 0 : frame + 1;
            const int64_t f = int64_t(uint32_t(position) >> 16);
            for (int side = 0; side < 2; ++side) {
                const size_t ch = v.channels == 2 ? size_t(side) : 0;
                int32_t x = samples[n][frame * size_t(v.channels) + ch];
                // On its last frame a non-looping voice interpolates toward itself, so it holds
                // its value instead of reaching back to frame 0.
                const int32_t y = past && !v.loop ? x : samples[n][next * size_t(v.channels) + ch];
                if (uint32_t(position) != 0) x += int32_t(((y - x) * f) >> 16);
                // Each voice is rounded on its own, and the sum stays in 32 bits, unclipped for
                // now.
                sum[2 * i + size_t(side)] += int32_t((x * gains[side] + 32768) >> 16);
            }
        }
    }
    int clipped = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Clipping applies once, to the total, not per voice.
        clipped += sum[i] > 32767 || sum[i] < -32768;
        ASSERT_EQ(got[i], std::clamp(sum[i], -32768, 32767)) << "sample " << i;
    }
    EXPECT_GT(clipped, 0) << "the loud voices clip somewhere";
    EXPECT_FALSE(buffers[2]->IsPlaying()) << "the voice that does not loop ran out";
    EXPECT_TRUE(buffers[0]->IsPlaying());
}

}  // namespace
