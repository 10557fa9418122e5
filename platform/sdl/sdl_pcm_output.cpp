#include "platform/sdl/sdl_pcm_output.h"

#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/window.h"

namespace plat {

namespace {

// The sound libraries below SDL report every device they try on stderr; the player
// hears of a missing device once, from us.
class QuietStderr {
public:
    QuietStderr() : hold_(StderrHold()) {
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
    // The program's own words wait meanwhile.
    std::lock_guard<std::mutex> hold_;
    int saved_;
};

// Read by the sound server's client library at each open. SDL asks the server to hold one block
// ahead; this asks for more, while SDL's thread goes on handing over blocks of the size asked.
constexpr const char* kServerHold = "PULSE_LATENCY_MSEC";
// Set once, before other threads start.
bool g_serverHoldOurs = false;

// The server's hold for one open; the variable is empty, and means nothing to the library, before
// and after. The open runs on the thread that asks for it.
class ServerHoldForOpen {
public:
    // The server puts half of what it is asked for into the sink's own buffer, which a click's
    // short hold on the same sink keeps small: the stream itself holds the rest.
    explicit ServerHoldForOpen(uint32_t frames)
        : set_(ChangeOwnEnvironment(kServerHold, std::to_string(2 * SoundHold::HeldUs(frames) / 1000))) {}
    ~ServerHoldForOpen() {
        if (set_) ChangeOwnEnvironment(kServerHold, "");
    }
    ServerHoldForOpen(const ServerHoldForOpen&) = delete;
    ServerHoldForOpen& operator=(const ServerHoldForOpen&) = delete;

private:
    bool set_;
};

// A hold the player set for the server is theirs; ours would only be judged against the wrong one.
// The client library takes an empty value for none, and so does the game.
bool PlayerSetServerHold() {
    const char* set = std::getenv(kServerHold);
    return !g_serverHoldOurs && set && *set;
}

uint32_t OpenSdlDevice(uint32_t frames, void (*fill)(void*, uint8_t*, int), void* feed, uint32_t* had) {
    SDL_AudioSpec want{};
    want.freq = PcmMixer::kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<uint16_t>(frames);
    want.callback = fill;
    want.userdata = feed;
    SDL_AudioSpec have{};
    const uint32_t device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    *had = have.samples;
    return device;
}

// ALSA's reports go through its own error handler, found in the loaded library: ALSA lies
// below SDL, and the game does not link it itself.
void SilentAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// A line of the trace, led by the clock's time, to be set beside a recording.
template <class... Args>
void Trace(const char* format, Args... args) {
    char text[160];
    const int led = std::snprintf(text, sizeof text, "sound at %u ms: ", CurrentClock().NowMs());
    std::snprintf(text + led, sizeof text - static_cast<size_t>(led), format, args...);
    DebugOutput(text);
}

void SilenceAlsaReports() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(&SilentAlsaReport);
}

// SDL's audio ending beside the program's thread; only that thread starts and joins it.
SDL_Thread* g_audioEnd = nullptr;

void EndAudioAside(const AudioDeviceCalls& devices) {
    AwaitSdlAudioEnd();
    auto end = [](void* calls) {
        static_cast<const AudioDeviceCalls*>(calls)->quitAudio();
        return 0;
    };
    g_audioEnd = SDL_CreateThread(end, "sound end", const_cast<AudioDeviceCalls*>(&devices));
    if (!g_audioEnd) devices.quitAudio();
}

}  // namespace

const AudioDeviceCalls& SdlAudioDevices() {
    static const AudioDeviceCalls calls{[] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; },
                                        [] { SDL_QuitSubSystem(SDL_INIT_AUDIO); },
                                        &OpenSdlDevice,
                                        [](uint32_t device) { SDL_PauseAudioDevice(device, 0); },
                                        [](uint32_t device) { SDL_CloseAudioDevice(device); },
                                        [] {
                                            const char* driver = SDL_GetCurrentAudioDriver();
                                            return g_serverHoldOurs && driver &&
                                                   std::strcmp(driver, "pulseaudio") == 0;
                                        },
                                        [] { return true; }};
    return calls;
}

void TakeServerHold() {
    // An empty value holds nothing for the client library: the player set no hold.
    if (const char* set = std::getenv(kServerHold); set && !*set) unsetenv(kServerHold);
    g_serverHoldOurs = SetOwnEnvironment(kServerHold, "");
}

void AwaitSdlAudioEnd() {
    if (g_audioEnd) SDL_WaitThread(g_audioEnd, nullptr);
    g_audioEnd = nullptr;
}

