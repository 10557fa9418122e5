/*
 * Copies between two streams through one buffer, refilling it from the source and draining it into
 * the destination until the count is written or either side stops.
 */
#include "engine/stream/copy_stream.h"

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t kMaxChunk = 102400;
constexpr uint32_t kMinChunk = 1024;
}  // namespace

uint32_t GearCopyStream(IGStream* destination, IGStream* source, uint32_t count) {
    if (!destination || !source) return 0;
    if (count == 0) {
        uint32_t size = source->GetSize();
        uint32_t at = source->Tell();
        count = size > at ? size - at : 0;
        if (count == 0) return 0;
    }
    // The buffer is kept between 1 KiB and 100 KiB: a count of 300 still gets 1,024 bytes, and a
    // count of 1,000,000 gets 102,400.
    std::vector<uint8_t> buffer(std::max(std::min(count, kMaxChunk), kMinChunk));
    const uint32_t chunk = static_cast<uint32_t>(buffer.size());
    uint32_t remaining = count;
    while (remaining > 0) {
        uint32_t want = std::min(chunk, remaining);
        uint32_t got = std::min(source->Read(buffer.data(), want), want);
        if (got == 0) break;
        uint32_t put = 0;
        while (put < got) {
            uint32_t written = std::min(destination->Write(buffer.data() + put, got - put), got - put);
            // Bytes that were read but not taken are lost; the answer counts only what was
            // written.
            if (written == 0) return count - remaining;
            put += written;
            remaining -= written;
        }
    }
    return count - remaining;
}
