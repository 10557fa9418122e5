/*
 * A byte ring whose write position follows from read_ + count_: AddData copies in there and
 * GetData copies out from read_, each with at most two copies split at the end of storage.
 */
#include "engine/sound/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/diagnostics.h"

uint32_t GearRingBuffer::AddData(const void* bytes, uint32_t n) {
    if (n == 0) return 0;
    const uint32_t capacity = Capacity();
    const uint32_t room = capacity - count_;
    if (room == 0) {
        g_gearErrorMessage.Show("GearRingBuffer::AddData :Buffer Overflow");
        return 0;
    }
    // With some room left, only what fits is stored and no message is shown; the return value
    // tells the caller.
    n = std::min(n, room);
    const auto* in = static_cast<const uint8_t*>(bytes);
    // With capacity 8, read_ 6 and count_ 1, adding 4 bytes gives at 7 and first 1, so 1 byte
    // lands at the end and 3 at the start.
    const uint32_t at = (read_ + count_) % capacity;
    const uint32_t first = std::min(n, capacity - at);
    std::memcpy(data_.data() + at, in, first);
    std::memcpy(data_.data(), in + first, n - first);
    count_ += n;
    return n;
}

uint32_t GearRingBuffer::GetData(void* out, uint32_t n) {
    n = std::min(n, count_);
    if (n == 0) return 0;
    const uint32_t capacity = Capacity();
    const uint32_t first = std::min(n, capacity - read_);
    auto* o = static_cast<uint8_t*>(out);
    std::memcpy(o, data_.data() + read_, first);
    std::memcpy(o + first, data_.data(), n - first);
    read_ = (read_ + n) % capacity;
    count_ -= n;
    return n;
}

void GearRingBuffer::Clear() {
    std::fill(data_.begin(), data_.end(), 0);
    read_ = count_ = 0;
}
