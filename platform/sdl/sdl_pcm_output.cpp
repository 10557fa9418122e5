#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/sdl/sdl_platform.h"

namespace plat {

SdlPcmOutput::~SdlPcmOutput() {
    // Closing waits for a running callback, so the mixer outlives the audio thread's use.
    if (device_) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {

// The sound libraries below SDL report every device they try on stderr; the player
// hears of a missing device once, from us.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

bool SdlPcmOutput::Open() {
    bool opened = false;
    {
        QuietStderr quiet;
        opened = OpenDevice();
    }
    if (!opened) std::fputs("no sound device: the game runs without sound\n", stderr);
    return opened;
}

bool SdlPcmOutput::OpenDevice() {
    // SDL's audio thread asks for real-time scheduling, through the desktop's real-time helper
    // where there is one, in place of a lower nice value, which counts for nothing against
    // the busy programs of other sessions.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBlockFrames;
    want.callback = &SdlPcmOutput::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

namespace {

// SDL asks for the highest real-time priority, which the limit of an audio group refuses; one
// within that limit still runs ahead of ordinary work. Where neither is allowed the thread
// keeps what it has.
void KeepAheadOfOrdinaryWork() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && (policy == SCHED_RR || policy == SCHED_FIFO))
        return;
    rlimit limit{};
    param.sched_priority = SdlPcmOutput::kRealTimePriority;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
        limit.rlim_cur < static_cast<rlim_t>(param.sched_priority))
        param.sched_priority = static_cast<int>(limit.rlim_cur);
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

}  // namespace

void SdlPcmOutput::Fill(void* self, uint8_t* stream, int bytes) {
    static thread_local bool raised = false;
    if (!raised) {
        raised = true;
        KeepAheadOfOrdinaryWork();
    }
    static_cast<SdlPcmOutput*>(self)->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

std::unique_ptr<PcmOutput> SdlPlatform::OpenPcmOutput() {
    auto output = std::make_unique<SdlPcmOutput>();
    if (!output->Open()) return nullptr;
    return output;
}

}  // namespace plat
