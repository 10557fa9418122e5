// The sound-effect service. Effects that recur are loaded once under an id as memory
// sounds with a number of copies, so plays overlap; each play gets a channel with a
// handle (counted up from 0, never reused until Terminate) through which it is turned
// up or down or stopped. Looping effects and effects played by name are streamed. The
// frame step calls Update once a frame; an id plays at most once a frame.
#pragma once
#include "engine/base/object.h"
#include "engine/sound/pcm_interfaces.h"

inline constexpr GUID CLSID_GearSeMng = MakeGUID("{CB7589F5-1741-4162-9847-0D6993D6E6E8}");
inline constexpr GUID IID_IGSeMng = MakeGUID("{C4A14D57-8F2C-400E-AA50-2AD1EC5CAF99}");

struct IGSeMng : IUnknown {
    virtual HRESULT Initialize(IGPcmDevice* device) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT GetDevice(IGPcmDevice** out) = 0;
    // A file that does not open gives a silent effect.
    virtual HRESULT Load(int id, const char* path, int copies) = 0;
    virtual HRESULT Update() = 0;
    // Whether a sound that does not loop is playing: Update notices its end.
    virtual bool HasEndingSounds() { return false; }
    // handle: -1 unless a channel was started.
    virtual HRESULT PlayFile(const char* path, bool loop, int* handle) = 0;
    virtual HRESULT Play(int id, bool loop, int* handle) = 0;
    virtual HRESULT Stop(int handle) = 0;
    virtual bool IsPlaying(int handle) = 0;
    virtual HRESULT StopId(int id) = 0;
    virtual bool IsPlayingId(int id) = 0;
    virtual HRESULT StopAll() = 0;
    virtual HRESULT SetEnable(bool enable) = 0;
    virtual HRESULT SetMasterVolume(int hundredthsDb) = 0;
    // The channel volume of channels started afterwards.
    virtual HRESULT SetPlayVolume(int hundredthsDb) = 0;
    virtual bool IsEnabled() = 0;
    virtual int GetMasterVolume() = 0;
    virtual int GetPlayVolume() = 0;
    virtual HRESULT SetChannelVolume(int handle, int hundredthsDb) = 0;
    // The volume last handed to the channel's sound (with the master); 0 when unknown.
    virtual int GetChannelVolume(int handle) = 0;
    virtual HRESULT SetChannelPan(int handle, int pan) = 0;
    virtual HRESULT Reserved(int) = 0;
};
