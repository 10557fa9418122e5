// The test twin of the sound output: the same mixer as the window backend, rendered only
// when a test asks for samples, and a record of what the program asked of the device.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pcm_mixer.h"

namespace plat {

class HeadlessPlatform;

class HeadlessPcmOutput final : public PcmMixer {
public:
    explicit HeadlessPcmOutput(HeadlessPlatform* platform = nullptr) : platform_(platform) {}
    ~HeadlessPcmOutput() override;

    std::unique_ptr<PcmBuffer> CreateBuffer(const PcmBufferDesc& desc) override;
    bool SetFormat(const PcmFormat& format) override;

    // The next frames of the mix, interleaved left and right.
    std::vector<int16_t> RenderFrames(size_t frames, Lanes lanes = Lanes::kAll);

    void Tend() override { ++tends; }

    std::vector<PcmFormat> formats;  // every SetFormat, in order
    int buffersMade = 0;
    int tends = 0;

private:
    HeadlessPlatform* platform_;
};

}  // namespace plat
