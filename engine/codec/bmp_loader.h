// Uncompressed Windows bitmaps of 16 (5-5-5), 24 and 32 bits, stored bottom-up or
// top-down; colour tables are never read. The picture is made without an alpha flag,
// 32-bit files keeping their fourth byte in the pixels. The option text is ignored.
#pragma once
#include <cstdint>

#include "engine/base/ref_ptr.h"
#include "engine/codec/bg_codec.h"
#include "engine/codec/codec_option.h"

class GearBMPLoader final : public GearUnknownImpl<IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* in) override;
    // What Load makes of the file: its height positive, alpha off.
    HRESULT GetInfo(IGStream* in, GearBgLoadInfo* out) override;
    // On success the stream is left after the pixel rows; on failure where it was.
    HRESULT Load(IGStream* in, IGBg** out, bool dibSection) override;
    void SetOption(std::string text) override { option_.Set(std::move(text)); }

    struct Header {
        static constexpr uint32_t kFileHeaderSize = 14;
        static constexpr uint32_t kInfoHeaderSize = 40;
        uint16_t type = 0;
        uint32_t offBits = 0;
        uint32_t infoSize = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint16_t bitCount = 0;
        uint32_t compression = 0;

        int32_t AbsHeight() const { return height < 0 ? -height : height; }
        // Bytes of one stored row, padded to 4.
        uint64_t Stride() const { return (uint64_t(bitCount) * uint64_t(width) / 8 + 3) / 4 * 4; }
        // Where the rows begin, from the file's start.
        uint32_t RowsAt() const { return offBits > kInfoHeaderSize ? offBits : kFileHeaderSize + kInfoHeaderSize; }
    };

private:
    // The two headers at the stream's position, which is put back; false when they are short.
    static bool PeekHeader(IGStream* in, Header* header);
    // A file this loader reads in full: "BM", uncompressed, 16, 24 or 32 bits, a sound
    // size and every row inside the stream.
    static bool Readable(IGStream* in, const Header& header);
    GearCodecOption option_;
};
