// The SDL sound output on SDL's dummy audio driver, whose thread asks for blocks as a
// sound card's would, at the pace they play.
#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/support/scoped_environment.h"

namespace {

std::atomic<int> asks{0};
std::atomic<int> askedPriority{0};
std::atomic<bool> grantsRealTime{false};
// The feeding thread's wait for a processor, in all (µs).
std::atomic<int64_t> waitedUs{0};

const plat::SchedulerCalls& SchedulerTwin() {
    static const plat::SchedulerCalls calls{[] { return grantsRealTime.load() && asks.load() > 0; }, [] { return -1L; },
                                            [](int priority) {
                                                askedPriority.store(priority);
                                                asks.fetch_add(1);
                                                return true;
                                            },
                                            [] { return waitedUs.load(); }};
    return calls;
}

// Tends the output as the sound device's timer does until `done` holds (a few seconds at most).
template <class Done>
bool TendUntil(plat::SdlPcmOutput& output, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        output.Tend();
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SdlPcmOutputTest : public testing::Test {
protected:
    void SetUp() override {
        asks = 0;
        grantsRealTime = false;
        waitedUs = 0;
    }

    gear_test::ScopedEnvironment variables_{{"SDL_AUDIODRIVER", "dummy"}, {"PULSE_LATENCY_MSEC", nullptr}};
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
    ASSERT_TRUE(TendUntil(output, [&] {
        return output.HoldFrames() == plat::SoundHold::After(plat::SoundHold::kFirstFrames);
    }));
    output.NoteGap();
    ASSERT_TRUE(TendUntil(output, [&] { return output.HoldFrames() == plat::SoundHold::kThirdFrames; }));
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
    variables_.Set("PULSE_LATENCY_MSEC", "300");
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
// test lets it end, as a sound server's does while what it holds plays out. The opens and closes
// that move the mix run at once on the test's thread, in step with the blocks it plays, unless
// openAside puts them on the output's own thread.
struct DeviceTwin {
    struct Device {
        uint32_t frames;
        std::string serverHold;  // PULSE_LATENCY_MSEC during the open ("-": none)
        void (*fill)(void*, uint8_t*, int);
        void* feed;
        bool started = false;
        int closes = 0;
        std::thread::id openedOn, closedOn;
    };
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::map<uint32_t, Device> devices;
    static inline uint32_t nextId = 1;
    static inline bool closeMayEnd = true;
    static inline int closesRunning = 0;
    static inline int openedWhileClosing = 0;
    static inline bool oneAtATime = false;  // a driver that refuses a second device
    static inline bool noDevice = false;    // audio starts, yet no device opens
    static inline bool holdsApart = false;  // the server holds more than a block when asked
    static inline bool openAside = false;
    // SDL's audio: started, ended (the end waits, as for ALSA's device watcher, until let).
    static inline int starts = 0, quits = 0, quitsRunning = 0, startedWhileQuitting = 0;
    static inline bool quitMayEnd = true;
    static inline std::thread::id quitOn;
    // Opens wait, as a sound server's do, until let.
    static inline bool openMayEnd = true;
    static inline int opensRunning = 0;

    static const plat::AudioDeviceCalls& Calls() {
        static const plat::AudioDeviceCalls calls{
            [] {
                std::lock_guard lock(mutex);
                if (quitsRunning > 0) ++startedWhileQuitting;
                ++starts;
                return true;
            },
            [] {
                std::unique_lock lock(mutex);
                ++quitsRunning;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(10), [] { return quitMayEnd; });
                ++quits;
                quitOn = std::this_thread::get_id();
                --quitsRunning;
                changed.notify_all();
            },
            [](uint32_t frames, void (*fill)(void*, uint8_t*, int), void* feed, uint32_t* had) {
                std::unique_lock lock(mutex);
                ++opensRunning;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(10), [] { return openMayEnd; });
                --opensRunning;
                if (closesRunning > 0) ++openedWhileClosing;
                if (noDevice) return 0u;
                if (oneAtATime)
                    for (const auto& [id, d] : devices)
                        if (d.closes == 0) return 0u;
                const char* serverHold = std::getenv("PULSE_LATENCY_MSEC");
                devices[nextId] = Device{frames,         serverHold ? serverHold : "-", fill, feed, false, 0,
                                         std::this_thread::get_id(), {}};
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
            },
            [] {
                std::lock_guard lock(mutex);
                return holdsApart;
            },
            [] {
                std::lock_guard lock(mutex);
                return openAside;
            }};
        return calls;
    }
    static void Reset() {
        std::lock_guard lock(mutex);
        devices.clear();
        nextId = 1;
        closeMayEnd = true;
        closesRunning = openedWhileClosing = 0;
        oneAtATime = noDevice = holdsApart = openAside = false;
        starts = quits = quitsRunning = startedWhileQuitting = 0;
        quitMayEnd = openMayEnd = true;
        quitOn = {};
        opensRunning = 0;
    }
    static void LetOpenEnd(bool may) {
        std::lock_guard lock(mutex);
        openMayEnd = may;
        changed.notify_all();
    }
    static bool AwaitOpenRunning() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [] { return opensRunning > 0; });
    }
    static void LetQuitEnd(bool may) {
        std::lock_guard lock(mutex);
        quitMayEnd = may;
        changed.notify_all();
    }
    static int Quits() {
        std::lock_guard lock(mutex);
        return quits;
    }
    static bool AwaitQuitRunning() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [] { return quitsRunning > 0; });
    }
    static int ClosesRunning() {
        std::lock_guard lock(mutex);
        return closesRunning;
    }
    static void LetCloseEnd(bool may) {
        std::lock_guard lock(mutex);
        closeMayEnd = may;
        changed.notify_all();
    }
    // A copy of what the device is now (frames 0: never opened).
    static Device Get(uint32_t id) {
        std::lock_guard lock(mutex);
        const auto it = devices.find(id);
        return it == devices.end() ? Device{0, "", nullptr, nullptr, false, 0, {}, {}} : it->second;
    }
    // One block of the device's thread; false unless the device runs.
    static bool Block(uint32_t id, std::vector<int16_t>* samples = nullptr) {
        const Device d = Get(id);
        if (d.frames == 0 || d.closes > 0 || !d.started) return false;
        std::vector<uint8_t> block(d.frames * 4);
        d.fill(d.feed, block.data(), static_cast<int>(block.size()));
        if (samples) {
            samples->resize(block.size() / 2);
            std::memcpy(samples->data(), block.data(), block.size());
        }
        return true;
    }
    // Blocks of the device until the mix is its own, and the timer's steps until they see it
    // (the open aside, on a thread of its own, may not have ended yet).
    static void TakeOver(plat::SdlPcmOutput& output, uint32_t id) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Block(id));
        EXPECT_EQ(output.HoldFrames(), Get(id).frames);
        ASSERT_TRUE(TendUntil(output, [&] { return output.StepTo() == 0; }));
    }
};

