// A picture of sounds: the waveform of every file as the engine decodes it, one row each.
#pragma once
#include <string>
#include <vector>

// Decodes a WAVE file through the engine's decoder into 16-bit samples (all channels
// mixed); false when the engine refuses it.
bool DecodeWithEngine(const std::string& path, std::vector<int16_t>* samples, int* rate, std::string* error);

// Each entry is "CAPTION=FILE.wav".
bool WriteSoundSheet(const std::string& out, const std::vector<std::string>& entries, std::string* error);
