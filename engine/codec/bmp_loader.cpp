/*
 * Reads uncompressed 16, 24 and 32-bit bitmaps into a new picture. PeekHeader reads both headers
 * and restores the position, and Readable checks them against the stream's size. CanLoad, GetInfo
 * and Load each run that pair before anything else. Load then reads all stored rows at once and
 * converts each one into its picture line.
 */
#include "engine/codec/bmp_loader.h"

#include <cstring>
#include <vector>

#include "engine/codec/little_endian.h"
#include "engine/codec/pgx_codec.h"
#include "engine/registry/interface_mng.h"

namespace {

using codec_le::U16;
using codec_le::U32;

// One stored row into picture pixels (blue, green, red, alpha).
void ConvertRow(const uint8_t* in, uint8_t* out, int width, int bitCount) {
    // A 16-bit word scales each 5-bit channel to 8 bits: 31 gives 255 and 16 gives 131. 16 and
    // 24-bit pixels get alpha byte 0, while 32-bit rows are copied whole.
    switch (bitCount) {
    case 16:
        for (int x = 0; x < width; ++x, in += 2, out += 4) {
            const uint32_t word = U16(in);
            out[0] = uint8_t((word & 0x1F) * 255 / 31);
            out[1] = uint8_t(((word >> 5) & 0x1F) * 255 / 31);
            out[2] = uint8_t(((word >> 10) & 0x1F) * 255 / 31);
            out[3] = 0;
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0;
        }
        break;
    case 32:
        std::memcpy(out, in, size_t(width) * 4);
        break;
    }
}

}  // namespace

// Takes the 14-byte file header and the 40-byte info header in one read, then seeks back whether
// or not the read was whole.
bool GearBMPLoader::PeekHeader(IGStream* in, Header* h) {
    const uint32_t start = in->Tell();
    uint8_t b[Header::kFileHeaderSize + Header::kInfoHeaderSize];
    const bool whole = in->Read(b, sizeof b) == sizeof b;
    in->Seek(start);
    if (!whole) return false;
    h->type = U16(b);
    h->offBits = U32(b + 10);
    const uint8_t* info = b + Header::kFileHeaderSize;
    h->infoSize = U32(info);
    h->width = static_cast<int32_t>(U32(info + 4));
    h->height = static_cast<int32_t>(U32(info + 8));
    h->bitCount = U16(info + 14);
    h->compression = U32(info + 16);
    return true;
}

bool GearBMPLoader::Readable(IGStream* in, const Header& h) {
    if (h.type != 0x4D42 || h.compression != 0 || h.infoSize < Header::kInfoHeaderSize) return false;
    if (h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) return false;
    // INT32_MIN is refused because AbsHeight cannot negate it.
    if (h.width < 1 || h.height == 0 || h.height == INT32_MIN || h.width > GearPGXHeader::kMaxSide ||
        h.AbsHeight() > GearPGXHeader::kMaxSide ||
        uint64_t(h.width) * uint64_t(h.AbsHeight()) > GearPGXHeader::kMaxPixels)
        return false;
    const uint64_t start = in->Tell(), size = in->GetSize();
    // Every row must lie inside the stream; a 3-pixel 24-bit row, for example, is (9 + 3) / 4 × 4
    // = 12 bytes.
    return start + h.RowsAt() + h.Stride() * uint64_t(h.AbsHeight()) <= size;
}

HRESULT GearBMPLoader::CanLoad(IGStream* in) {
    Header h;
    return in && PeekHeader(in, &h) && Readable(in, h) ? S_OK : E_FAIL;
}

HRESULT GearBMPLoader::GetInfo(IGStream* in, GearBgLoadInfo* out) {
    Header h;
    if (!in || !out || !PeekHeader(in, &h) || !Readable(in, h)) return E_FAIL;
    out->width = h.width;
    out->height = h.AbsHeight();
    out->alpha = false;
    return S_OK;
}

HRESULT GearBMPLoader::Load(IGStream* in, IGBg** out, bool dibSection) {
    Header h;
    if (!in || !out || !PeekHeader(in, &h) || !Readable(in, h)) return E_FAIL;
    // PeekHeader put the position back, so this is the file's start and RowsAt counts from it.
    const uint32_t start = in->Tell();
    const int height = h.AbsHeight();
    const size_t stride = static_cast<size_t>(h.Stride());

    ref_ptr<IGBg> image;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, image.ReceiveUnknown())) || !image.Get() ||
        FAILED(image->Create(h.width, height, false, dibSection)))
        return E_FAIL;

    std::vector<uint8_t> rows(stride * size_t(height));
    in->Seek(start + h.RowsAt());
    // On a short read the stream returns to the file's start, and image releases the picture made
    // above.
    if (in->Read(rows.data(), static_cast<uint32_t>(rows.size())) != rows.size()) {
        in->Seek(start);
        return E_FAIL;
    }
    // Stored rows run bottom to top unless the height is negative.
    uint32_t* const* lines = image->GetLineTable();
    for (int n = 0; n < height; ++n) {
        const int y = h.height < 0 ? n : height - 1 - n;
        ConvertRow(rows.data() + size_t(n) * stride, reinterpret_cast<uint8_t*>(lines[y]), h.width, h.bitCount);
    }
    IGBg* result = image.Get();
    // image drops its own reference when it goes, so the caller's reference is added here.
    result->AddRef();
    *out = result;
    return S_OK;
}
