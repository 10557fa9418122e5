// The sound output service: opens the platform's sound output, makes memory and
// streamed sounds (silent stand-ins when there is no output), applies one master volume
// to every live sound, and steps a job tree of its own on a 50 ms window timer, so the jobs that feed
// streamed sound run inside any message loop, not only the game's frames.
#pragma once
#include <memory>
#include <set>

#include "engine/base/ref_ptr.h"
#include "engine/frame/window.h"
#include "engine/job/root_job.h"
#include "engine/sound/pcm_interfaces.h"

class GearPcmDevice : public GearUnknownImpl<IGPcmDevice> {
public:
    static constexpr uint32_t kTimerPeriodMs = 50;

    GearPcmDevice();
    ~GearPcmDevice() override;

    // E_FAIL when no output opens (or there is no window): the device then makes silent sounds.
    HRESULT Initialize(IGWindow* window) override;
    HRESULT Terminate() override;
    HRESULT SetFormat(int bitsPerSample, int samplesPerSecond, int channels) override;
    HRESULT SetMasterVolume(int hundredthsDb) override;
    int GetMasterVolume() override { return masterVolume_; }
    HRESULT CreatePcmMem(IGPcmMem** out) override;
    HRESULT CreatePcmStream(IGPcmStream** out) override;
    HRESULT CreatePromptPcmStream(IGPcmStream** out) override;
    HRESULT CreateSoundBuffer(const plat::PcmBufferDesc& desc, std::unique_ptr<plat::PcmBuffer>* out) override;
    GearRootJob* GetRootJob() override { return rootJob_.Get(); }
    void AddLiveSound(IGPcmBase* sound) override;
    void RemoveLiveSound(IGPcmBase* sound) override;

    bool HasOutput() const { return output_ != nullptr; }
    size_t LiveCount() const { return live_.size(); }

private:
    // A sound for the caller (one reference): the silent Null without an output, else a
    // Live one entered into the live set.
    template <class Null, class Live, class Sound, class... Args>
    HRESULT MakeSound(Sound** out, Args... args);
    intptr_t OnMessage(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info);

    ref_ptr<IGWindow> window_;
    std::unique_ptr<plat::PcmOutput> output_;
    ref_ptr<IGWindowHook> hook_;
    std::set<IGPcmBase*> live_;  // not counted: each sound leaves when destroyed
    plat::Window* timerWindow_ = nullptr;
    uintptr_t timerId_ = 0;
    int masterVolume_ = 0;
    ref_ptr<GearRootJob> rootJob_;
};
