// IMA ADPCM in its standard WAVE layout: blocks of blockAlign bytes, each opening with
// a 4-byte header per channel (first sample, step index), then 4-byte words of eight
// 4-bit codes per channel in turn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_codec.h"

// Samples per block of that layout (0 when the block cannot hold the headers).
uint32_t GearImaSamplesPerBlock(uint32_t blockAlign, uint32_t channels);

// Decodes one whole block into interleaved 16-bit samples (samplesPerBlock × channels).
void GearImaDecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* out);

// The decoder for a file's format; null when the format is not a well-formed IMA ADPCM
// description (channels, block size and samples per block must agree).
std::unique_ptr<plat::AudioDecodeStream> GearOpenImaAdpcm(const plat::WaveFormat& format, plat::CodecSource& source);
