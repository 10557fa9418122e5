// The calls every playable sound offers, answered by a sound that plays nothing: the
// base of the silent sounds that stand in when there is no sound output.
#pragma once
#include "engine/sound/pcm_interfaces.h"

template <class Sound>
class GearNullPcm : public GearUnknownImpl<Sound> {
public:
    HRESULT Play(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetVolume(int) override { return S_OK; }
    HRESULT SetFrequency(int) override { return S_OK; }
    HRESULT SetPan(int) override { return S_OK; }
    int GetVolume() override { return 0; }
    bool IsPlaying() override { return false; }
    int GetFrequency() override { return 0; }
    int GetPan() override { return 0; }
    int GetLevel(PcmLevelInfo*) override { return 0; }
    HRESULT Open(IGStream*, IGPcmDecoder*) override { return S_OK; }
    HRESULT OpenFile(const char*, IGPcmDecoder*) override { return S_OK; }
};
