// sound-tool: plays a WAVE file (PCM, IMA ADPCM, Ogg Vorbis) through the engine's
// streamed sound on the SDL sound output, with a progress line of played and total time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/classes/class_table.h"
#include "engine/frame/window.h"
#include "engine/registry/interface_mng.h"
#include "engine/sound/pcm_device.h"
#include "engine/sound/pcm_interfaces.h"
#include "engine/stream/file_stream.h"
#include "platform/clock.h"
#include "platform/pcm_output.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/text_encoding.h"

namespace {

// Printed with exit status 2 whenever the command line does not fit.
constexpr char kUsage[] =
    "usage: sound-tool play FILE.wav [--loop] [--fade-in MS] [--seconds N]\n"
    "Plays the file once (or looping, to its \"loop\" cue) and shows played / total time.\n"
    "--seconds stops after N seconds with a one-second fade-out.\n";

// Minutes, seconds and tenths, with a negative time shown as zero: 75300 ms gives 75300/60000 = 1,
// 75300/1000 % 60 = 15 and 75300/100 % 10 = 3, so "1:15.3".
std::string Clock(int ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%d", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
    return text;
}

// Takes only a whole decimal word from 0 to 86 400 000, the milliseconds of a day. An empty word
// or trailing characters are refused. The same bound serves --fade-in (milliseconds) and
// --seconds.
bool ParseInt(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 24 * 3600 * 1000L) return false;
    *out = static_cast<int>(v);
    return true;
}

// The steps run in a fixed order: the window, then the device that needs it, then the file, the
// stream and the decoder opened together, the format check, and finally Play. After that it polls
// every 100 ms until the sound stops. Any failure prints a reason and returns 1.
int Play(const char* path, bool loop, int fadeInMs, int seconds) {
    ref_ptr<IGWindow> window(new GearWindow());
    // A hidden window carries the device's pump timer.
    if (FAILED(window->Create("sound-tool", 0, 0, 0, 64, 64, "sound-tool"))) {
        std::fprintf(stderr, "sound-tool: no window for the sound timer\n");
        return 1;
    }
    ref_ptr<GearPcmDevice> device(new GearPcmDevice());
    if (FAILED(device->Initialize(window.Get()))) {
        std::fprintf(stderr, "sound-tool: no sound output\n");
        return 1;
    }
    ref_ptr<GearFileStream> file(new GearFileStream());
    // The engine's file stream is given the path converted from UTF-8 to CP932.
    if (!file->Open(plat::Utf8ToCp932(path).c_str(), "rb")) {
        std::fprintf(stderr, "sound-tool: cannot open %s\n", path);
        return 1;
    }
    ref_ptr<IGPcmStream> sound;
    // Neither creation is checked where it happens; a missing stream or decoder is caught by the
    // test that follows.
    device->CreatePcmStream(reinterpret_cast<IGPcmStream**>(sound.Receive()));
    ref_ptr<IGPcmDecoder> decoder;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearPcmDecoder, decoder.ReceiveUnknown());
    if (!sound.Get() || !decoder.Get() || FAILED(sound->Open(file.Get(), decoder.Get()))) {
        std::fprintf(stderr, "sound-tool: %s is not a WAVE file the engine decodes\n", path);
        return 1;
    }
    // Samples the sound output cannot take, or a header that sizes them wrong, would pass
    // as a silent play of no length.
    const WAVEFORMATEX* format = decoder->GetFormat();
    const plat::PcmFormat samples{format->wBitsPerSample, format->nChannels, static_cast<int>(format->nSamplesPerSec)};
    // The header's block size must equal what its bit depth and channel count give.
    if (!samples.Valid() || format->nBlockAlign != samples.BlockAlign()) {
        std::fprintf(stderr,
                     "sound-tool: %s holds %d-bit samples in %d channels at %u Hz, %d bytes a frame; the engine "
                     "plays 8- or 16-bit samples in 1 to 8 channels at 100 to 200000 Hz, each frame as long as "
                     "its samples\n",
                     path, format->wBitsPerSample, format->nChannels, static_cast<unsigned>(format->nSamplesPerSec),
                     format->nBlockAlign);
        return 1;
    }
    sound->SetFade(fadeInMs, 1000);
    if (FAILED(sound->Play(loop))) {
        std::fprintf(stderr, "sound-tool: the sound does not start\n");
        return 1;
    }
    // Read once after Play. When it is not above zero, both uses of it below are skipped, which
    // also keeps the modulo from dividing by zero.
    const int total = sound->GetLengthMs();
    const uint32_t start = plat::CurrentClock().NowMs();
    bool stopping = false;
    while (sound->IsPlaying()) {
        plat::WaitUntil(plat::CurrentClock().NowMs() + 100);
        PcmLevelInfo level;
        level.flags = PCM_LEVEL_TIME;
        sound->GetLevel(&level);
        int played = level.playTimeMs;
        // While looping, the play time keeps growing across passes, so it is folded into one
        // length: with total 60000 and 135000 played, 15000 is shown as "0:15.0".
        if (loop && total > 0) played %= total;
        else if (total > 0 && played > total) played = total;  // the silence after the end
        std::printf("\r%s / %s%s   ", Clock(played).c_str(), Clock(total).c_str(), loop ? " (looping)" : "");
        std::fflush(stdout);
        // Stop is called only once, marked by stopping. The loop goes on until IsPlaying turns
        // false, so the progress line keeps running while the sound ends. The unsigned subtraction
        // stays right across a wrap of the millisecond clock.
        if (seconds > 0 && !stopping && plat::CurrentClock().NowMs() - start >= static_cast<uint32_t>(seconds) * 1000) {
            sound->Stop();
            stopping = true;
        }
    }
    std::printf("\n");
    // The stream is let go while the device that made it is still up; Terminate comes after.
    sound.Release();
    device->Terminate();
    return 0;
}

// argv[2] is the file, and options start at argv[3]. A flag whose number is missing or out of
// range falls through to the unexpected-argument branch.
int Run(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "play") != 0) return std::fputs(kUsage, stderr), 2;
    bool loop = false;
    int fadeIn = 0, seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--loop") {
            loop = true;
        } else if (arg == "--fade-in" && i + 1 < argc && ParseInt(argv[i + 1], &fadeIn)) {
            ++i;
        } else if (arg == "--seconds" && i + 1 < argc && ParseInt(argv[i + 1], &seconds)) {
            ++i;
        } else {
            std::fprintf(stderr, "sound-tool: unexpected %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Only sound is needed: the window that carries the sound's timer is one of SDL's
    // windows without a display, so no X server is asked for.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The platform is made current before the registry exists and unset only after the registry's
    // scope has ended.
    plat::SdlPlatform platform;
    if (!platform.Init()) return 1;
    plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    int result = 0;
    {
        // The registry lives only for the Play call; the inner scope ends it before the platform
        // is unset.
        GearInterfaceMng registry;
        result = Play(argv[2], loop, fadeIn, seconds);
    }
    plat::SetCurrentPlatform(nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