// One opened device and what its audio thread keeps.
struct SdlPcmOutput::Feed {
    SdlPcmOutput* output;
    uint32_t hold;  // what the server holds ahead, in frames
    uint32_t device = 0;
    GapWatch watch;
    // Touched by the device's own thread only, once it runs.
    bool waiting;  // opened beside a playing device, to take the mix over from it
    bool prompt = false;  // mixes the prompt lane alone, on the short hold for good
    bool raised = false;
    int64_t mixedUs = -1;  // when it last took a block of the mix
    size_t silentFrames = 0;  // silence still to lead the mix, having taken it over
    HoldJudge judge{};
    int64_t waitedUs = -1;  // the thread's wait for a processor, in all, at its last block
};

SdlPcmOutput::SdlPcmOutput(const SchedulerCalls& scheduler, const AudioDeviceCalls& devices)
    : scheduler_(scheduler), devices_(devices) {}

SdlPcmOutput::~SdlPcmOutput() {
    // Closing waits for a running callback, so the mixer outlives the audio threads' use.
    JoinAside();
    CloseFeed(opened_);
    CloseFeed(next_);
    CloseFeed(leaving_);
    CloseFeed(playing_);
    CloseFeed(prompt_);
    if (started_) devices_.quitAudio();
}

bool SdlPcmOutput::Open() {
    PrepareOpen();
    return FinishOpen(OpenDevice(true));
}

void SdlPcmOutput::PrepareOpen() {
    // Audio given up before has ended before it starts again.
    AwaitSdlAudioEnd();
    // SDL's audio thread asks for real-time scheduling, through the desktop's real-time
    // helper where there is one, in place of a lower nice value, which counts for nothing
    // against the busy programs of other sessions.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
}

bool SdlPcmOutput::OpenDevice(bool quiet) {
    std::optional<QuietStderr> held;
    if (quiet) held.emplace();
    if (devices_.startAudio()) {
        started_ = true;
        holdsApart_ = devices_.holdsApart();
        playing_ = OpenFeed(SoundHold::kFirstFrames, false);
    }
    if (!playing_) return false;
    // A click's sound goes on the short hold even once the music's has grown. A driver that
    // opens one device at a time refuses it, and the one device mixes everything.
    prompt_ = OpenFeed(SoundHold::kFirstFrames, false, true);
    if (prompt_) lanes_.store(Lanes::kSteady);
    return true;
}

bool SdlPcmOutput::FinishOpen(bool opened) {
    if (!opened) {
        // Its end would hold the game's first picture for up to a tenth of a second.
        if (std::exchange(started_, false)) EndAudioAside(devices_);
        SayOnStderr("no sound device: the game runs without sound\n");
        return false;
    }
    adapts_.store(!PlayerSetServerHold());
    mixTo_.store(playing_.get());
    return true;
}

std::unique_ptr<SdlPcmOutput::Feed> SdlPcmOutput::OpenFeed(uint32_t hold, bool waiting, bool prompt) {
    // Short blocks under a long hold: a thread kept from its processor for most of the hold
    // still finds room for its next block.
    const uint32_t frames = holdsApart_ ? std::min(hold, SoundHold::kFirstFrames) : hold;
    auto feed = std::make_unique<Feed>(Feed{this, hold, 0, GapWatch(hold), waiting, prompt});
    uint32_t had = frames;
    {
        std::optional<ServerHoldForOpen> held;
        if (holdsApart_ && !prompt) held.emplace(hold);
        feed->device = devices_.open(frames, &SdlPcmOutput::Fill, feed.get(), &had);
    }
    if (feed->device == 0) return nullptr;
    // What the device runs at; its thread calls nothing of ours until it is started.
    feed->hold = holdsApart_ ? std::max(hold, had) : had;
    feed->watch = GapWatch(feed->hold);
    devices_.start(feed->device);
    return feed;
}

void SdlPcmOutput::CloseFeed(std::unique_ptr<Feed>& feed) {
    if (feed && feed->device) devices_.close(feed->device);
    feed.reset();
}

void SdlPcmOutput::Aside(uint32_t hold, std::unique_ptr<Feed> feed) {
    JoinAside();
    asked_ = hold;
    closing_ = std::move(feed);
    aside_.store(true);
    side_ = devices_.openAside() ? SDL_CreateThread(&SdlPcmOutput::Side, "sound device", this) : nullptr;
    // Without a thread of its own, here and now.
    if (!side_) Side(this);
}

