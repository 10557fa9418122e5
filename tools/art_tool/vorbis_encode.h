// Ogg Vorbis through libvorbisenc, as the sample's sounds are stored and as the tests and
// benchmarks make their streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// frames of channels, each sample (-1 to 1) asked of sample(channel, frame), at a variable
// bit rate of quality. The stream's serial is fixed, so the same samples make the same
// bytes from build to build. Empty when the encoder takes no such format.
std::vector<uint8_t> EncodeOggVorbis(int channels, int rate, float quality, size_t frames,
                                     const std::function<float(int channel, size_t frame)>& sample);
