// Whole contents of the engine's streams and buffers, for comparing with what a test expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/stream/i_stream.h"

namespace gear_test {

// Everything from the start of the stream, as far as it reads; its position is put
// back afterwards. A short read gives fewer bytes than GetSize().
std::vector<uint8_t> ReadWhole(IGStream* stream);
std::string ReadWholeText(IGStream* stream);

std::vector<uint8_t> BufferBytes(IGBuffer* buffer);
std::string BufferText(IGBuffer* buffer);

}  // namespace gear_test
