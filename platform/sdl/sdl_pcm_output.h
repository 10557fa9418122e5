// Sound on SDL's audio device: 16-bit stereo at 44,100 Hz, filled by the mixer from
// SDL's audio thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/pcm_mixer.h"
#include "platform/sound_hold.h"
#include "platform/thread_priority.h"

struct SDL_Thread;

namespace plat {

// Raises value to `to` when it is less, beside other threads that do the same.
inline void RaiseTo(std::atomic<int64_t>& value, int64_t to) {
    int64_t was = value.load();
    while (was < to && !value.compare_exchange_weak(was, to)) {
    }
}

// The calls that start and end SDL's audio and open, start and close a device of 16-bit
// stereo at 44,100 Hz; tests hand in a twin that records them.
struct AudioDeviceCalls {
    // True when the audio started. Its end waits for the driver's own threads: ALSA's device
    // watcher wakes only once a tenth of a second.
    bool (*startAudio)();
    void (*quitAudio)();
    // Asks for blocks of `frames`, each filled by fill(feed, ...) on the device's own thread; the
    // hold, where the driver holds apart from the block, is in PULSE_LATENCY_MSEC meanwhile.
    // Answers the device (0 when refused) and the block it runs at in *had.
    uint32_t (*open)(uint32_t frames, void (*fill)(void* feed, uint8_t* stream, int bytes), void* feed,
                     uint32_t* had);
    void (*start)(uint32_t device);
    // Returns once the device's thread has stopped calling fill: closing a device of the
    // sound server waits for what it holds to play, most of a tenth of a second or more.
    void (*close)(uint32_t device);
    // Whether the started driver can hold more than a block ahead.
    bool (*holdsApart)();
    // Whether the opens and closes that move the mix between devices run on a thread of their
    // own, as the program's thread must not wait for the sound server; a twin may run them at
    // once on the thread that asks, so that they keep step with the blocks it plays.
    bool (*openAside)();
};

// Makes the variable through which the game tells the sound server's client library how far
// ahead to hold, unless the player set it; only before any other thread starts.
void TakeServerHold();

const AudioDeviceCalls& SdlAudioDevices();

// Waits until SDL's audio, given up after no device opened, has ended beside the program's
// thread; before SDL itself ends.
void AwaitSdlAudioEnd();

class SdlPcmOutput final : public PcmMixer {
public:
    // SDL asks the sound server to hold one block ahead of what plays. Where the server's client
    // library is told a longer hold at the open (PULSE_LATENCY_MSEC), the blocks stay short and
    // the thread tops the hold up often; elsewhere the block is the hold. The hold starts at
    // SoundHold::kFirstFrames and grows in steps (SoundHold, HoldJudge), never coming down,
    // unless the player's PULSE_LATENCY_MSEC sets it. Prompt buffers (a click's sound) go through
    // a second device whose hold never grows.
    // The thread that feeds the server must come back within the hold, so it runs at
    // real-time priority where the system allows it.
    // Above all ordinary work, below the sound server's own threads (5 by its default).
    static constexpr int kRealTimePriority = 4;

    explicit SdlPcmOutput(const SchedulerCalls& scheduler = SystemScheduler(),
                          const AudioDeviceCalls& devices = SdlAudioDevices());
    ~SdlPcmOutput() override;
    // Opens the default device and starts it; false when there is none, said in one line
    // on stderr (what the sound libraries print meanwhile is held back). Without a device,
    // SDL's audio ends on a thread of its own, as the program goes on.
    bool Open();

    // After a late block: a device with the next hold is opened beside the playing one; it plays
    // silence until the server takes its sound, then the mix moves over to it, and the old
    // device is closed once what it held has played. Opening and closing run on a thread of
    // their own, one at a time: the program's thread never waits for the sound server, which
    // takes tens of milliseconds to open a device and a tenth of a second or more to close one.
    // A driver that opens one device at a time has its device closed and opened anew on that
    // thread instead, the mix silent meanwhile.
    void Tend() override;

