/*
 * Seals a memory stream's content into a block and restores it from one. Seal checksums the plain
 * content, builds a 16-byte header, inverts the content and LZSS-encodes it. Load reverses each
 * step and accepts the result only when the checksum matches. Open remembers a writable path in
 * path_, and Close hands it to SaveFile. Seal clears path_, so a save of non-empty content cancels
 * the pending write-back.
 */
#include "engine/stream/seal_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/stream/file_stream.h"
#include "engine/stream/lzss.h"
#include "engine/base/random.h"
#include "platform/file.h"

namespace {

// No two pairs share an offset, so one call scrambles the header and a second call restores it.
void ExchangeHeaderBytes(uint8_t* header) {
    for (const auto& pair : GearSealStream::kExchangedBytes) std::swap(header[pair[0]], header[pair[1]]);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The most bytes a well-formed LZSS stream of n bytes can decode to: every group of
// 17 bytes (a flag byte and eight matches) yields 144.
uint64_t MostDecodedFrom(uint32_t n) { return (uint64_t{n} / 17 + 1) * 144; }

}  // namespace

GearSealStream::GearSealStream() { ResetToZeros(); }

GearSealStream::~GearSealStream() { Close(); }

void GearSealStream::ResetToZeros() {
    Clear();
    uint8_t zeros[kMinimumSize] = {};
    Write(zeros, kMinimumSize);
    Seek(0);
}

uint32_t GearSealStream::Checksum(const uint8_t* data, uint32_t size) {
    uint32_t sum = 0;
    // Each byte adds its value plus its index modulo 251, wrapping modulo 2^32: {1, 2} gives (1 +
    // 0) + (2 + 1) = 4.
    for (uint32_t i = 0; i < size; ++i) sum += data[i] + i % kChecksumModulus;
    return sum;
}

std::vector<uint8_t> GearSealStream::Seal() {
    const uint32_t size = GetSize();
    if (size == 0) return {};
    // Cleared before anything can fail, so a non-empty Seal cancels the write-back even when
    // sealing then yields nothing.
    path_.clear();

    std::vector<uint8_t> work(size);
    Seek(0);
    Read(work.data(), size);

    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic.data(), 4);
    PutU32(header + 4, Checksum(work.data(), size));
    // The checksum covers the content before inversion; Load never checks the random word.
    PutU32(header + 8, static_cast<uint32_t>(GearRand()));
    PutU32(header + 12, size);
    for (uint8_t& b : work) b = static_cast<uint8_t>(~b);

    // EncodeTo, unlike Encode, also takes a 1-byte content (flag byte and literal).
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    if (lzss.EncodeTo(work.data(), size, &packed, &packedSize, true) != 0) return {};
    std::unique_ptr<uint8_t[]> owned(packed);

    ExchangeHeaderBytes(header);
    std::vector<uint8_t> sealed(header, header + kHeaderSize);
    sealed.insert(sealed.end(), packed, packed + packedSize);
    return sealed;
}

uint32_t GearSealStream::Save(IGStream* out) {
    if (!out || GetSize() == 0) return 0;
    std::vector<uint8_t> sealed = Seal();
    if (sealed.empty()) return 0;
    uint32_t written = out->Write(sealed.data(), kHeaderSize);
    written += out->Write(sealed.data() + kHeaderSize, static_cast<uint32_t>(sealed.size() - kHeaderSize));
    return written;
}

uint32_t GearSealStream::SaveFile(const char* path) {
    if (!path || !*path) return 0;
    std::vector<uint8_t> sealed = Seal();
    if (sealed.empty()) return 0;

    const uint32_t size = static_cast<uint32_t>(sealed.size());
    if (!plat::SaveFileAtomically(path, sealed.data(), size)) return 0;
    return size;
}

bool GearSealStream::Load(IGStream* in) {
    // Resetting first means every failure below leaves 100 zero bytes at position 0.
    ResetToZeros();
    if (!in) return false;
    uint8_t header[kHeaderSize];
    if (in->Read(header, kHeaderSize) < kHeaderSize) return false;
    ExchangeHeaderBytes(header);
    const uint32_t checksum = GetU32(header + 4);
    const uint32_t size = GetU32(header + 12);

    const uint32_t start = in->Tell();
    const uint32_t total = in->GetSize();
    // The packed body of `size` bytes is at most all literals, 9 bytes for each 8, so a
    // file far longer (a huge or sparse one) is not read past that.
    const uint64_t most = uint64_t{size} / 8 * 9 + 9;
    // Example: a size of 100 caps the read at 100 / 8 * 9 + 9 = 117 bytes.
    std::vector<uint8_t> body(std::min<uint64_t>(total > start ? total - start : 0, most));
    const uint32_t got = in->Read(body.data(), static_cast<uint32_t>(body.size()));
    // A size that the bytes at hand cannot hold is damage; refuse it before allocating.
    if (size == 0 || size > MostDecodedFrom(got)) return false;

    GearLZSS lzss;
    uint8_t* decoded = nullptr;
    uint32_t used = 0;
    // Decoding stops once size bytes are out, so used counts only this block's bytes, even if body
    // holds more.
    if (lzss.DecodeToSize(body.data(), got, &decoded, size, &used, true) != 0) return false;
    std::unique_ptr<uint8_t[]> owned(decoded);
    // The inversion is undone first because Seal computed the checksum over the plain content.
    for (uint32_t i = 0; i < size; ++i) decoded[i] = static_cast<uint8_t>(~decoded[i]);
    if (Checksum(decoded, size) != checksum) return false;

    // Written at position 0 over the zeros, so content shorter than 100 bytes keeps zeros after
    // it.
    if (Write(decoded, size) < size) {
        Seek(0);
        return false;
    }
    Seek(0);
    // Puts in back at the block's end, since body may have been read past it.
    in->Seek(start + used);
    return true;
}

bool GearSealStream::Open(const char* path, bool readOnly) {
    Close();
    ref_ptr<GearFileStream> file(new GearFileStream);
    if (!file->Open(path, "rb")) {
        // A writable open of a missing file remembers the path so that Close creates the file.
        if (readOnly || !path || !*path) return false;
        path_ = path;
        return true;
    }
    if (!readOnly) path_ = path;
    return Load(file.Get());
}

bool GearSealStream::Close() {
    if (!path_.empty()) {
        // Moved out because Seal, called by SaveFile, clears path_, which would invalidate a c_str
        // taken from it.
        std::string path = std::move(path_);
        path_.clear();
        SaveFile(path.c_str());
    }
    return true;
}
