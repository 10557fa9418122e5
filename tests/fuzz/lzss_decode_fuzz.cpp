// LZSS decoding of any bytes: every decoder stays inside its source and output, and the
// decoders agree with each other. Bytes 0-1 pick the wanted size, the rest is the source.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/stream/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const uint32_t want = (uint32_t{data[0]} | uint32_t{data[1]} << 8) * 4;
    const uint8_t* src = data + 2;
    const uint32_t srcSize = static_cast<uint32_t>(size - 2);
    GearLZSS lzss;

    uint8_t* bySize = nullptr;
    uint32_t used = 0;
    int32_t r = lzss.DecodeToSize(src, srcSize, &bySize, want, &used, true);
    if (used > srcSize) std::abort();
    std::unique_ptr<uint8_t[]> ownBySize(bySize);

    const uint32_t measured = lzss.GetDecodedSize(src, srcSize);
    uint8_t* all = nullptr;
    uint32_t allSize = 0;
    HRESULT h = lzss.DecodeAll(src, srcSize, &all, &allSize, true);
    std::unique_ptr<uint8_t[]> ownAll(all);
    if (measured > 0) {
        if (h != 0 || allSize != measured) std::abort();
        // Decoding to a size within the whole gives the same bytes.
        if (r == 0 && want <= measured && std::memcmp(bySize, all, want) != 0) std::abort();
    }

    // A capacity-bounded decode into an exact-size buffer (left unfilled: the decoder
    // writes it, and filling up to 256 KiB for every input cost most of the target's time).
    auto small = std::make_unique_for_overwrite<uint8_t[]>(want + 1);
    uint8_t* p = small.get();
    uint32_t cap = want;
    if (cap > 0) lzss.DecodeAll(src, srcSize, &p, &cap, false);

    // The encoder round-trips the same bytes.
    if (srcSize > 0 && srcSize <= 65536) {
        uint8_t* packed = nullptr;
        uint32_t packedSize = 0;
        if (lzss.EncodeTo(src, srcSize, &packed, &packedSize, true) != 0) std::abort();
        std::unique_ptr<uint8_t[]> ownPacked(packed);
        uint8_t* back = nullptr;
        if (lzss.DecodeToSize(packed, packedSize, &back, srcSize, nullptr, true) != 0) std::abort();
        std::unique_ptr<uint8_t[]> ownBack(back);
        if (std::memcmp(back, src, srcSize) != 0) std::abort();
    }
    return 0;
}
