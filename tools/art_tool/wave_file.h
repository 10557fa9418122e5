// WAVE files of 16-bit mono samples in the three forms the engine decodes: PCM, IMA ADPCM
// and Ogg Vorbis (the Ogg stream as the data chunk), with an optional cue labelled "loop".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class WaveForm { Pcm, ImaAdpcm, Vorbis };

struct WaveSound {
    int rate = 22050;
    std::vector<int16_t> samples;
    int64_t loopSample = -1;  // where a loop starts again; -1: no cue
};

// The bytes of the file.
std::vector<uint8_t> EncodeWave(const WaveSound& sound, WaveForm form);
bool WriteWave(const std::string& path, const WaveSound& sound, WaveForm form, std::string* error);
