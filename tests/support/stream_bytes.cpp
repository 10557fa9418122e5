/*
 * Reads engine streams and buffers whole into byte vectors or strings, and implements HugeStream,
 * which serves a stated size from a short head followed by zeros. ReadWhole saves the position,
 * reads from 0 and seeks back, so a test can read a stream without moving it for the code under
 * test.
 */
#include "tests/support/stream_bytes.h"

#include <algorithm>
#include <cstring>

namespace gear_test {

std::vector<uint8_t> ReadWhole(IGStream* stream) {
    const uint32_t at = stream->Tell();
    stream->Seek(0);
    std::vector<uint8_t> bytes(stream->GetSize());
    // The vector shrinks to what Read returned, so a short read yields fewer bytes.
    if (!bytes.empty()) bytes.resize(stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    stream->Seek(at);
    return bytes;
}

std::string ReadWholeText(IGStream* stream) {
    const std::vector<uint8_t> bytes = ReadWhole(stream);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> BufferBytes(IGBuffer* buffer) {
    const auto* p = static_cast<const uint8_t*>(buffer->GetData());
    // A null data pointer yields an empty vector.
    return p ? std::vector<uint8_t>(p, p + buffer->GetSize()) : std::vector<uint8_t>();
}

std::string BufferText(IGBuffer* buffer) {
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t HugeStream::Read(void* buffer, uint32_t length) {
    // Bytes left from the position; clamping at_ to size_ keeps the subtraction from wrapping.
    const uint32_t n = std::min(length, size_ - std::min(at_, size_));
    auto* out = static_cast<uint8_t*>(buffer);
    // The part inside the head is copied and the rest zeroed: head "ab", size 10, at 1, length 5
    // gives "b" and four zeros.
    const uint32_t fromHead = at_ < head_.size() ? std::min<uint32_t>(n, static_cast<uint32_t>(head_.size()) - at_) : 0;
    std::memcpy(out, head_.data() + at_, fromHead);
    std::memset(out + fromHead, 0, n - fromHead);
    at_ += n;
    read += n;
    return n;
}

int32_t HugeStream::Seek(uint32_t position) {
    // Seeking past the end stops at the size.
    at_ = std::min(position, size_);
    return 0;
}

}  // namespace gear_test
