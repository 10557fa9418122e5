// PNG pictures through the PNG library: every colour type and depth comes out as 8-bit
// blue, green, red, alpha; text chunks before the image data become the picture's named
// information blocks. The option tag "<png alpha=enable>" or "<png alpha=disable>"
// overrides whether the picture carries alpha. A damaged file answers E_FAIL.
#pragma once
#include <cstdint>

#include "engine/base/ref_ptr.h"
#include "engine/codec/bg_codec.h"
#include "engine/codec/codec_option.h"

class GearPNGLoader final : public GearUnknownImpl<IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* in) override;
    // Alpha when the picture has an alpha channel or a transparency chunk.
    HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) override;
    // The position is restored in every case.
    HRESULT Load(IGStream* in, IGBg** out, bool dibSection) override;
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

private:
    GearCodecOption option_;
};
