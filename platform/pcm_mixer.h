// The mixer behind every sound backend: it keeps the buffers' samples and state and
// renders all playing buffers into 16-bit stereo at 44,100 Hz (resampled to that rate,
// scaled by volume and pan, summed, clipped). The window backend calls Render from its
// audio thread; the test backend calls it when a test wants samples. One mutex guards
// all of it, and the rendering side touches only plain data behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/pcm_output.h"

namespace plat {

class PcmMixer : public PcmOutput {
public:
    static constexpr int kOutputRate = 44100;

    PcmMixer();
    ~PcmMixer() override;

    std::unique_ptr<PcmBuffer> CreateBuffer(const PcmBufferDesc& desc) override;
    // Kept for what it says; the mix itself is always 16-bit stereo at kOutputRate.
    bool SetFormat(const PcmFormat& format) override;
    PcmFormat Format() const override;

    // Which buffers a render takes: all, or those made prompt (PcmBufferDesc) or the rest alone,
    // for a backend that hands the two to the server apart.
    enum class Lanes { kAll, kPrompt, kSteady };
    // Overwrites out with the next frames of the mix (interleaved left, right).
    void Render(int16_t* out, size_t frames, Lanes lanes = Lanes::kAll);

    size_t BufferCount() const;
    // How the lock lends its holder the priority of a thread waiting for it (PTHREAD_PRIO_*).
    int LockProtocol() const;
    size_t PlayingCount() const;

    // Linear gain of a volume in hundredths of a decibel, 16.16 fixed point (0 for silence).
    static int32_t GainOf(int hundredthsDb);

    struct Core;

protected:
    std::shared_ptr<Core> core_;
};

}  // namespace plat
