#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>

#include <cstdio>

#include "platform/sdl/sdl_platform.h"

namespace plat {

SdlPcmOutput::~SdlPcmOutput() {
    // Closing waits for a running callback, so the mixer outlives the audio thread's use.
    if (device_) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlPcmOutput::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return false;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlPcmOutput::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlPcmOutput::Fill(void* self, uint8_t* stream, int bytes) {
    static_cast<SdlPcmOutput*>(self)->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

std::unique_ptr<PcmOutput> SdlPlatform::OpenPcmOutput() {
    auto output = std::make_unique<SdlPcmOutput>();
    if (!output->Open()) return nullptr;
    return output;
}

}  // namespace plat
