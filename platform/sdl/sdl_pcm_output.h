// Sound on SDL's audio device: 16-bit stereo at 44,100 Hz, filled by the mixer from
// SDL's audio thread.
#pragma once
#include <cstdint>

#include "platform/pcm_mixer.h"

namespace plat {

class SdlPcmOutput final : public PcmMixer {
public:
    // Frames the mixer renders at a time, and what SDL asks the sound server to hold ahead of
    // what plays (35 ms): a sound starts about 50 ms after what asked for it. The thread that
    // feeds the server must come back within that time, so it runs at real-time priority
    // where the system allows it; without, a machine busy on every processor is heard as gaps.
    // The player's PULSE_LATENCY_MSEC is read by the server's client library and holds instead.
    static constexpr uint16_t kBlockFrames = 1536;
    // Above all ordinary work, below the sound server's own threads (5 by its default).
    static constexpr int kRealTimePriority = 4;

    SdlPcmOutput() = default;
    ~SdlPcmOutput() override;
    // Opens the default device and starts it; false when there is none, said in one line
    // on stderr (what the sound libraries print meanwhile is held back).
    bool Open();

private:
    bool OpenDevice();
    static void Fill(void* self, uint8_t* stream, int bytes);
    uint32_t device_ = 0;
    bool started_ = false;
};

}  // namespace plat
