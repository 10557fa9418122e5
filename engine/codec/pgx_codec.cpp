/*
 * Reads and writes PGX pictures: a header (magic, the first four packed bytes, size, flags, packed
 * length), an optional information section, then LZSS-packed four-byte pixels. The loader checks
 * the header against the limits and the stream before allocating, reads the information section,
 * puts the stored first bytes back and decodes straight into a new picture. The saver encodes,
 * moves the first packed bytes into the header and overwrites them with GearRand values. On any
 * failure, PositionGuard returns the stream to where reading began.
 */
#include "engine/codec/pgx_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/random.h"
#include "engine/codec/info_section.h"
#include "engine/codec/little_endian.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/lzss.h"

namespace {

using codec_le::PutU32;
using codec_le::U32;

// Answers zero instead of wrapping when the position is at or past the size.
uint32_t Remaining(IGStream* in) {
    const uint32_t size = in->GetSize(), at = in->Tell();
    return size > at ? size - at : 0;
}

// Restores the stream position unless told the read went through.
class PositionGuard {
public:
    explicit PositionGuard(IGStream* s) : stream_(s), start_(s->Tell()) {}
    ~PositionGuard() {
        if (!kept_) stream_->Seek(start_);
    }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;
    void Keep() { kept_ = true; }

private:
    IGStream* stream_;
    uint32_t start_;
    bool kept_ = false;
};

}  // namespace

// Rounds up to whole groups. For example, 17 packed bytes give one group and at most 8*F output
// bytes, while 18 give two. Load rejects headers claiming more pixels than this bound.
uint64_t GearLZSSMaxDecoded(uint64_t packedSize) {
    // A group is a flag byte and up to eight two-byte matches of at most 18 bytes each.
    constexpr uint64_t kGroup = 1 + 8 * 2, kGroupOut = 8 * GearLZSS::F;
    return (packedSize + kGroup - 1) / kGroup * kGroupOut;
}

// The three letters match in either case, and the fourth byte must be zero; Write always emits
// uppercase.
bool GearPGXHeader::HasMagic(const uint8_t* b) {
    return std::toupper(b[0]) == 'P' && std::toupper(b[1]) == 'G' && std::toupper(b[2]) == 'X' && b[3] == 0;
}

// Fields are little-endian. Width and height become signed, so values above INT32_MAX turn
// negative and Load's range check refuses them.
GearPGXHeader GearPGXHeader::Parse(const uint8_t* b) {
    GearPGXHeader h;
    std::memcpy(h.firstPacked, b + 4, 4);
    h.width = static_cast<int32_t>(U32(b + 8));
    h.height = static_cast<int32_t>(U32(b + 12));
    h.flags = U32(b + 16);
    h.packedSize = U32(b + 20);
    return h;
}

void GearPGXHeader::Write(uint8_t* b) const {
    std::memset(b, 0, kSize);
    std::memcpy(b, "PGX", 4);
    std::memcpy(b + 4, firstPacked, 4);
    PutU32(b + 8, static_cast<uint32_t>(width));
    PutU32(b + 12, static_cast<uint32_t>(height));
    PutU32(b + 16, flags);
    PutU32(b + 20, packedSize);
}

bool GearPGXLoader::PeekHeader(IGStream* in, GearPGXHeader* header) {
    if (!in) return false;
    // The guard is never kept, so peeking always leaves the position unchanged.
    PositionGuard guard(in);
    uint8_t bytes[GearPGXHeader::kSize];
    if (in->Read(bytes, sizeof bytes) != sizeof bytes || !GearPGXHeader::HasMagic(bytes)) return false;
    if (header) *header = GearPGXHeader::Parse(bytes);
    return true;
}

HRESULT GearPGXLoader::CanLoad(IGStream* in) { return PeekHeader(in, nullptr) ? S_OK : E_FAIL; }

HRESULT GearPGXLoader::GetInfo(IGStream* in, GearBgLoadInfo* out) {
    GearPGXHeader header;
    if (!out || !PeekHeader(in, &header)) return E_FAIL;
    out->width = header.width;
    out->height = header.height;
    out->alpha = (header.flags & GearPGXHeader::kAlpha) != 0;
    return S_OK;
}

