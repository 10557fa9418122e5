// Sound on SDL's audio device: 16-bit stereo at 44,100 Hz, filled by the mixer from
// SDL's audio thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/pcm_mixer.h"
#include "platform/sound_hold.h"
#include "platform/thread_priority.h"

namespace plat {

class SdlPcmOutput final : public PcmMixer {
public:
    // SDL asks the sound server to hold one block ahead of what plays: the block is the hold.
    // It starts at SoundHold::kFirstFrames and grows after a gap (SoundHold), unless the
    // player's PULSE_LATENCY_MSEC, read by the server's client library, sets the hold.
    // The thread that feeds the server must come back within the hold, so it runs at
    // real-time priority where the system allows it.
    // Above all ordinary work, below the sound server's own threads (5 by its default).
    static constexpr int kRealTimePriority = 4;

    explicit SdlPcmOutput(const SchedulerCalls& scheduler = SystemScheduler());
    ~SdlPcmOutput() override;
    // Opens the default device and starts it; false when there is none, said in one line
    // on stderr (what the sound libraries print meanwhile is held back).
    bool Open();

    // After a gap: a device with the next hold is opened beside the playing one; it plays
    // silence until the server takes its sound, then the mix moves over to it, and the old
    // device is closed once what it held has played. A driver that opens one device at a
    // time has its device opened anew instead.
    void Tend() override;

    // The hold of the device the mix goes to, in frames.
    uint32_t HoldFrames() const;
    // Whether gaps make the hold grow.
    bool Adapts() const { return adapts_; }
    // What the audio thread does when it finds that the server ran dry.
    void NoteGap() { gap_.store(true); }

private:
    struct Feed;
    std::unique_ptr<Feed> OpenFeed(uint32_t frames, bool waiting);
    void CloseFeed(std::unique_ptr<Feed>& feed);
    static void Fill(void* feed, uint8_t* stream, int bytes);

    const SchedulerCalls& scheduler_;
    std::unique_ptr<Feed> playing_;
    std::unique_ptr<Feed> next_;     // opened, waiting for the server to take its sound
    std::unique_ptr<Feed> leaving_;  // the mix has moved on; closed once its hold has played
    uint64_t leaveAtMs_ = 0;
    std::atomic<Feed*> mixTo_{nullptr};
    std::atomic<bool> gap_{false};
    bool adapts_ = true;
    bool started_ = false;
};

}  // namespace plat