// The mix moves to each longer hold; the devices are opened and the ones left behind closed
// (once what they held has played) on another thread: the program's thread goes on while the
// sound server takes its time.
TEST_F(SdlPcmOutputTest, DevicesOpenAndCloseWithoutHoldingTheProgram) {
    DeviceTwin::Reset();
    DeviceTwin::openAside = true;
    plat::ScopedVirtualClock clock(1000);
    const std::thread::id program = std::this_thread::get_id();
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        ASSERT_TRUE(output.Open());
        ASSERT_TRUE(DeviceTwin::Block(1));
        output.NoteGap();
        ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }))
            << "a device with the longer hold is opened beside";
        const uint32_t longer = plat::SoundHold::After(plat::SoundHold::kFirstFrames);
        EXPECT_EQ(DeviceTwin::Get(3).frames, longer);
        EXPECT_NE(DeviceTwin::Get(3).openedOn, program);
        DeviceTwin::TakeOver(output, 3);
        EXPECT_EQ(DeviceTwin::Get(1).closes, 0) << "what the old device holds plays out first";

        DeviceTwin::LetCloseEnd(false);
        clock.clock().Advance(plat::SoundHold::kFirstFrames * 1000 / plat::SoundHold::kRate + 50);
        output.Tend();
        EXPECT_EQ(DeviceTwin::Get(1).closes, 0) << "the close has not ended, yet Tend returned";
        // While it closes, a further gap opens nothing; once it has closed, the hold steps again.
        output.NoteGap();
        output.Tend();
        EXPECT_EQ(DeviceTwin::Get(4).frames, 0u);
        DeviceTwin::LetCloseEnd(true);
        ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(4).started; }));
        EXPECT_EQ(DeviceTwin::Get(1).closes, 1);
        EXPECT_NE(DeviceTwin::Get(1).closedOn, program);
        EXPECT_FALSE(DeviceTwin::Block(1));
        EXPECT_EQ(DeviceTwin::Get(4).frames, plat::SoundHold::kThirdFrames);

        DeviceTwin::TakeOver(output, 4);
        // The device left behind goes on asking for blocks until it is closed: silence, and
        // the mix stays where it went.
        ASSERT_TRUE(DeviceTwin::Block(3));
        EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kThirdFrames);
        clock.clock().Advance(1000);
        output.Tend();
        // Gone with the close of device 2 running or about to run.
    }
    EXPECT_EQ(DeviceTwin::openedWhileClosing, 0);
    for (const auto& [id, device] : DeviceTwin::devices) EXPECT_EQ(device.closes, 1) << "device " << id;
}

