// Rebuilding rows from coded data: run-length and Rice-coded byte channels,
// delta channels merged into pixel rows, a dictionary decoder whose window is
// a caller-owned 4096-byte ring, and row and block swaps.
//
// Every decoder is bounded by the sizes it is given: it reads no byte at or
// past the end of its input and writes no element past the end of its output.
// Input that runs out, or that asks for more than the output holds, ends the
// decoding there; what was not decoded is left as it was.
#pragma once

#include <cstdint>

struct RasterRoutineTable;
void FillPortableCodedRows(RasterRoutineTable& table);
// The dictionary row and the channel decoders are replaced under every
// feature word; the delta rows take their MMX forms with MMX.
void SelectCodedRows(RasterRoutineTable& table, bool mmx, bool mmxExt);

// count values 0..255 as 32-bit slots.
void DecodeRiceChannel(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
// count values as bytes four apart (one channel of a pixel row); zero runs write 0.
void DecodeRiceChannelPixels(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
// Bit-scan forms: plain, MMX and extended MMX (same results). The pixel forms
// leave the bytes of a zero run as they were.
void DecodeRiceChannelBitScan(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
void DecodeRiceChannelMmx(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
void DecodeRiceChannelMmxExt(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
void DecodeRiceChannelPixelsBitScan(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
void DecodeRiceChannelPixelsMmx(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);
void DecodeRiceChannelPixelsMmxExt(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes);

// channels: blue minus green, green, red minus green (and alpha), as row
// differences of differences; the three-channel form sets alpha 255.
void MergeDeltaChannels3(uint32_t* out, const uint32_t* above, const uint8_t* const* channels, int32_t count);
void MergeDeltaChannels4(uint32_t* out, const uint32_t* above, const uint8_t* const* channels, int32_t count);
void MergeDeltaChannels3Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* channels, int32_t count);
void MergeDeltaChannels4Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* channels, int32_t count);

// Decodes inLength bytes into out (at most outSize bytes) through the ring and
// returns the new ring position. Each call starts a new flag byte.
int32_t LzssDecodeRing(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t inLength, uint8_t* ring,
                       int32_t ringPos);
// The form installed in the table: same results.
int32_t LzssDecodeRingFast(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t inLength, uint8_t* ring,
                           int32_t ringPos);

void SwapRows32(uint32_t* a, uint32_t* b, int32_t count);
void SwapBlocks(void* a, void* b, int32_t size);
