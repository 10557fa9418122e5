// Whole contents of the engine's streams and buffers, for comparing with what a test expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/base/ref_ptr.h"
#include "engine/stream/i_stream.h"

namespace gear_test {

// Everything from the start of the stream, as far as it reads; its position is put
// back afterwards. A short read gives fewer bytes than GetSize().
std::vector<uint8_t> ReadWhole(IGStream* stream);
std::string ReadWholeText(IGStream* stream);

std::vector<uint8_t> BufferBytes(IGBuffer* buffer);
std::string BufferText(IGBuffer* buffer);

// A file of a stated size holding the bytes given and zeros after them, as a huge or
// sparse file does, without the memory; it counts the bytes read of it.
class HugeStream final : public GearUnknownImpl<IGStream> {
public:
    HugeStream(std::string head, uint32_t size) : head_(std::move(head)), size_(size) {}
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return size_; }
    uint32_t Tell() override { return at_; }

    uint64_t read = 0;

private:
    std::string head_;
    uint32_t size_;
    uint32_t at_ = 0;
};

}  // namespace gear_test