// A looping buffer of one value, playing.
std::unique_ptr<plat::PcmBuffer> Steady(plat::SdlPcmOutput& output, int16_t value, bool prompt) {
    plat::PcmBufferDesc desc;
    desc.bytes = 4096 * 4;
    desc.prompt = prompt;
    auto buffer = output.CreateBuffer(desc);
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!buffer->Lock(0, desc.bytes, &first, &firstBytes, &second, &secondBytes)) return nullptr;
    std::fill_n(static_cast<int16_t*>(first), firstBytes / 2, value);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    buffer->Play(true);
    return buffer;
}

// A buffer, playing once, each of whose frames says where it stands in the mix (1 for the first).
std::unique_ptr<plat::PcmBuffer> Ramp(plat::SdlPcmOutput& output) {
    plat::PcmBufferDesc desc;
    desc.bytes = 20000 * 4;
    auto ramp = output.CreateBuffer(desc);
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!ramp->Lock(0, desc.bytes, &first, &firstBytes, &second, &secondBytes)) return nullptr;
    auto* frames = static_cast<int16_t*>(first);
    for (uint32_t f = 0; f < 20000; ++f) frames[2 * f] = frames[2 * f + 1] = static_cast<int16_t>(f + 1);
    ramp->Unlock(first, firstBytes, second, secondBytes);
    ramp->Play(false);
    return ramp;
}

// The frames of silence that lead a block, and the first value after them (0: all silent).
std::pair<size_t, int16_t> SilenceLeading(const std::vector<int16_t>& heard) {
    const auto sounding = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
    return {static_cast<size_t>(sounding - heard.begin()) / 2, sounding == heard.end() ? int16_t{0} : *sounding};
}

// A click's sound goes through a device of its own, whose hold stays short while the music's
// grows; a driver that opens one device at a time mixes everything on its one device.
TEST_F(SdlPcmOutputTest, PromptSoundsHaveADeviceWhoseHoldNeverGrows) {
    DeviceTwin::Reset();
    plat::ScopedVirtualClock clock(1000);
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        ASSERT_TRUE(output.Open());
        EXPECT_TRUE(output.PromptApart());
        EXPECT_EQ(DeviceTwin::Get(2).frames, plat::SoundHold::kFirstFrames);
        const auto music = Steady(output, 100, false), click = Steady(output, 1000, true);
        ASSERT_TRUE(music && click);
        std::vector<int16_t> heard;
        ASSERT_TRUE(DeviceTwin::Block(1, &heard));
        EXPECT_EQ(heard[0], 100);
        ASSERT_TRUE(DeviceTwin::Block(2, &heard));
        EXPECT_EQ(heard[0], 1000);

        output.NoteGap();
        ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }));
        DeviceTwin::TakeOver(output, 3);
        EXPECT_EQ(output.HoldFrames(), plat::SoundHold::After(plat::SoundHold::kFirstFrames));
        ASSERT_TRUE(DeviceTwin::Block(3, &heard));
        EXPECT_EQ(heard[0], 100) << "the music moved to the longer hold";
        ASSERT_TRUE(DeviceTwin::Block(2, &heard));
        EXPECT_EQ(heard[0], 1000) << "the click's sound stayed on the short one";
        EXPECT_EQ(DeviceTwin::Get(2).frames, plat::SoundHold::kFirstFrames);
        EXPECT_EQ(DeviceTwin::Get(2).closes, 0);
    }
    DeviceTwin::Reset();
    DeviceTwin::oneAtATime = true;
    plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(output.Open());
    EXPECT_FALSE(output.PromptApart());
    const auto music = Steady(output, 100, false), click = Steady(output, 1000, true);
    std::vector<int16_t> heard;
    ASSERT_TRUE(DeviceTwin::Block(1, &heard));
    EXPECT_EQ(heard[0], 1100);
}