    // The hold of the device the mix goes to, in frames; the prompt lane's, where it has a
    // device of its own, stays SoundHold::kFirstFrames.
    uint32_t HoldFrames() const;
    // The hold of a device being opened or waiting to take the mix; 0 while the hold stays.
    // The program's thread's, as Tend.
    uint32_t StepTo() const;
    bool PromptApart() const { return lanes_.load() == Lanes::kSteady; }
    // Whether late blocks make the hold grow.
    bool Adapts() const { return adapts_.load(); }
    // What the audio thread does when a lateness HoldJudge counts nearly emptied what the server
    // held, the feeding thread having come back `lateUs` late (the next hold rides that out).
    void NoteGap(int64_t lateUs = 0) {
        RaiseTo(gapLateUs_, lateUs);
        gap_.store(true);
    }
    // A late block noted and not yet acted on.
    bool GapNoted() const { return gap_.load(); }

private:
    friend class SdlPcmOutputAside;
    // Open in three steps, for a device opened on another thread: what the program's thread
    // does before, the open itself, and what the program's thread does with its answer.
    // The open holds what the sound libraries print back from stderr when quiet.
    void PrepareOpen();
    bool OpenDevice(bool quiet);
    bool FinishOpen(bool opened);

    struct Feed;
    // A device holding `hold` frames ahead.
    std::unique_ptr<Feed> OpenFeed(uint32_t hold, bool waiting, bool prompt = false);
    void CloseFeed(std::unique_ptr<Feed>& feed);
    void OpenAlone(uint32_t hold);
    // Opens a device holding `hold` frames, or closes `feed`, on the side thread, after what it
    // did before.
    void Aside(uint32_t hold, std::unique_ptr<Feed> feed);
    static int Side(void* output);
    void JoinAside();
    static void Fill(void* feed, uint8_t* stream, int bytes);

    const SchedulerCalls& scheduler_;
    const AudioDeviceCalls& devices_;
    // Closed and opened anew by the side thread for a driver with one device; the program's
    // thread leaves it alone while that thread runs.
    std::unique_ptr<Feed> playing_;
    std::unique_ptr<Feed> next_;     // opened, waiting for the server to take its sound
    std::unique_ptr<Feed> leaving_;  // the mix has moved on; closed once its hold has played
    std::unique_ptr<Feed> prompt_;   // the prompt lane's own device, where a second one opens
    std::atomic<Lanes> lanes_{Lanes::kAll};  // what the devices above mix
    uint32_t leaveAtMs_ = 0;
    // An SDL thread: SDL keeps what it sets per thread (its error message) until such a thread ends.
    SDL_Thread* side_ = nullptr;
    std::atomic<bool> aside_{false};  // the side thread runs
    uint32_t asked_ = 0;              // the hold of a device being opened aside
    std::unique_ptr<Feed> opened_;    // what that open made, null when it failed
    std::unique_ptr<Feed> closing_;   // the device being closed aside
    std::atomic<Feed*> mixTo_{nullptr};
    std::mutex mixTurn_;
    std::atomic<bool> gap_{false};
    std::atomic<int64_t> gapLateUs_{0};  // the longest wait noted since the last step
    std::atomic<int64_t> lateUs_{0};     // the latest block since the last Tend, for the trace
    std::atomic<uint32_t> movedSilenceFrames_{0};  // silence before the mix, at the last move
    std::atomic<bool> adapts_{true};
    bool holdsApart_ = false;  // the driver holds more than a block ahead when asked
    bool started_ = false;
};

// A sound output whose device opens on a thread of its own, begun once SDL's video has started,
// while the program makes its window and renderer: SDL's audio takes tens of milliseconds to
// start and open a device, which the game's first picture need not wait for. Nothing else
// starts or ends SDL's audio meanwhile. Stderr stays the program's own meanwhile; ALSA is
// told to keep its reports from then on.
class SdlPcmOutputAside {
public:
    explicit SdlPcmOutputAside(const SchedulerCalls& scheduler = SystemScheduler(),
                               const AudioDeviceCalls& devices = SdlAudioDevices());
    // An output never taken is closed.
    ~SdlPcmOutputAside();
    SdlPcmOutputAside(const SdlPcmOutputAside&) = delete;
    SdlPcmOutputAside& operator=(const SdlPcmOutputAside&) = delete;

    // Waits for the open and hands the output over, as Open leaves it; null without a device
    // (said on stderr, as Open does) or once taken.
    std::unique_ptr<SdlPcmOutput> Take();
    // Waits for the open alone: before anything else starts one of SDL's subsystems.
    void Join();

private:
    static int Run(void* aside);

    std::unique_ptr<SdlPcmOutput> output_;
    SDL_Thread* thread_ = nullptr;
    bool opened_ = false;  // the thread's answer, read once it has ended
};

}  // namespace plat