HRESULT GearPGXLoader::Load(IGStream* in, IGBg** out, bool dibSection) {
    if (!in || !out) return E_FAIL;
    PositionGuard guard(in);
    uint8_t bytes[GearPGXHeader::kSize];
    if (in->Read(bytes, sizeof bytes) != sizeof bytes || !GearPGXHeader::HasMagic(bytes)) return E_FAIL;
    const GearPGXHeader h = GearPGXHeader::Parse(bytes);

    // Sizes are checked against the limits and the stream before anything is allocated.
    if (h.width < 1 || h.height < 1 || h.width > GearPGXHeader::kMaxSide || h.height > GearPGXHeader::kMaxSide)
        return E_FAIL;
    const uint64_t pixelBytes = uint64_t(h.width) * uint64_t(h.height) * 4;
    // Also refuses a packed length of zero or one longer than the bytes left in the stream.
    if (pixelBytes / 4 > GearPGXHeader::kMaxPixels || h.packedSize == 0 || h.packedSize > Remaining(in) ||
        pixelBytes > GearLZSSMaxDecoded(h.packedSize))
        return E_FAIL;

    std::vector<GearInfoBlock> blocks;
    if (h.flags & GearPGXHeader::kInfoSection) {
        // The information section lies between the header and the packed data, so the packed
        // length is checked again against what remains after it.
        if (FAILED(GearReadInfoSection(in, &blocks)) || h.packedSize > Remaining(in)) return E_FAIL;
    }

    std::vector<uint8_t> packed(h.packedSize);
    if (in->Read(packed.data(), h.packedSize) != h.packedSize) return E_FAIL;
    // Puts the header's copy of the first bytes back over the GearRand values before decoding; min
    // covers packed lengths below 4.
    std::memcpy(packed.data(), h.firstPacked, std::min<size_t>(4, packed.size()));

    ref_ptr<IGBg> image;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, image.ReceiveUnknown())) || !image.Get()) return E_FAIL;
    if (FAILED(image->Create(h.width, h.height, (h.flags & GearPGXHeader::kAlpha) != 0, dibSection))) return E_FAIL;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(image->GetBits());
    GearLZSS lzss;
    // Any nonzero result is a failure, and the partly filled picture is dropped.
    if (lzss.DecodeToSize(packed.data(), h.packedSize, &pixels, static_cast<uint32_t>(pixelBytes), nullptr, false) !=
        0)
        return E_FAIL;
    if (!blocks.empty()) GearSetInfoBlocks(image.Get(), blocks);

    IGBg* result = image.Get();
    result->AddRef();
    *out = result;
    // Only a successful load leaves the position after the picture.
    guard.Keep();
    return S_OK;
}

HRESULT GearPGXSaver::Save(IGStream* out, IGBg* image) {
    if (!out || !image || !image->GetBitsConst()) return E_FAIL;
    const RECT* rect = image->GetRect();
    GearPGXHeader h;
    h.width = rect->right - rect->left;
    h.height = rect->bottom - rect->top;
    if (h.width < 1 || h.height < 1) return E_FAIL;
    const std::vector<GearInfoBlock> blocks = GearInfoBlocksOf(image);
    h.flags = (image->HasAlpha() ? GearPGXHeader::kAlpha : 0) | (blocks.empty() ? 0 : GearPGXHeader::kInfoSection);

    const uint64_t pixelBytes = uint64_t(h.width) * uint64_t(h.height) * 4;
    // Pixel data above UINT32_MAX/2 bytes is refused before encoding. For example, 32768 by 16384
    // pixels is 2^31 bytes, one over the limit.
    if (pixelBytes > UINT32_MAX / 2) return E_FAIL;
    auto lzss = std::make_unique<GearLZSS>();
    uint8_t* encoded = nullptr;
    uint32_t packedSize = 0;
    if (lzss->EncodeTo(image->GetBitsConst(), static_cast<uint32_t>(pixelBytes), &encoded, &packedSize, true) != 0)
        return E_FAIL;
    std::unique_ptr<uint8_t[]> packed(encoded);
    h.packedSize = packedSize;

    // The true first bytes go to the header; random ones stand in their place.
    const uint32_t moved = std::min<uint32_t>(4, packedSize);
    std::memcpy(h.firstPacked, packed.get(), moved);
    // The loader restores these bytes from the header, so the GearRand values never reach the
    // decoder.
    for (uint32_t i = 0; i < moved; ++i) packed[i] = static_cast<uint8_t>(GearRand() % 256);

    uint8_t header[GearPGXHeader::kSize];
    h.Write(header);
    if (out->Write(header, sizeof header) != sizeof header) return E_FAIL;
    if (!blocks.empty() && FAILED(GearWriteInfoSection(out, blocks))) return E_FAIL;
    // Success answers 1, not S_OK.
    return out->Write(packed.get(), packedSize) == packedSize ? 1 : E_FAIL;
}