// The mix moves to the longer hold at the new device's first block, after silence as long as
// the old device's last block still plays: it goes on where that ends, neither cut nor twice.
TEST_F(SdlPcmOutputTest, TheMixMovesOnWhereTheOldDevicesLastBlockEnds) {
    DeviceTwin::Reset();
    plat::ScopedVirtualClock clock(1000);
    plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(output.Open());
    const auto ramp = Ramp(output);
    ASSERT_TRUE(ramp);

    std::vector<int16_t> heard;
    ASSERT_TRUE(DeviceTwin::Block(1, &heard));
    EXPECT_EQ(heard[2 * (plat::SoundHold::kFirstFrames - 1)], static_cast<int16_t>(plat::SoundHold::kFirstFrames));
    output.NoteGap();
    ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }));
    // 10 ms later the old device's block has that much less to play.
    clock.clock().Advance(10);
    ASSERT_TRUE(DeviceTwin::Block(3, &heard));
    EXPECT_EQ(output.HoldFrames(), DeviceTwin::Get(3).frames) << "the mix moved at the first block";
    const auto [silentFrames, sounding] = SilenceLeading(heard);
    EXPECT_NEAR(silentFrames, plat::SoundHold::kFirstFrames - 441, 1);
    EXPECT_EQ(sounding, static_cast<int16_t>(plat::SoundHold::kFirstFrames + 1)) << "the frame after the old block's last";
    ASSERT_TRUE(DeviceTwin::Block(1, &heard));
    EXPECT_EQ(SilenceLeading(heard).second, 0) << "the old device is silent";
}

// Where the server holds more than a block when asked, the music's blocks stay short as its
// hold grows, up to 150 ms (its stream then holds what a player's PULSE_LATENCY_MSEC=300 stream
// does); the silence that leads the mix onto a new device, as long as the old device's hold still
// plays, runs over more than one block.
TEST_F(SdlPcmOutputTest, UnderALongerHoldTheBlocksStayShort) {
    DeviceTwin::Reset();
    DeviceTwin::holdsApart = true;
    plat::ScopedVirtualClock clock(1000);
    plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(output.Open());
    const auto ramp = Ramp(output);
    ASSERT_TRUE(ramp);
    std::vector<int16_t> heard;
    ASSERT_TRUE(DeviceTwin::Block(1, &heard));

    output.NoteGap();
    ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }));
    EXPECT_EQ(DeviceTwin::Get(3).frames, plat::SoundHold::kFirstFrames);
    ASSERT_TRUE(DeviceTwin::Block(3, &heard));
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kSecondFrames);
    // The old device closes once its hold has played; then the next step may come.
    output.Tend();
    clock.clock().Advance(200);
    ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(1).closes == 1; }));
    ASSERT_TRUE(DeviceTwin::Block(3, &heard));
    const int16_t last = heard.back();

    output.NoteGap(200000);
    ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(4).started; }));
    EXPECT_EQ(DeviceTwin::Get(4).frames, plat::SoundHold::kFirstFrames);
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kSecondFrames)
        << "the mix moves at the new device's first block";
    // 10 ms after the old device's last block, 60 of its 70 ms still play.
    clock.clock().Advance(10);
    ASSERT_TRUE(DeviceTwin::Block(4, &heard));
    EXPECT_EQ(SilenceLeading(heard).second, 0) << "a whole block of silence";
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kThirdFrames)
        << "a wait of 200 ms asks for more, 150 ms at most";
    ASSERT_TRUE(DeviceTwin::Block(4, &heard));
    const auto [silentFrames, sounding] = SilenceLeading(heard);
    const size_t heldFrames = (plat::SoundHold::HeldUs(plat::SoundHold::kSecondFrames) - 10000) * 44100 / 1000000;
    EXPECT_NEAR(silentFrames, heldFrames - plat::SoundHold::kFirstFrames, 1);
    EXPECT_EQ(sounding, last + 1) << "the mix goes on where the old device's hold ends";
}

