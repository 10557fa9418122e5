// A small PNG writer for looking at pictures the tests made: 8-bit RGBA, no filtering,
// the image data in stored (uncompressed) deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gear_test {

// The checksums PNG and its zlib stream carry; crc chains over several calls.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size);

// rgba holds height rows of 4 * width bytes, R G B A each. Empty for an empty picture.
std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height);
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height);

}  // namespace gear_test
