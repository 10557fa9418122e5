// A sound device on the headless output with a window, a virtual clock and a temporary
// current folder for files by name. Run(ms) lets the output play and the device's timer
// pump, 50 ms at a time, and answers the mix (left channel).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/window.h"
#include "engine/registry/interface_mng.h"
#include "engine/sound/pcm_device.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/files.h"
#include "wave_writer.h"

namespace soundtest {

class SoundFixture : public ::testing::Test {
protected:
    static constexpr int kTickMs = 50;
    static constexpr size_t kFramesPerTick = 44100 * kTickMs / 1000;

    void SetUp() override {
        previous = plat::SetCurrentPlatform(&platform);
        GearCreateInterfaceMng();
        window = ref_ptr<IGWindow>(new GearWindow());
        window->Create("sound", GEAR_WS_MAIN, 0, 0, 800, 600, "test");
        device = ref_ptr<GearPcmDevice>(new GearPcmDevice());
        ASSERT_EQ(device->Initialize(window.Get()), S_OK);
    }
    void TearDown() override {
        ReleaseSounds();
        device.Release();
        window.Release();
        GearReleaseInterfaceMng();
        plat::SetCurrentPlatform(previous);
    }
    // Subclasses let go of what they hold before the device goes.
    virtual void ReleaseSounds() {}

    plat::HeadlessPcmOutput& Output() { return *platform.pcmOutput; }

    // Plays ms of output, one timer tick after each 50 ms; the left channel of the mix.
    std::vector<int16_t> Run(int ms) {
        std::vector<int16_t> left;
        for (int t = 0; t < ms; t += kTickMs) {
            const std::vector<int16_t> mix = Output().RenderFrames(kFramesPerTick);
            for (size_t i = 0; i < mix.size(); i += 2) left.push_back(mix[i]);
            Tick();
        }
        return left;
    }
    // Only the timer: nothing plays meanwhile.
    void Tick() { plat::WaitUntil(clock.clock().NowMs() + kTickMs); }

    // A 16-bit mono file at the output's rate, written under the current folder.
    void WriteWave(const std::string& name, const std::vector<int16_t>& samples, long loopAt = -1) {
        gear_test::WriteFile(folder / name, wavetest::PcmWave(1, 44100, 16, wavetest::Bytes16(samples), loopAt));
    }
    static std::vector<int16_t> Steady(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

    size_t PumpJobs() {
        GearRootJob* root = device->GetRootJob();
        size_t n = 0;
        GearJobEnum* e = root->EnumBegin();
        while (root->EnumNext(e)) ++n;
        root->EnumEnd(e);
        return n;
    }

    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    gear_test::TempFolder folder;
    gear_test::ScopedCurrentFolder inFolder{folder.path()};
    ref_ptr<IGWindow> window;
    ref_ptr<GearPcmDevice> device;
};

}  // namespace soundtest