// Without a device SDL's audio is given up, and its end, which waits for the driver's own
// threads, runs beside the program, which goes on to its first picture; audio started again
// waits for that end.
TEST_F(SdlPcmOutputTest, WithoutADeviceAudioEndsBesideTheProgram) {
    DeviceTwin::Reset();
    DeviceTwin::noDevice = true;
    DeviceTwin::LetQuitEnd(false);
    const std::thread::id program = std::this_thread::get_id();
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(output.Open());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "no sound device: the game runs without sound\n");
    }
    ASSERT_TRUE(DeviceTwin::AwaitQuitRunning());
    EXPECT_EQ(DeviceTwin::Quits(), 0) << "the end has not come, yet the program went on";
    DeviceTwin::LetQuitEnd(true);
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(output.Open());
        testing::internal::GetCapturedStderr();
    }
    plat::AwaitSdlAudioEnd();
    EXPECT_EQ(DeviceTwin::starts, 2);
    EXPECT_EQ(DeviceTwin::quits, 2);
    EXPECT_EQ(DeviceTwin::startedWhileQuitting, 0);
    EXPECT_NE(DeviceTwin::quitOn, program);
}

// The device opens on a thread of its own while the program goes on to make its window; Take
// waits for that open and hands over an output whose sounds play from their start.
TEST_F(SdlPcmOutputTest, ADeviceOpenedAsideIsTakenReadyToPlay) {
    DeviceTwin::Reset();
    DeviceTwin::LetOpenEnd(false);
    const std::thread::id program = std::this_thread::get_id();
    plat::SdlPcmOutputAside aside(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(DeviceTwin::AwaitOpenRunning()) << "the open has begun, and the program went on";
    EXPECT_EQ(DeviceTwin::Get(1).frames, 0u);
    DeviceTwin::LetOpenEnd(true);
    // A box shown before the window waits for the open alone; the output stays to be taken.
    aside.Join();
    std::unique_ptr<plat::SdlPcmOutput> output = aside.Take();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(DeviceTwin::starts, 1) << "audio started once";
    EXPECT_EQ(DeviceTwin::nextId, 3u) << "the mix's device and the prompt lane's opened";
    EXPECT_NE(DeviceTwin::Get(1).openedOn, program);
    EXPECT_TRUE(DeviceTwin::Get(1).started);
    EXPECT_EQ(output->HoldFrames(), plat::SoundHold::kFirstFrames);
    EXPECT_EQ(aside.Take(), nullptr) << "handed over once";

    plat::PcmBufferDesc desc;
    desc.bytes = 4000 * 4;
    auto buffer = output->CreateBuffer(desc);
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    ASSERT_TRUE(buffer->Lock(0, desc.bytes, &first, &firstBytes, &second, &secondBytes));
    auto* samples = static_cast<int16_t*>(first);
    for (uint32_t i = 0; i < firstBytes / 2; ++i) samples[i] = static_cast<int16_t>(1000 + i);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    ASSERT_TRUE(buffer->Play(false));
    std::vector<int16_t> heard;
    ASSERT_TRUE(DeviceTwin::Block(1, &heard));
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0], 1000) << "from its first sample";
    EXPECT_EQ(heard[3], 1003);
}

