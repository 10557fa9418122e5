// Sound effects: ids with their memory copies, channels by handle, streamed loops and
// plays by name.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/sound/i_se_mng.h"

class GearSeMng : public GearUnknownImpl<IGSeMng> {
public:
    // One play of a sound: a copy of a loaded effect, or a stream of its own.
    struct PlayingInfo {
        ref_ptr<IGPcmBase> sound;
        bool loop = false;
        bool inUse = false;
        int startFrame = 0;
        int handle = -1;
        int channelVolume = 0;
    };

    GearSeMng() = default;
    ~GearSeMng() override;

    HRESULT Initialize(IGPcmDevice* device) override;
    HRESULT Terminate() override;
    HRESULT GetDevice(IGPcmDevice** out) override;
    HRESULT Load(int id, const char* path, int copies) override;
    HRESULT Update() override;
    bool HasEndingSounds() override;
    HRESULT PlayFile(const char* path, bool loop, int* handle) override;
    HRESULT Play(int id, bool loop, int* handle) override;
    HRESULT Stop(int handle) override;
    bool IsPlaying(int handle) override;
    HRESULT StopId(int id) override;
    bool IsPlayingId(int id) override;
    HRESULT StopAll() override;
    HRESULT SetEnable(bool enable) override;
    HRESULT SetMasterVolume(int hundredthsDb) override;
    HRESULT SetPlayVolume(int hundredthsDb) override;
    bool IsEnabled() override { return enabled_; }
    int GetMasterVolume() override { return master_; }
    int GetPlayVolume() override { return playVolume_; }
    HRESULT SetChannelVolume(int handle, int hundredthsDb) override;
    int GetChannelVolume(int handle) override;
    HRESULT SetChannelPan(int handle, int pan) override;
    HRESULT Reserved(int) override { return S_OK; }

    // For tests: the channels open now, and the sound behind a handle.
    size_t ChannelCount() const { return channels_.size(); }
    IGPcmBase* SoundOf(int handle);

private:
    struct Entry {
        std::string path;
        std::vector<std::shared_ptr<PlayingInfo>> copies;
        bool playedThisFrame = false;
    };

    HRESULT StartChannel(const std::shared_ptr<PlayingInfo>& info, int* handle);
    void Finish(PlayingInfo& info);
    PlayingInfo* Channel(int handle);

    ref_ptr<IGPcmDevice> device_;
    std::map<int, Entry> sounds_;
    std::map<int, std::shared_ptr<PlayingInfo>> channels_;
    int master_ = 0;
    int playVolume_ = 0;
    bool enabled_ = true;
    int frame_ = 1;
    int nextHandle_ = 0;
};
