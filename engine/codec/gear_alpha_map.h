// The engine's alpha map (IGAlphaMap). Its pitch always equals its width.
#pragma once
#include <memory>

#include "engine/codec/alpha_map.h"

class GearAlphaMap final : public GearUnknownImpl<IGAlphaMap> {
public:
    static constexpr uint32_t kHeaderSize = 20;
    // The header keeps 16-bit sides: a larger map is refused by Save.
    static constexpr int kMaxSide = 65535;

    HRESULT Create(int width, int height) override;
    HRESULT CreateFromBg(IGBg* image) override;
    HRESULT FreeBits() override;
    HRESULT Clear() override;
    const SIZE* GetSize() override { return &size_; }
    uint8_t* GetBits() override { return bits_.get(); }
    int GetPitch() override { return pitch_; }
    HRESULT Save(IGStream* out) override;
    HRESULT Load(IGStream* in) override;
    bool CanLoad(IGStream* in) override;

private:
    std::unique_ptr<uint8_t[]> bits_;
    SIZE size_{0, 0};
    int pitch_ = 0;
};