// Stderr stays the program's own while the device opens beside it: what the program says
// there meanwhile, as a lost display is said from the middle of a window-system call, is kept.
TEST_F(SdlPcmOutputTest, StderrStaysTheProgramsWhileADeviceOpensAside) {
    DeviceTwin::Reset();
    DeviceTwin::LetOpenEnd(false);
    testing::internal::CaptureStderr();
    std::unique_ptr<plat::SdlPcmOutput> output;
    {
        plat::SdlPcmOutputAside aside(SchedulerTwin(), DeviceTwin::Calls());
        ASSERT_TRUE(DeviceTwin::AwaitOpenRunning());
        static const char kSaid[] = "the program's words\n";
        EXPECT_EQ(write(STDERR_FILENO, kSaid, sizeof kSaid - 1), static_cast<ssize_t>(sizeof kSaid - 1));
        DeviceTwin::LetOpenEnd(true);
        output = aside.Take();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the program's words\n");
    EXPECT_NE(output, nullptr);
}

// What the sound libraries print while a device with a longer hold opens on the side thread
// is held back from stderr; what the program says meanwhile waits and is not lost with it.
TEST_F(SdlPcmOutputTest, WordsSaidWhileADeviceOpensBesideThePlayingOneAreNotLost) {
    DeviceTwin::Reset();
    DeviceTwin::openAside = true;
    plat::ScopedVirtualClock clock(1000);
    plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(output.Open());
    ASSERT_TRUE(DeviceTwin::Block(1));
    DeviceTwin::LetOpenEnd(false);
    testing::internal::CaptureStderr();
    output.NoteGap();
    output.Tend();
    ASSERT_TRUE(DeviceTwin::AwaitOpenRunning());
    std::fputs("a sound library's report\n", stderr);
    std::atomic<bool> saying{false};
    std::thread program([&saying] {
        saying = true;
        plat::SayOnStderr("the program's words\n");
    });
    while (!saying) std::this_thread::yield();
    // Time for the words to reach stderr, were it not held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DeviceTwin::LetOpenEnd(true);
    program.join();
    EXPECT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the program's words\n");
}

// Without a device Take says so and hands over nothing, and SDL's audio ends beside the
// program; an output never taken is closed with its device.
TEST_F(SdlPcmOutputTest, AnOutputOpenedAsideWithoutADeviceOrNeverTaken) {
    DeviceTwin::Reset();
    DeviceTwin::noDevice = true;
    {
        plat::SdlPcmOutputAside aside(SchedulerTwin(), DeviceTwin::Calls());
        testing::internal::CaptureStderr();
        EXPECT_EQ(aside.Take(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "no sound device: the game runs without sound\n");
    }
    plat::AwaitSdlAudioEnd();
    EXPECT_EQ(DeviceTwin::quits, 1);
    EXPECT_NE(DeviceTwin::quitOn, std::this_thread::get_id());

    DeviceTwin::Reset();
    { plat::SdlPcmOutputAside aside(SchedulerTwin(), DeviceTwin::Calls()); }
    EXPECT_EQ(DeviceTwin::Get(1).closes, 1);
    EXPECT_EQ(DeviceTwin::quits, 1);
}

// The feeding thread comes back late with the short hold. A lateness that nearly emptied what
// the server held takes a longer hold, the step that rides it out. While a click's sound shares
// the one device, only the part the thread's own wait for a processor explains counts: a stall
// of the server or the machine would otherwise make every later click's sound later; with the
// click's sound on a device of its own, all of it counts.
TEST_F(SdlPcmOutputTest, WhatLatenessMakesTheHoldGrow) {
    const struct {
        double lateMs, waitedMs;
        uint32_t shared, apart;  // the next hold (0: it stays) with one device and with two
    } cases[] = {
        {30, 30, plat::SoundHold::kSecondFrames, plat::SoundHold::kSecondFrames},
        {60, 59, plat::SoundHold::kThirdFrames, plat::SoundHold::kThirdFrames},
        {200, 198, plat::SoundHold::kMostFrames, plat::SoundHold::kMostFrames},
        {20, 20, 0, 0},  // the server still held a third of the hold
        // Late, yet not kept from a processor: the server or the machine stalled.
        {200, 2, 0, plat::SoundHold::kMostFrames},
    };
    for (const auto& c : cases) {
        for (const bool apart : {false, true}) {
            DeviceTwin::Reset();
            DeviceTwin::oneAtATime = !apart;
            plat::ScopedVirtualClock clock(1000);
            waitedUs = 0;
            plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
            ASSERT_TRUE(output.Open());
            ASSERT_EQ(output.PromptApart(), apart);
            // A second of blocks on time, each waiting a little for its processor, then one late.
            const double blockMs = plat::SoundHold::kFirstFrames * 1000.0 / plat::SoundHold::kRate;
            double at = 1000;
            for (int i = 0; i < 30; ++i) {
                at += blockMs;
                clock.clock().Set(static_cast<uint32_t>(at));
                waitedUs += 300;
                ASSERT_TRUE(DeviceTwin::Block(1));
            }
            EXPECT_FALSE(output.GapNoted());
            at += blockMs + c.lateMs;
            clock.clock().Set(static_cast<uint32_t>(at));
            waitedUs += static_cast<int64_t>(c.waitedMs * 1000);
            ASSERT_TRUE(DeviceTwin::Block(1));
            const uint32_t next = apart ? c.apart : c.shared;
            const std::string what = std::to_string(c.lateMs) + " ms late, " + std::to_string(c.waitedMs) +
                                     " ms of it waiting, " + (apart ? "two devices" : "one device");
            EXPECT_EQ(output.GapNoted(), next != 0) << what;
            if (next == 0) continue;
            // A driver with one device opens it anew as the second; with two, the third is the step.
            const uint32_t stepped = apart ? 3 : 2;
            ASSERT_TRUE(TendUntil(output, [&] { return DeviceTwin::Get(stepped).started; })) << what;
            EXPECT_EQ(DeviceTwin::Get(stepped).frames, next) << what;
        }
    }
}

// A driver with one device: the playing device is closed and opened anew with the longer
// hold, and the program's thread goes on meanwhile as it does with two.
TEST_F(SdlPcmOutputTest, ADriverWithOneDeviceReopensItWithoutHoldingTheProgram) {
    DeviceTwin::Reset();
    DeviceTwin::openAside = true;
    DeviceTwin::oneAtATime = true;
    const std::thread::id program = std::this_thread::get_id();
    {
        plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
        ASSERT_TRUE(output.Open());
        ASSERT_TRUE(DeviceTwin::Block(1));
        DeviceTwin::LetCloseEnd(false);
        output.NoteGap();
        ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::ClosesRunning() > 0; }))
            << "the playing device is closed while the program goes on";
        output.Tend();
        EXPECT_EQ(DeviceTwin::Get(1).closes, 0);
        DeviceTwin::LetCloseEnd(true);
        ASSERT_TRUE(TendUntil(output, [&] { return output.HoldFrames() != 0 && DeviceTwin::Get(2).started; }));
        EXPECT_NE(DeviceTwin::Get(1).closedOn, program);
        EXPECT_NE(DeviceTwin::Get(2).openedOn, program);
        EXPECT_EQ(DeviceTwin::Get(2).frames, plat::SoundHold::After(plat::SoundHold::kFirstFrames));
        EXPECT_EQ(output.HoldFrames(), DeviceTwin::Get(2).frames);
        EXPECT_TRUE(DeviceTwin::Block(2));
        EXPECT_TRUE(output.Adapts());
    }
    EXPECT_EQ(DeviceTwin::Get(2).closes, 1);
}

