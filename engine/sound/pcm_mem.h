// Memory sounds: a WAVE file decoded whole into one output buffer when it is opened, so
// it starts again and again with no decoding work (sound effects; copies of one effect
// play over each other). GearNullPcmMem stands in when there is no sound output.
#pragma once
#include <memory>

#include "engine/base/ref_ptr.h"
#include "engine/sound/null_pcm.h"
#include "engine/sound/pcm_interfaces.h"

class GearPcmMem : public GearUnknownImpl<IGPcmMem> {
public:
    // Made by the device, which enters it into its live set.
    explicit GearPcmMem(IGPcmDevice* device);
    ~GearPcmMem() override;

    HRESULT Play(bool loop) override;
    HRESULT Stop() override;
    HRESULT SetVolume(int hundredthsDb) override;
    HRESULT SetFrequency(int hertz) override;
    HRESULT SetPan(int pan) override;
    int GetVolume() override { return volume_; }
    bool IsPlaying() override;
    int GetFrequency() override;
    int GetPan() override { return pan_; }
    int GetLevel(PcmLevelInfo*) override { return 0; }
    HRESULT Open(IGStream* source, IGPcmDecoder* decoder) override;
    HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) override;
    HRESULT Close() override;
    int GetDataSize() override { return dataSize_; }
    HRESULT Duplicate(IGPcmMem** out) override;

    plat::PcmBuffer* Buffer() const { return buffer_.get(); }

private:
    // A buffer for that many bytes of the format, made by the device.
    std::unique_ptr<plat::PcmBuffer> MakeBuffer(const plat::PcmFormat& format, uint32_t bytes);

    ref_ptr<IGPcmDevice> device_;
    std::unique_ptr<plat::PcmBuffer> buffer_;
    int dataSize_ = 0;
    int volume_ = 0;
    int pan_ = 0;
};

// Plays nothing and answers 0 (GetVolume: silent).
class GearNullPcmMem : public GearNullPcm<IGPcmMem> {
public:
    int GetVolume() override { return plat::kPcmVolumeMin; }
    HRESULT Close() override { return S_OK; }
    int GetDataSize() override { return 0; }
    HRESULT Duplicate(IGPcmMem** out) override;
};
