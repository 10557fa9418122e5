// The music service: one current piece at a time, changed with a cross-fade (the old
// piece fades out on its own stream while the new one fades in), music numbers mapped to
// file names, a user volume (master) and a volume of the current piece (track), and an
// enable switch. The frame step calls Update once a frame to drop finished pieces.
#pragma once
#include "engine/base/object.h"
#include "engine/sound/pcm_interfaces.h"

struct IGStream;

inline constexpr GUID CLSID_GearMusicMng = MakeGUID("{5E5A2FB6-A83E-49AE-BE98-2EFE5B8A456C}");
inline constexpr GUID IID_IGMusicMng = MakeGUID("{426C0A81-9BA6-4CE9-8506-FEC3241FC75A}");

struct IGMusicMng : IUnknown {
    virtual HRESULT Initialize(IGPcmDevice* device) = 0;
    virtual HRESULT Terminate() = 0;
    // The device with a reference for the caller; E_FAIL without one.
    virtual HRESULT GetDevice(IGPcmDevice** out) = 0;
    // A null path forgets the number.
    virtual HRESULT SetMusicName(int number, const char* path) = 0;
    // An unknown number stops the music.
    virtual HRESULT PlayNo(int number, bool loop, int fadeInMs, int fadeOutMs, int startPosition) = 0;
    virtual HRESULT PlayStream(IGStream* source, bool loop, int fadeInMs, int fadeOutMs, int startPosition) = 0;
    // The piece that plays already (same name, case aside) plays on untouched.
    virtual HRESULT Play(const char* path, bool loop, int fadeInMs, int fadeOutMs, int startPosition) = 0;
    virtual HRESULT Stop(int fadeOutMs) = 0;
    virtual bool IsPlaying() = 0;
    virtual HRESULT SetEnable(bool enable) = 0;
    virtual HRESULT SetMasterVolume(int hundredthsDb) = 0;
    virtual HRESULT SetTrackVolume(int hundredthsDb) = 0;
    virtual bool IsEnabled() = 0;
    virtual int GetMasterVolume() = 0;
    virtual int GetTrackVolume() = 0;
    virtual HRESULT Update() = 0;
    virtual int GetPlayTime() = 0;
    // 1 without a record; 0 otherwise (nothing filled when no piece sounds).
    virtual int GetLevel(PcmLevelInfo* info) = 0;
    virtual int GetLengthMs() = 0;
};