// PULSE_LATENCY_MSEC is the game's from the window backend's start to the end of the process
// (the name stays among its own): `body` runs in a child process that takes it so, the player
// having set it to `players` (null: not at all). What fails there is said on stderr.
template <class Body>
void WithTheServerHoldTaken(const char* players, Body body) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            if (players)
                setenv("PULSE_LATENCY_MSEC", players, 1);
            else
                unsetenv("PULSE_LATENCY_MSEC");
            plat::TakeServerHold();
            body();
            std::fflush(stdout);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The client library reads PULSE_LATENCY_MSEC at each open: the music's device asks for twice
// its hold there (the server puts half into the sink's buffer, which the click's short device
// keeps small), the click's device for nothing, and the variable is empty again after each open.
// A hold the player set is theirs and stays; an empty value sets none.
TEST_F(SdlPcmOutputTest, EachOpenOfTheMusicsDeviceTellsTheServerItsHold) {
    const struct {
        const char* players;
        const char* music;  // during the first open of the music's device
        const char* click;  // during the click's device's open
        const char* after;  // between opens
        const char* stepped;  // during the open of the 70 ms device ("" where the hold stays)
    } cases[] = {
        {nullptr, "69", "", "", "139"},
        {"", "69", "", "", "139"},
        {"300", "300", "300", "300", ""},
    };
    for (const auto& c : cases) {
        const std::string what = c.players ? std::string("the player's \"") + c.players + "\"" : "none set";
        WithTheServerHoldTaken(c.players, [&] {
            DeviceTwin::Reset();
            DeviceTwin::holdsApart = true;
            plat::ScopedVirtualClock clock(1000);
            plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
            ASSERT_TRUE(output.Open());
            EXPECT_EQ(DeviceTwin::Get(1).serverHold, c.music) << what;
            EXPECT_EQ(DeviceTwin::Get(2).serverHold, c.click) << what;
            EXPECT_STREQ(std::getenv("PULSE_LATENCY_MSEC"), c.after) << what;
            EXPECT_EQ(output.Adapts(), *c.stepped != 0) << what;
            if (!output.Adapts()) return;
            ASSERT_TRUE(DeviceTwin::Block(1));
            output.NoteGap();
            ASSERT_TRUE(TendUntil(output, [] { return DeviceTwin::Get(3).started; }));
            EXPECT_EQ(DeviceTwin::Get(3).serverHold, c.stepped) << what;
            EXPECT_STREQ(std::getenv("PULSE_LATENCY_MSEC"), c.after) << what;
        });
    }
}

