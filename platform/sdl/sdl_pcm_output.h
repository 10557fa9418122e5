// Sound on SDL's audio device: 16-bit stereo at 44,100 Hz, filled by the mixer from
// SDL's audio thread.
#pragma once
#include <cstdint>

#include "platform/pcm_mixer.h"

namespace plat {

class SdlPcmOutput final : public PcmMixer {
public:
    // What the sound server holds ahead of what plays. SDL's thread that feeds it from the
    // mixer waits for a processor now and then, on a busy desktop for 150 ms and more, and a
    // buffer that runs dry meanwhile is heard as a gap or a click (the server starts playing
    // again only once it holds enough). 300 ms keeps about 170 ms ahead through such waits;
    // a sound still starts within a third of a second of what asked for it.
    static constexpr int kServerBufferMs = 300;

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
