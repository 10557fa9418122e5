/*
 * Keeps an 8-bit alpha map with one byte per pixel and a pitch equal to its width, and moves it in
 * and out of a compact file form. Create and CreateFromBg free the old bytes first and allocate
 * zeroed storage; CreateFromBg then fills it from a 32-bit picture's weighted brightness, scaled
 * by the picture's alpha when it has one. Save writes a 20-byte header followed by the LZSS-packed
 * bytes. Load checks that header against the stream before allocating, and replaces the old map
 * only once decoding succeeds. CanLoad only peeks at the magic and puts the stream position back.
 */
#include "engine/codec/gear_alpha_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/codec/little_endian.h"
#include "engine/codec/pgx_codec.h"
#include "engine/stream/lzss.h"

namespace {

using codec_le::PutU32;
using codec_le::U16;
using codec_le::U32;

constexpr uint8_t kMagic[4] = {'A', 'M', 'A', 'P'};

}  // namespace

HRESULT GearAlphaMap::Create(int width, int height) {
    if (width < 0 || height < 0) return E_FAIL;
    FreeBits();
    // The product is taken in size_t, so 65535 × 65535 cannot overflow int; a zero side leaves
    // bits_ null but still records the size.
    const size_t count = size_t(width) * size_t(height);
    if (count) {
        // The trailing () zero-fills; nothrow turns an allocation failure into E_FAIL, and the map
        // has already been freed by then.
        bits_.reset(new (std::nothrow) uint8_t[count]());
        if (!bits_) return E_FAIL;
    }
    size_ = SIZE{width, height};
    pitch_ = width;
    return S_OK;
}

HRESULT GearAlphaMap::CreateFromBg(IGBg* image) {
    if (!image) return E_FAIL;
    FreeBits();
    const SIZE size = *image->GetSize();
    if (FAILED(Create(size.cx, size.cy))) return E_FAIL;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(image->GetBitsConst());
    // A picture without pixels leaves the map sized but all zero.
    if (!source) return S_OK;
    const bool alpha = image->HasAlpha();
    const int sourcePitch = image->GetPitch();
    for (int y = 0; y < size.cy; ++y) {
        const uint8_t* p = source + size_t(y) * sourcePitch;
        uint8_t* row = bits_.get() + size_t(y) * pitch_;
        // The source is four bytes per pixel, and its rows are stepped by its own pitch rather
        // than by width.
        for (int x = 0; x < size.cx; ++x, p += 4) {
            // Weights 117 + 600 + 306 = 1023: the result never reaches 255.
            const uint32_t luma = 600u * p[1] + 306u * p[2] + 117u * p[0];
            // Without alpha, dividing the weighted sum by 1024 gives 0..254; with alpha,
            // multiplying by p[3] and shifting by 18 divides by 1024·256, e.g. white at alpha 128
            // gives 128·260865 >> 18 = 127.
            row[x] = static_cast<uint8_t>(alpha ? (p[3] * luma) >> 18 : luma >> 10);
        }
    }
    return S_OK;
}

HRESULT GearAlphaMap::FreeBits() {
    bits_.reset();
    size_ = SIZE{0, 0};
    pitch_ = 0;
    return S_OK;
}

HRESULT GearAlphaMap::Clear() {
    if (bits_) std::memset(bits_.get(), 0, size_t(pitch_) * size_t(size_.cy));
    return S_OK;
}

HRESULT GearAlphaMap::Save(IGStream* out) {
    if (!out || !bits_ || size_.cx > kMaxSide || size_.cy > kMaxSide) return E_FAIL;
    // Pitch equals width, so this counts every byte of the map.
    const uint32_t count = uint32_t(pitch_) * uint32_t(size_.cy);
    ref_ptr<IGBuffer> packed = GearLZSSEncodeToBuffer(bits_.get(), count);
    if (!packed.Get()) return E_FAIL;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    // Sides are stored as little-endian 16-bit values; the kMaxSide check above keeps them from
    // losing bits.
    header[4] = uint8_t(size_.cx);
    header[5] = uint8_t(size_.cx >> 8);
    header[6] = uint8_t(size_.cy);
    header[7] = uint8_t(size_.cy >> 8);
    // The field at offset 8 is written as the constant 8, and Load reads nothing from it.
    PutU32(header + 8, 8);
    PutU32(header + 12, packed->GetSize());
    // The unpacked size, which Load requires to equal width × height.
    PutU32(header + 16, uint32_t(size_.cx) * uint32_t(size_.cy));
    if (out->Write(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    return out->Write(packed->GetData(), packed->GetSize()) == packed->GetSize() ? S_OK : E_FAIL;
}

HRESULT GearAlphaMap::Load(IGStream* in) {
    if (!in) return E_FAIL;
    uint8_t header[kHeaderSize];
    if (in->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, 4) != 0) return E_FAIL;
    const int width = int(U16(header + 4)), height = int(U16(header + 6));
    const uint32_t packedSize = U32(header + 12), unpackedSize = U32(header + 16);
    // Checked against the header and the stream before anything is allocated.
    const uint32_t size = in->GetSize(), at = in->Tell();
    // E.g. a 100×50 header must give unpackedSize 5000, a packedSize no larger than the bytes left
    // after the header, and 5000 no more than LZSS can produce from packedSize bytes, so a forged
    // header cannot ask for a huge allocation.
    if (width == 0 || height == 0 || unpackedSize != uint32_t(width) * uint32_t(height) || packedSize == 0 ||
        packedSize > (size > at ? size - at : 0) || unpackedSize > GearLZSSMaxDecoded(packedSize))
        return E_FAIL;
    std::vector<uint8_t> packed(packedSize);
    if (in->Read(packed.data(), packedSize) != packedSize) return E_FAIL;
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[unpackedSize]);
    if (!bits) return E_FAIL;
    uint8_t* target = bits.get();
    GearLZSS lzss;
    // Decoding goes into a local buffer, so a failure leaves the previous map untouched.
    if (lzss.DecodeToSize(packed.data(), packedSize, &target, unpackedSize, nullptr, false) != 0) return E_FAIL;
    bits_ = std::move(bits);
    size_ = SIZE{width, height};
    pitch_ = width;
    return S_OK;
}

bool GearAlphaMap::CanLoad(IGStream* in) {
    if (!in) return false;
    const uint32_t start = in->Tell();
    uint8_t header[kHeaderSize];
    const bool read = in->Read(header, kHeaderSize) == kHeaderSize;
    // The position is restored whether or not the read succeeded, so the next loader asked starts
    // at the same place.
    in->Seek(start);
    return read && std::memcmp(header, kMagic, 4) == 0;
}