int SdlPcmOutput::Side(void* data) {
    SdlPcmOutput& output = *static_cast<SdlPcmOutput*>(data);
    if (output.closing_) {
        output.CloseFeed(output.closing_);
    } else {
        QuietStderr quiet;
        output.opened_ = output.OpenFeed(output.asked_, true);
        if (!output.opened_) output.OpenAlone(output.asked_);
    }
    output.aside_.store(false);
    return 0;
}

void SdlPcmOutput::JoinAside() {
    if (side_) SDL_WaitThread(side_, nullptr);
    side_ = nullptr;
}

uint32_t SdlPcmOutput::HoldFrames() const {
    const Feed* feed = mixTo_.load();
    return feed ? feed->hold : 0;
}

uint32_t SdlPcmOutput::StepTo() const { return asked_ != 0 ? asked_ : next_ ? next_->hold : 0; }

void SdlPcmOutput::Tend() {
    if (aside_.load()) return;
    JoinAside();
    const uint32_t nowMs = CurrentClock().NowMs();
    if (asked_ != 0) {
        asked_ = 0;
        next_ = std::move(opened_);
    }
    // The trace tells of late blocks and steps, from the program's thread.
    if (const int64_t late = lateUs_.exchange(0); late > 0 && DebugOutputEnabled())
        Trace("a block came %lld ms late, the hold %u ms\n", static_cast<long long>(late / 1000),
              HoldFrames() * 1000u / kOutputRate);
    if (next_ && mixTo_.load() == next_.get()) {
        if (DebugOutputEnabled())
            Trace("the mix moved to the %u ms hold after %u ms of silence\n", next_->hold * 1000u / kOutputRate,
                  movedSilenceFrames_.load() * 1000u / kOutputRate);
        leaving_ = std::move(playing_);
        playing_ = std::move(next_);
        // What the old device still holds plays out first.
        leaveAtMs_ = nowMs + leaving_->hold * 1000u / kOutputRate + 50;
    }
    if (leaving_ && TimeReached(nowMs, leaveAtMs_)) {
        Aside(0, std::move(leaving_));
        return;
    }
    // A late block noted while the mix moves counts once it has moved.
    // A grown hold is never given back: the next stall after a step down cut the music, where
    // the longer hold rode it out.
    if (!adapts_.load() || !playing_ || next_ || leaving_ || !gap_.exchange(false)) return;
    // Where the server holds apart, a stream holding 150 ms holds what that of a player's
    // PULSE_LATENCY_MSEC=300 does (the server puts the rest into the sink, which the click's short
    // device keeps small here): a longer one made voices later than that hold by as much again.
    const uint32_t most = holdsApart_ ? SoundHold::kThirdFrames : SoundHold::kMostFrames;
    const uint32_t hold = std::min(SoundHold::After(playing_->hold, gapLateUs_.exchange(0)), most);
    if (hold <= playing_->hold) return;
    if (DebugOutputEnabled())
        Trace("the hold grows from %u to %u ms\n", playing_->hold * 1000u / kOutputRate,
              hold * 1000u / kOutputRate);
    Aside(hold, nullptr);
}

void SdlPcmOutput::OpenAlone(uint32_t hold) {
    // A driver that opens one device at a time: this one is opened anew, and what it held is
    // lost. Should that fail, the hold it had is taken again, for good.
    const uint32_t held = playing_->hold;
    mixTo_.store(nullptr);
    CloseFeed(playing_);
    playing_ = OpenFeed(hold, false);
    if (!playing_) {
        adapts_.store(false);
        playing_ = OpenFeed(held, false);
    }
    mixTo_.store(playing_.get());
}

