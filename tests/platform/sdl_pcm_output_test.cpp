// The SDL sound output on SDL's dummy audio driver, whose thread asks for blocks as a
// sound card's would, at the pace they play.
#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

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

// Devices that play only when the test fills their blocks, and whose close waits until the
// test lets it end, as a sound server's does while what it holds plays out.
struct DeviceTwin {
    struct Device {
        uint32_t frames;
        void (*fill)(void*, uint8_t*, int);
        void* feed;
        bool started = false;
        int closes = 0;
        std::thread::id closedOn;
    };
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::map<uint32_t, Device> devices;
    static inline uint32_t nextId = 1;
    static inline bool closeMayEnd = true;
    static inline std::vector<uint32_t> openedWhileClosing;
    static inline int closesRunning = 0;

    static const plat::AudioDeviceCalls& Calls() {
        static const plat::AudioDeviceCalls calls{
            [](uint32_t frames, void (*fill)(void*, uint8_t*, int), void* feed, uint32_t* had) {
                std::lock_guard lock(mutex);
                if (closesRunning > 0) openedWhileClosing.push_back(nextId);
                devices[nextId] = Device{frames, fill, feed, false, 0, {}};
                *had = frames;
                return nextId++;
            },
            [](uint32_t device) {
                std::lock_guard lock(mutex);
                devices.at(device).started = true;
            },
            [](uint32_t device) {
                std::unique_lock lock(mutex);
                ++closesRunning;
                changed.wait_for(lock, std::chrono::seconds(10), [] { return closeMayEnd; });
                Device& d = devices.at(device);
                ++d.closes;
                d.closedOn = std::this_thread::get_id();
                --closesRunning;
                changed.notify_all();
            }};
        return calls;
    }
    static void Reset() {
        std::lock_guard lock(mutex);
        devices.clear();
        nextId = 1;
        closeMayEnd = true;
        openedWhileClosing.clear();
        closesRunning = 0;
    }
    static void LetCloseEnd(bool may) {
        std::lock_guard lock(mutex);
        closeMayEnd = may;
        changed.notify_all();
    }
    // One block of the device's thread; false once the device is closed.
    static bool Block(uint32_t id) {
        void (*fill)(void*, uint8_t*, int) = nullptr;
        void* feed = nullptr;
        uint32_t frames = 0;
        {
            std::lock_guard lock(mutex);
            const Device& d = devices.at(id);
            if (d.closes > 0 || !d.started) return false;
            fill = d.fill;
            feed = d.feed;
            frames = d.frames;
        }
        std::vector<uint8_t> block(frames * 4);
        fill(feed, block.data(), static_cast<int>(block.size()));
        return true;
    }
    static bool Closed(uint32_t id) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return devices.at(id).closes > 0; });
    }
};

// The mix moves to the longer hold, and the device it left is closed on another thread
// once what it held has played: the program's thread goes on while the close waits.
TEST_F(SdlPcmOutputTest, TheDeviceLeftBehindClosesWithoutHoldingTheProgram) {
    DeviceTwin::Reset();
    plat::ScopedVirtualClock clock(1000);
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        ASSERT_TRUE(output.Open());
        ASSERT_TRUE(DeviceTwin::Block(1));
        output.NoteGap();
        output.Tend();
        const uint32_t longer = plat::SoundHold::After(plat::SoundHold::kFirstFrames);
        ASSERT_EQ(DeviceTwin::devices.count(2), 1u) << "a device with the longer hold is opened beside";
        EXPECT_EQ(DeviceTwin::devices.at(2).frames, longer);
        // The new device's first blocks are silence; then the mix is its own.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(DeviceTwin::Block(2));
        output.Tend();
        EXPECT_EQ(output.HoldFrames(), longer);
        EXPECT_EQ(DeviceTwin::devices.at(1).closes, 0) << "what the old device holds plays out first";

        DeviceTwin::LetCloseEnd(false);
        clock.clock().Advance(plat::SoundHold::kFirstFrames * 1000 / plat::SoundHold::kRate + 50);
        output.Tend();
        EXPECT_EQ(DeviceTwin::devices.at(1).closes, 0) << "the close has not ended, yet Tend returned";
        // While it closes, a further gap opens nothing; once it has closed, the hold steps again.
        output.NoteGap();
        output.Tend();
        EXPECT_EQ(DeviceTwin::devices.count(3), 0u);

        DeviceTwin::LetCloseEnd(true);
        ASSERT_TRUE(DeviceTwin::Closed(1));
        EXPECT_NE(DeviceTwin::devices.at(1).closedOn, std::this_thread::get_id());
        EXPECT_FALSE(DeviceTwin::Block(1));
        ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::devices.count(3) > 0; }));
        EXPECT_EQ(DeviceTwin::devices.at(3).frames, plat::SoundHold::kMostFrames);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(DeviceTwin::Block(3));
        output.Tend();
        clock.clock().Advance(1000);
        output.Tend();
        // Gone with a close of device 2 still running, or about to start.
    }
    EXPECT_TRUE(DeviceTwin::openedWhileClosing.empty());
    for (const auto& [id, device] : DeviceTwin::devices) EXPECT_EQ(device.closes, 1) << "device " << id;
}

}  // namespace
