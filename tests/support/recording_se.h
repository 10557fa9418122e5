// A sound-effect service that plays nothing and notes what it was asked: files played
// (their channels the test stops or finds playing), ids played, stops and channel volumes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/sound/i_se_mng.h"

class RecordingSe final : public GearUnknownImpl<IGSeMng> {
public:
    HRESULT Initialize(IGPcmDevice*) override { return S_OK; }
    HRESULT Terminate() override { return S_OK; }
    // No device: any caller asking for one gets a failure.
    HRESULT GetDevice(IGPcmDevice**) override { return E_FAIL; }
    HRESULT Load(int, const char*, int) override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    HRESULT PlayFile(const char* path, bool loop, int* handle) override {
        // Each request is noted, with " loop" appended for a looping one, even when failPlays then
        // makes it fail.
        played.push_back(std::string(path) + (loop ? " loop" : ""));
        // With failPlays set, no handle is given, and the caller's handle is left as it was.
        if (failPlays) return E_FAIL;
        *handle = next++;
        playing[*handle] = true;
        return S_OK;
    }
    // Memory sounds by id start no channel here; the id is noted.
    HRESULT Play(int id, bool, int*) override {
        playedIds.push_back(id);
        return E_FAIL;
    }
    HRESULT Stop(int handle) override {
        stopped.push_back(handle);
        // A stopped handle stays in playing as false, so IsPlaying answers false for it, as for a
        // handle never given.
        playing[handle] = false;
        return S_OK;
    }
    // count comes first, so asking about an unknown handle adds no entry to playing.
    bool IsPlaying(int handle) override { return playing.count(handle) && playing[handle]; }
    HRESULT StopId(int) override { return S_OK; }
    bool IsPlayingId(int) override { return false; }
    HRESULT StopAll() override { return S_OK; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetMasterVolume(int) override { return S_OK; }
    HRESULT SetPlayVolume(int) override { return S_OK; }
    bool IsEnabled() override { return true; }
    int GetMasterVolume() override { return 0; }
    int GetPlayVolume() override { return 0; }
    HRESULT SetChannelVolume(int handle, int level) override {
        // Every level is kept in order; GetChannelVolume reports the last one, or 0 if none was
        // set.
        volumes[handle].push_back(level);
        return S_OK;
    }
    int GetChannelVolume(int handle) override { return volumes[handle].empty() ? 0 : volumes[handle].back(); }
    HRESULT SetChannelPan(int, int) override { return S_OK; }
    HRESULT Reserved(int) override { return S_OK; }

    std::vector<std::string> played;
    std::vector<int> playedIds;
    std::vector<int> stopped;
    std::map<int, bool> playing;
    std::map<int, std::vector<int>> volumes;
    int next = 7;
    bool failPlays = false;
};
