/*
 * Wraps the shared PcmMixer, which does the mixing, with counts and records of what the program
 * asked. HeadlessPlatform keeps a pointer to the output it opened last, which the output's
 * destructor clears.
 */
#include "platform/headless/headless_pcm_output.h"

#include "platform/headless/headless_platform.h"

namespace plat {

HeadlessPcmOutput::~HeadlessPcmOutput() {
    // A newer output opened since keeps its place.
    if (platform_ && platform_->pcmOutput == this) platform_->pcmOutput = nullptr;
}

std::unique_ptr<PcmBuffer> HeadlessPcmOutput::CreateBuffer(const PcmBufferDesc& desc) {
    auto buffer = PcmMixer::CreateBuffer(desc);
    // Only buffers the mixer made are counted.
    if (buffer) ++buffersMade;
    return buffer;
}

bool HeadlessPcmOutput::SetFormat(const PcmFormat& format) {
    formats.push_back(format);
    return PcmMixer::SetFormat(format);
}

std::vector<int16_t> HeadlessPcmOutput::RenderFrames(size_t frames, Lanes lanes) {
    std::vector<int16_t> out(frames * 2);
    Render(out.data(), frames, lanes);
    return out;
}

std::unique_ptr<PcmOutput> HeadlessPlatform::OpenPcmOutput() {
    ++pcmOpens;
    if (!soundAvailable) return nullptr;
    auto output = std::make_unique<HeadlessPcmOutput>(this);
    pcmOutput = output.get();
    return output;
}

}  // namespace plat
