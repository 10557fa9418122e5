// A fixed-size byte ring between a producer of decoded blocks and the reader of a sound.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/object.h"

class GearRingBuffer : public GearObject {
public:
    explicit GearRingBuffer(uint32_t capacity) : data_(capacity) {}

    // Stores what fits; with no room at all it reports the overflow and stores nothing.
    uint32_t AddData(const void* bytes, uint32_t n);
    // Takes up to n bytes in order.
    uint32_t GetData(void* out, uint32_t n);
    // Empties and zeroes the ring.
    void Clear();

    uint32_t Capacity() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t Count() const { return count_; }

private:
    std::vector<uint8_t> data_;
    uint32_t read_ = 0;
    uint32_t count_ = 0;
};
