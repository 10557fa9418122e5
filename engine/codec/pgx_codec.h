// PGX, the engine's own lossless picture file: a 32-byte header, an optional sealed
// information-block section, then the pixels (blue, green, red, alpha; rows top to
// bottom) packed with the engine's LZSS. In the file the first 4 packed bytes are
// random; the true ones stand in header bytes 4-7. Both codecs ignore their option text.
#pragma once
#include <cstdint>

#include "engine/base/ref_ptr.h"
#include "engine/codec/bg_codec.h"
#include "engine/codec/codec_option.h"

struct GearPGXHeader {
    static constexpr uint32_t kSize = 32;
    static constexpr uint32_t kAlpha = 0x1;
    static constexpr uint32_t kInfoSection = 0x10000000;
    // Far beyond any picture of the game; keeps a damaged size from asking for gigabytes.
    static constexpr int32_t kMaxSide = 32767;
    static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

    uint8_t firstPacked[4] = {};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
    uint32_t packedSize = 0;

    // "PGX" in any case, then a zero byte.
    static bool HasMagic(const uint8_t* bytes);
    static GearPGXHeader Parse(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// The most bytes an LZSS stream of packedSize bytes can unpack to (every token a
// longest match), so a size that claims more is damage, caught before allocating.
uint64_t GearLZSSMaxDecoded(uint64_t packedSize);

class GearPGXLoader final : public GearUnknownImpl<IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* in) override;
    HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) override;
    // E_FAIL, with the position restored, for anything but a whole and sound file.
    HRESULT Load(IGStream* in, IGBg** out, bool dibSection) override;
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

private:
    // Reads the header at the position and moves back; false when it is not PGX.
    static bool PeekHeader(IGStream* in, GearPGXHeader* header);
    GearCodecOption option_;
};

class GearPGXSaver final : public GearUnknownImpl<IGBgSaver> {
public:
    // 1 when the whole file was written, E_FAIL otherwise.
    HRESULT Save(IGStream* out, IGBg* image) override;
    std::string GetDefaultOption() override { return {}; }
    std::string GetOption() override { return option_.Text(); }
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

private:
    GearCodecOption option_;
};
