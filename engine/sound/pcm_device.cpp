/*
 * Runs the sound output for one window. Initialize opens the platform output, sets 16-bit 44100 Hz
 * stereo, hooks the window and starts a timer. It also takes a root job from the registry. On each
 * timer message OnMessage steps that job tree and tends the output. Terminate undoes all of this;
 * Initialize and the destructor both call it. The live set holds uncounted pointers that sounds
 * add and remove themselves, and the device walks it to stop them all or to apply a new master
 * volume.
 */
#include "engine/sound/pcm_device.h"

#include <vector>

#include "engine/registry/interface_mng.h"
#include "engine/sound/pcm_mem.h"
#include "engine/sound/pcm_stream.h"

GearPcmDevice::GearPcmDevice() = default;

GearPcmDevice::~GearPcmDevice() {
    Terminate();
    window_.Release();
}

HRESULT GearPcmDevice::Initialize(IGWindow* window) {
    // A second start lets go of everything the first one made.
    Terminate();
    window_ = ref_ptr<IGWindow>(window);
    // With no window or no platform window, no output opens and the start fails after cleaning up.
    plat::Window* hwnd = window ? window->GetHWND() : nullptr;
    if (hwnd) output_ = hwnd->platform().OpenPcmOutput();
    if (!output_) {
        Terminate();
        return E_FAIL;
    }
    SetFormat(16, 44100, 2);

    hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearPcmDevice::OnMessage));
    // The hook is what carries the timer messages to OnMessage.
    window->AddHook(hook_.Get());
    timerWindow_ = hwnd;
    timerId_ = 0;
    hwnd->platform().SetTimer(*hwnd, timerId_, kTimerPeriodMs);

    // The root job is optional: without a registry or job, OnMessage only tends the output.
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
        IUnknown* made = nullptr;
        if (SUCCEEDED(mng->CreateInstance(CLSID_GearRootJob, &made)) && made) {
            rootJob_ = ref_ptr<GearRootJob>(static_cast<GearRootJob*>(made));
            // The reference that CreateInstance handed out is let go once ref_ptr holds the job.
            made->Release();
        }
    }
    return S_OK;
}

HRESULT GearPcmDevice::Terminate() {
    // A copy: a sound may leave the set while it stops.
    const std::vector<IGPcmBase*> sounds(live_.begin(), live_.end());
    for (IGPcmBase* sound : sounds)
        if (live_.count(sound)) sound->Stop();
    // Jobs are detached before the timer stops, so no frame runs them after Terminate.
    if (rootJob_.Get()) rootJob_->DetachAll();
    rootJob_.Release();
    // The window may have gone before us: its platform window is asked for afresh.
    plat::Window* hwnd = window_.Get() ? window_->GetHWND() : nullptr;
    // The timer is killed only on the platform window it was set on.
    if (hwnd && hwnd == timerWindow_) hwnd->platform().KillTimer(*hwnd, timerId_);
    timerWindow_ = nullptr;
    if (window_.Get() && hook_.Get()) window_->RemoveHook(hook_.Get());
    hook_.Release();
    output_.reset();
    return S_OK;
}

HRESULT GearPcmDevice::SetFormat(int bitsPerSample, int samplesPerSecond, int channels) {
    // Without an output the format is not kept, yet the call still returns S_OK.
    if (output_) output_->SetFormat(plat::PcmFormat{bitsPerSample, channels, samplesPerSecond});
    return S_OK;
}

HRESULT GearPcmDevice::SetMasterVolume(int hundredthsDb) {
    // The same value changes nothing and touches no sound.
    if (hundredthsDb == masterVolume_) return S_OK;
    masterVolume_ = hundredthsDb;
    // Each sound applies its own volume again, now combined with the new master.
    const std::vector<IGPcmBase*> sounds(live_.begin(), live_.end());
    for (IGPcmBase* sound : sounds)
        if (live_.count(sound)) sound->SetVolume(sound->GetVolume());
    return S_OK;
}

template <class Null, class Live, class Sound, class... Args>
HRESULT GearPcmDevice::MakeSound(Sound** out, Args... args) {
    if (!out) return E_FAIL;
    Sound* made = nullptr;
    // Without an output the sound is a silent one outside the live set.
    if (!output_) {
        made = new Null();
    } else {
        // A live sound gets this device and the extra arguments (for streams, the prompt flag).
        auto* sound = new Live(this, args...);
        AddLiveSound(sound);
        made = sound;
    }
    // This is the caller's reference.
    made->AddRef();
    *out = made;
    return S_OK;
}

HRESULT GearPcmDevice::CreatePcmMem(IGPcmMem** out) {
    return MakeSound<GearNullPcmMem, GearPcmMem>(out);
}

HRESULT GearPcmDevice::CreatePcmStream(IGPcmStream** out) {
    return MakeSound<GearNullPcmStream, GearPcmStream>(out, false);
}

HRESULT GearPcmDevice::CreatePromptPcmStream(IGPcmStream** out) {
    return MakeSound<GearNullPcmStream, GearPcmStream>(out, true);
}

HRESULT GearPcmDevice::CreateSoundBuffer(const plat::PcmBufferDesc& desc, std::unique_ptr<plat::PcmBuffer>* out) {
    if (!out) return E_FAIL;
    // The result is emptied first, so every failure leaves it empty.
    out->reset();
    if (!output_) return E_FAIL;
    *out = output_->CreateBuffer(desc);
    return *out ? S_OK : E_FAIL;
}

void GearPcmDevice::AddLiveSound(IGPcmBase* sound) {
    if (sound) live_.insert(sound);
}

void GearPcmDevice::RemoveLiveSound(IGPcmBase* sound) { live_.erase(sound); }

intptr_t GearPcmDevice::OnMessage(plat::Window*, const plat::Message& message, GearWindowCallbackInfo&) {
    // Any message loop delivers the timer: the pumps keep running inside boxes and menus.
    if (message.kind != plat::Msg::Timer) return 0;
    // Jobs run before the output is tended, so what they wrote this period is already in place.
    if (rootJob_.Get()) rootJob_->RunFrame();
    if (output_) output_->Tend();
    return 0;
}
