// Sound: decoding speed of IMA ADPCM and Ogg Vorbis in multiples of real time, the
// mixer's cost for one second of output with 16 buffers playing, and the streaming
// pump's cost for one second of a music stream and four voice streams. Each prints
// x_memcpy: its time over that of a plain copy of the same samples, measured in the
// same process.
#include <benchmark/benchmark.h>

#include "side_by_side.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/frame/window.h"
#include "engine/registry/interface_mng.h"
#include "engine/sound/ima_adpcm.h"
#include "engine/sound/pcm_decoder.h"
#include "engine/sound/pcm_device.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/headless/headless_platform.h"
#include "platform/pcm_mixer.h"
#include "tests/sound/wave_writer.h"
#include "tools/art_tool/vorbis_encode.h"

namespace {

using namespace wavetest;

using Clock = std::chrono::steady_clock;

// The yardstick: milliseconds to memcpy that many bytes (best of several runs).
double CopyMs(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Reports the run beside the copy of its output bytes: how many times the copy it costs.
void Report(benchmark::State& state, double totalMs, double audioSeconds, size_t outputBytes) {
    const double perRun = totalMs / static_cast<double>(state.iterations());
    state.counters["realtime_x"] = audioSeconds * 1000.0 / perRun;
    state.counters["x_memcpy"] = perRun / CopyMs(outputBytes);
}

// Ten seconds of 44,100 Hz stereo IMA ADPCM (2048-byte blocks).
const std::vector<uint8_t>& ImaFile() {
    static const std::vector<uint8_t> file = [] {
        const uint32_t perBlock = GearImaSamplesPerBlock(2048, 2);
        const uint32_t blocks = 441000 / perBlock + 1;
        std::mt19937 rng(3);
        std::vector<uint8_t> data(blocks * 2048);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        for (uint32_t b = 0; b < blocks; ++b)
            for (uint32_t c = 0; c < 2; ++c) data[b * 2048 + 4 * c + 2] = static_cast<uint8_t>(rng() % 89);
        std::vector<uint8_t> extra, fact;
        Put16(extra, perBlock);
        Put32(fact, 441000);
        return Riff({Chunk("fmt ", FmtBody(0x11, 2, 44100, 4, 2048, extra)), Chunk("fact", fact), Chunk("data", data)});
    }();
    return file;
}

// Decodes the whole file; answers the output bytes.
size_t DecodeAll(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    ref_ptr<IGStream> stream(new GearMemStream(file.data(), static_cast<uint32_t>(file.size())));
    ref_ptr<GearPcmDecoder> decoder(new GearPcmDecoder());
    if (FAILED(decoder->Open(stream.Get()))) return 0;
    size_t total = 0;
    for (;;) {
        const int n = decoder->Read(out.data(), static_cast<int>(out.size()));
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

void BM_DecodeImaAdpcm(benchmark::State& state) {
    std::vector<uint8_t> out(65536);
    size_t bytes = 0;
    const auto start = Clock::now();
    for (auto _ : state) bytes = DecodeAll(ImaFile(), out);
    Report(state, std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
           static_cast<double>(bytes) / (44100.0 * 4), bytes);
}
BENCHMARK(BM_DecodeImaAdpcm)->Unit(benchmark::kMillisecond);

// Ten seconds of 44,100 Hz stereo noise-like music as Ogg Vorbis in a WAVE file.
const std::vector<uint8_t>& VorbisFile() {
    static const std::vector<uint8_t> file = [] {
        // The same noise on both channels, under a tone of its own on each.
        std::mt19937 rng(5);
        std::vector<float> noise(441000);
        for (float& v : noise) v = static_cast<float>(rng() % 1000) / 10000.0f;
        const std::vector<uint8_t> ogg = EncodeOggVorbis(2, 44100, 0.4f, noise.size(), [&](int c, size_t i) {
            const float t = static_cast<float>(i) / 44100.0f;
            return 0.4f * std::sin(t * (c == 0 ? 2764.6f : 3484.0f)) + noise[i];
        });
        return Riff({Chunk("fmt ", FmtBody(0x674f, 2, 44100, 16, 4)), Chunk("data", ogg)});
    }();
    return file;
}

void BM_DecodeVorbis(benchmark::State& state) {
    std::vector<uint8_t> out(65536);
    size_t bytes = 0;
    const auto start = Clock::now();
    for (auto _ : state) bytes = DecodeAll(VorbisFile(), out);
    Report(state, std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
           static_cast<double>(bytes) / (44100.0 * 4), bytes);
}
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);

// Sixteen looping buffers of one second at the output rate's size: half at the output
// rate in stereo, half resampled from 22,050 Hz mono; volumes 0 to -9 dB.
struct SixteenVoices {
    struct Voice {
        std::vector<int16_t> samples;
        int channels;
        uint64_t step;  // 32.32 source frames per output frame
        int32_t gain;
        uint32_t frame = 0, fraction = 0;
    };
    SixteenVoices() {
        for (int i = 0; i < 16; ++i) {
            plat::PcmBufferDesc desc;
            desc.controls = plat::kPcmCtrlVolume | plat::kPcmCtrlFrequency;
            desc.format = i % 2 ? plat::PcmFormat{16, 2, 44100} : plat::PcmFormat{16, 1, 22050};
            desc.bytes = 44100 * 4;
            auto b = mixer.CreateBuffer(desc);
            void *p1, *p2;
            uint32_t n1, n2;
            b->Lock(0, b->Size(), &p1, &n1, &p2, &n2);
            Voice v{std::vector<int16_t>(n1 / 2), desc.format.channels,
                    (static_cast<uint64_t>(desc.format.rate) << 32) / plat::PcmMixer::kOutputRate,
                    plat::PcmMixer::GainOf(-300 * (i % 4))};
            for (uint32_t k = 0; k < n1 / 2; ++k) v.samples[k] = static_cast<int16_t>((k * 37) & 0x3FFF);
            std::memcpy(p1, v.samples.data(), n1);
            b->Unlock(p1, n1, p2, n2);
            b->SetVolume(-300 * (i % 4));
            b->Play(true);
            buffers.push_back(std::move(b));
            voices.push_back(std::move(v));
        }
    }
    plat::PcmMixer mixer;
    std::vector<std::unique_ptr<plat::PcmBuffer>> buffers;
    std::vector<Voice> voices;
};

constexpr size_t kMixPiece = 1024;

// One second through the mixer in the audio callback's pieces.
void MixOneSecond(plat::PcmMixer& mixer, std::vector<int16_t>& out) {
    for (size_t done = 0; done < 44100; done += kMixPiece) {
        mixer.Render(out.data(), kMixPiece);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_MixSixteenBuffersOneSecond(benchmark::State& state) {
    SixteenVoices v;
    std::vector<int16_t> out(kMixPiece * 2);
    const auto start = Clock::now();
    for (auto _ : state) MixOneSecond(v.mixer, out);
    // Beside a plain copy of the sixteen buffers' samples for that second.
    Report(state, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 1.0, 16 * 44100 * 4);
}
BENCHMARK(BM_MixSixteenBuffersOneSecond)->Unit(benchmark::kMillisecond);

// The same sixteen voices mixed by the mixer and by a plain loop over their samples that
// does the same work per frame (fixed-point stepping, the blend between two frames when
// resampling, the gain, the sum and the clamp), for one second in the same pieces.
void BM_MixSixteenVoicesBesidePlainLoop(benchmark::State& state) {
    SixteenVoices v;
    std::vector<int16_t> out(kMixPiece * 2);
    std::vector<int32_t> acc(kMixPiece * 2);
    auto plain = [&] {
        for (size_t done = 0; done < 44100; done += kMixPiece) {
            std::fill(acc.begin(), acc.end(), 0);
            for (SixteenVoices::Voice& voice : v.voices) {
                const int ch = voice.channels;
                const uint32_t total = static_cast<uint32_t>(voice.samples.size()) / static_cast<uint32_t>(ch);
                const int16_t* s = voice.samples.data();
                for (size_t i = 0; i < kMixPiece; ++i) {
                    int32_t l = s[voice.frame * ch], r = s[voice.frame * ch + ch - 1];
                    if (voice.fraction) {
                        const uint32_t next = voice.frame + 1 < total ? voice.frame + 1 : 0;
                        const int64_t f = voice.fraction >> 16;
                        l += static_cast<int32_t>(((s[next * ch] - l) * f) >> 16);
                        r += static_cast<int32_t>(((s[next * ch + ch - 1] - r) * f) >> 16);
                    }
                    acc[2 * i] += static_cast<int32_t>((int64_t{l} * voice.gain + 32768) >> 16);
                    acc[2 * i + 1] += static_cast<int32_t>((int64_t{r} * voice.gain + 32768) >> 16);
                    const uint64_t moved = uint64_t{voice.fraction} + voice.step;
                    voice.fraction = static_cast<uint32_t>(moved);
                    voice.frame += static_cast<uint32_t>(moved >> 32);
                    if (voice.frame >= total) voice.frame -= total;
                }
            }
            for (size_t i = 0; i < kMixPiece * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
            benchmark::DoNotOptimize(out.data());
        }
    };
    SideBySide(state, [&] { MixOneSecond(v.mixer, out); }, plain);
}
BENCHMARK(BM_MixSixteenVoicesBesidePlainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pump of streamed sound as the game runs it: Ogg Vorbis music and four IMA ADPCM
// voices, all 44,100 Hz stereo and looping, fed by the device's 50 ms timer. Only the
// timer's work is timed (decoding, refills, fades); the output's mixing is not.
// core_share is the processor time per second of sound, as a share of one core.
void BM_StreamPumpMusicAndFourVoices(benchmark::State& state) {
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    GearCreateInterfaceMng();
    {
        ref_ptr<IGWindow> window(new GearWindow());
        window->Create("bench", 0, 0, 0, 64, 64, "bench");
        ref_ptr<GearPcmDevice> device(new GearPcmDevice());
        device->Initialize(window.Get());
        std::vector<ref_ptr<IGPcmStream>> streams;
        for (int i = 0; i < 5; ++i) {
            const std::vector<uint8_t>& file = i == 0 ? VorbisFile() : ImaFile();
            ref_ptr<IGStream> source(new GearMemStream(file.data(), static_cast<uint32_t>(file.size())));
            ref_ptr<IGPcmStream> stream;
            device->CreatePcmStream(reinterpret_cast<IGPcmStream**>(stream.Receive()));
            stream->Open(source.Get(), nullptr);
            stream->SetFadeIn(1000);
            stream->Play(true);
            streams.push_back(stream);
        }
        std::vector<int16_t> mix(2205 * 2);
        double pumpMs = 0;
        // One second of sound: twenty ticks of the timer, the output playing between them.
        auto second = [&] {
            for (int tick = 0; tick < 20; ++tick) {
                platform.pcmOutput->Render(mix.data(), 2205);
                const auto start = Clock::now();
                plat::WaitUntil(clock.clock().NowMs() + 50);
                pumpMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        };
        second();  // primed and past the fade-in
        pumpMs = 0;
        for (auto _ : state) second();
        const double perSecond = pumpMs / static_cast<double>(state.iterations());
        state.counters["core_share"] = perSecond / 1000.0;
        // Beside a plain copy of the five streams' output for that second.
        state.counters["x_memcpy"] = perSecond / CopyMs(5 * 44100 * 4);
        streams.clear();
        device->Terminate();
    }
    GearReleaseInterfaceMng();
    plat::SetCurrentPlatform(previous);
}
BENCHMARK(BM_StreamPumpMusicAndFourVoices)->Unit(benchmark::kMillisecond);

}  // namespace
