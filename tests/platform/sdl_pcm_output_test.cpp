// The SDL sound output on SDL's dummy audio driver, whose thread asks for blocks as a
// sound card's would, at the pace they play.
#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> asks{0};
std::atomic<int> askedPriority{0};

const plat::SchedulerCalls& SchedulerTwin() {
    static const plat::SchedulerCalls calls{[] { return false; }, [] { return -1L; },
                                            [](int priority) {
                                                askedPriority.store(priority);
                                                asks.fetch_add(1);
                                                return true;
                                            }};
    return calls;
}

// Tends the output as the sound device's timer does until `done` holds (a few seconds at most).
template <class Done>
bool TendUntil(plat::SdlPcmOutput& output, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        output.Tend();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SdlPcmOutputTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("PULSE_LATENCY_MSEC");
        asks = 0;
    }
    void TearDown() override { unsetenv("PULSE_LATENCY_MSEC"); }
};

TEST_F(SdlPcmOutputTest, FeedsFromARealTimeThreadInBlocksOfTheShortHold) {
    plat::SdlPcmOutput output(SchedulerTwin());
    ASSERT_TRUE(output.Open());
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, SDL_FALSE))
        << "SDL's audio thread asks for real-time scheduling itself";
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kFirstFrames);
    ASSERT_TRUE(TendUntil(output, [] { return asks.load() > 0; })) << "the feeding thread asked for nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(asks.load(), 1) << "once, not for every block";
    EXPECT_EQ(askedPriority.load(), plat::SdlPcmOutput::kRealTimePriority);
    EXPECT_TRUE(output.Adapts());
}

// The dummy driver opens one device at a time: the device is opened anew with the next hold.
TEST_F(SdlPcmOutputTest, AfterAGapTheDeviceHoldsMore) {
    plat::SdlPcmOutput output(SchedulerTwin());
    ASSERT_TRUE(output.Open());
    ASSERT_TRUE(TendUntil(output, [] { return asks.load() > 0; }));
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kFirstFrames) << "no gap, no change";

    output.NoteGap();
    output.Tend();
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::After(plat::SoundHold::kFirstFrames));
    output.NoteGap();
    ASSERT_TRUE(TendUntil(output, [&] { return output.HoldFrames() == plat::SoundHold::kMostFrames; }));

    // The mix still sounds through the new device: a buffer that plays is taken up.
    plat::PcmBufferDesc desc;
    desc.bytes = 44100 * 4;
    auto buffer = output.CreateBuffer(desc);
    ASSERT_TRUE(buffer->Play(false));
    EXPECT_TRUE(TendUntil(output, [&] {
        uint32_t play = 0;
        buffer->GetPosition(&play, nullptr);
        return play > 0;
    }));
    EXPECT_GE(asks.load(), 2) << "the new device's thread asks for its priority too";
}

TEST_F(SdlPcmOutputTest, AHoldThePlayerSetStays) {
    setenv("PULSE_LATENCY_MSEC", "300", 1);
    plat::SdlPcmOutput output(SchedulerTwin());
    ASSERT_TRUE(output.Open());
    EXPECT_FALSE(output.Adapts());
    output.NoteGap();
    for (int i = 0; i < 10; ++i) {
        output.Tend();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kFirstFrames);
}

}  // namespace