void SdlPcmOutput::Fill(void* data, uint8_t* stream, int bytes) {
    Feed& feed = *static_cast<Feed*>(data);
    SdlPcmOutput& output = *feed.output;
    if (!feed.raised) {
        feed.raised = true;
        // SDL asks for the highest real-time priority, which the limit of an audio group refuses.
        KeepAheadOfOrdinaryWork(output.scheduler_, kRealTimePriority);
    }
    const size_t frames = static_cast<size_t>(bytes) / 4;
    if (feed.prompt) {
        // Its server running dry now and then cuts a short sound, where a longer hold would make
        // every click's sound later.
        output.Render(reinterpret_cast<int16_t*>(stream), frames, Lanes::kPrompt);
        return;
    }
    auto* samples = reinterpret_cast<int16_t*>(stream);
    // The two devices of a step take the mix in turn, never both at once.
    std::lock_guard turn(output.mixTurn_);
    const auto now = static_cast<int64_t>(CurrentClock().NowUs());
    Feed* mixTo = output.mixTo_.load();
    if (mixTo != &feed) {
        // The old device plays silence once the mix has moved on, while what it holds runs out.
        if (!feed.waiting || !mixTo) {
            std::memset(stream, 0, static_cast<size_t>(bytes));
            return;
        }
        // A new device takes the mix at its first block, which the server starts playing as soon
        // as it holds enough: silence first, as long as the old one's last block still plays (its
        // hold from when it took that block), so that the mix goes on where that ends, neither cut
        // nor played twice. What the server held before that block is not known here; leaving it
        // out plays that much twice, never a gap.
        if (mixTo->mixedUs >= 0) {
            const int64_t left = SoundHold::HeldUs(mixTo->hold) - (now - mixTo->mixedUs);
            feed.silentFrames = static_cast<size_t>(std::max<int64_t>(0, left)) * kOutputRate / 1000000;
        }
        // Once only: left in its turn, it must not take the mix back from the next one.
        feed.waiting = false;
        output.movedSilenceFrames_.store(static_cast<uint32_t>(feed.silentFrames));
        output.mixTo_.store(&feed);
    }
    const size_t silent = std::min(frames, feed.silentFrames);
    feed.silentFrames -= silent;
    std::memset(samples, 0, silent * 4);
    output.Render(samples + silent * 2, frames - silent, output.lanes_.load());
    feed.mixedUs = now;
    const int64_t late = feed.watch.Block(now, static_cast<uint32_t>(frames));
    if (late >= SoundHold::HeldUs(feed.hold) / 2) RaiseTo(output.lateUs_, late);
    // With a click's sound on a device of its own, any lateness that nearly emptied the music's
    // hold counts, whoever kept the feeding thread; sharing one device with it, only the
    // thread's own wait does, lest a stall elsewhere make every later click's sound later.
    int64_t since = -1;
    if (!output.PromptApart()) {
        const int64_t waited = output.scheduler_.waitedUs();
        if (waited >= 0 && feed.waitedUs >= 0) since = waited - feed.waitedUs;
        feed.waitedUs = waited;
    }
    if (output.adapts_.load() && feed.judge.Block(feed.hold, late, since)) output.NoteGap(feed.judge.LateUs());
}

SdlPcmOutputAside::SdlPcmOutputAside(const SchedulerCalls& scheduler, const AudioDeviceCalls& devices)
    : output_(std::make_unique<SdlPcmOutput>(scheduler, devices)) {
    output_->PrepareOpen();
    // Stderr stays the program's while the device opens beside it (a lost display is said
    // there meanwhile). ALSA, which reports every device it tries, keeps quiet from now on:
    // set again later, its handler would change under ALSA's threads.
    SilenceAlsaReports();
    thread_ = SDL_CreateThread(&SdlPcmOutputAside::Run, "sound open", this);
    // Without a thread of its own, here and now.
    if (!thread_) opened_ = output_->OpenDevice(true);
}

SdlPcmOutputAside::~SdlPcmOutputAside() { Join(); }

int SdlPcmOutputAside::Run(void* aside) {
    auto& self = *static_cast<SdlPcmOutputAside*>(aside);
    self.opened_ = self.output_->OpenDevice(false);
    return 0;
}

void SdlPcmOutputAside::Join() {
    if (!thread_) return;
    SDL_WaitThread(thread_, nullptr);
    thread_ = nullptr;
}

std::unique_ptr<SdlPcmOutput> SdlPcmOutputAside::Take() {
    if (!output_) return nullptr;
    Join();
    std::unique_ptr<SdlPcmOutput> output = std::move(output_);
    if (!output->FinishOpen(opened_)) return nullptr;
    return output;
}

std::unique_ptr<PcmOutput> SdlPlatform::OpenPcmOutput() {
    if (soundAside_) {
        std::unique_ptr<SdlPcmOutput> output = soundAside_->Take();
        soundAside_.reset();
        return output;
    }
    auto output = std::make_unique<SdlPcmOutput>();
    if (!output->Open()) return nullptr;
    return output;
}

void SdlPlatform::AwaitPcmOutputAside() {
    if (soundAside_) soundAside_->Join();
}

void SdlPlatform::OpenPcmOutputAside() {
    if (!started_ || soundAside_) return;
    // SDL's hints are a list that setting a new one relinks, and the open reads it: the one
    // the program's thread sets meanwhile (for the renderer) exists before, with no value,
    // so that setting it changes only its own value.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr, SDL_HINT_DEFAULT);
    soundAside_ = std::make_unique<SdlPcmOutputAside>();
}

}  // namespace plat