// Plays `ms` of blocks on device `id` at their pace on the virtual clock, tending the output
// after each, as its timer does.
void Play(plat::SdlPcmOutput& output, plat::VirtualClock& clock, uint32_t id, double ms) {
    const double blockMs = DeviceTwin::Get(id).frames * 1000.0 / plat::SoundHold::kRate;
    double at = clock.NowMs();
    for (double played = 0; played < ms; played += blockMs) {
        at += blockMs;
        clock.Set(static_cast<uint32_t>(at));
        ASSERT_TRUE(DeviceTwin::Block(id));
        output.Tend();
    }
}

// A grown hold is kept for the rest of the run however long the blocks come on time: after a
// step down, the next stall that it rode out cut the music. A lateness still makes it grow.
TEST_F(SdlPcmOutputTest, AGrownHoldStaysAfterALongQuietStretch) {
    DeviceTwin::Reset();
    plat::ScopedVirtualClock clock(1000);
    plat::SdlPcmOutput output(SchedulerTwin(), DeviceTwin::Calls());
    ASSERT_TRUE(output.Open());
    const auto music = Steady(output, 100, false);
    ASSERT_TRUE(DeviceTwin::Block(1));
    output.NoteGap();
    output.Tend();
    DeviceTwin::TakeOver(output, 3);
    ASSERT_EQ(output.HoldFrames(), plat::SoundHold::kSecondFrames);

    Play(output, clock.clock(), 3, 5 * 60 * 1000);
    EXPECT_EQ(output.StepTo(), 0u);
    EXPECT_EQ(DeviceTwin::Get(4).frames, 0u) << "no device opened beside";
    EXPECT_EQ(DeviceTwin::Get(3).closes, 0);
    std::vector<int16_t> heard;
    ASSERT_TRUE(DeviceTwin::Block(3, &heard));
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kSecondFrames);
    EXPECT_EQ(heard.front(), 100) << "the music goes on on the grown hold";

    output.NoteGap();
    output.Tend();
    DeviceTwin::TakeOver(output, 4);
    EXPECT_EQ(output.HoldFrames(), plat::SoundHold::kThirdFrames);
}

}  // namespace
