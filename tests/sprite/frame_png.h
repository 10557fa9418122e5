// Writes a frame of 0xAARRGGBB pixels to an RGB PNG, so a person can look at a picture
// that a test did not expect. Self-contained: stored (uncompressed) deflate blocks.
#pragma once
#include <cstdint>
#include <string>

bool WriteFramePng(const std::string& path, const uint32_t* pixels, int width, int height);
