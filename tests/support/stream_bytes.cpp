#include "tests/support/stream_bytes.h"

namespace gear_test {

std::vector<uint8_t> ReadWhole(IGStream* stream) {
    const uint32_t at = stream->Tell();
    stream->Seek(0);
    std::vector<uint8_t> bytes(stream->GetSize());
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
    return p ? std::vector<uint8_t>(p, p + buffer->GetSize()) : std::vector<uint8_t>();
}

std::string BufferText(IGBuffer* buffer) {
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace gear_test
