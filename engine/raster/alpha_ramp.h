// Alpha scaling rows, row reversal and the ramp tables of the rule-image
// rows. Colour bytes are never changed by the alpha rows.
#pragma once

#include <cstdint>

// alpha = alpha * (255 - amount) >> 8; amount is clamped to 0..255.
void ScaleAlphaRow(uint32_t* row, int32_t count, int32_t amount);
// 64-level masks (0..64; larger values act as 64).
void ScaleAlphaMask64Row(uint32_t* row, const uint8_t* mask, int32_t count);
void ScaleAlphaMask64StrengthRow(uint32_t* row, const uint8_t* mask, int32_t count, int32_t strength);
// 256-level masks.
void ScaleAlphaMaskRow(uint32_t* row, const uint8_t* mask, int32_t count);
void ScaleAlphaMaskStrengthRow(uint32_t* row, const uint8_t* mask, int32_t count, int32_t strength);

void ReverseRow32(uint32_t* row, int32_t count);
void ReverseRow8(uint8_t* row, int32_t count);

// 256 signed 32-bit weights 0..255: 255 below level - width, 0 from level on,
// falling across the band between. Returns the level.
int32_t BuildRampTable(void* table, int32_t level, int32_t width);
// 256 16-bit entries, each 128 * (255 - the BuildRampTable entry), for the
// MMX rule rows. Returns the level.
int32_t BuildRampTable16(void* table, int32_t level, int32_t width);
// The two further ramp entries: forward to BuildRampTable.
int32_t BuildRampTableForward(void* table, int32_t level, int32_t width);
