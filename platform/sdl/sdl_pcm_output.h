// Sound on SDL's audio device: 16-bit stereo at 44,100 Hz, filled by the mixer from
// SDL's audio thread.
#pragma once
#include <cstdint>

#include "platform/pcm_mixer.h"

namespace plat {

class SdlPcmOutput final : public PcmMixer {
public:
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
