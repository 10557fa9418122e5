/*
 * Builds RIFF WAVE files in memory. Little-endian helpers write the fields, and Chunk wraps a body
 * in a tagged, padded chunk. EncodeWave puts fmt, data and, where needed, fact, cue and LIST
 * chunks inside one RIFF chunk. The data is raw samples, IMA ADPCM blocks from ImaData, or an Ogg
 * Vorbis stream.
 */
#include "tools/art_tool/wave_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tools/art_tool/vorbis_encode.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xffff), Put16(b, v >> 16); }
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

void Chunk(Bytes& file, const char* tag, const Bytes& body) {
    PutTag(file, tag);
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    // The size field keeps the true length while an odd body gets a zero pad byte: the 9-byte labl
    // body ("loop" plus its NUL) takes 10 bytes.
    if (body.size() & 1) file.push_back(0);
}

Bytes Format(uint16_t tag, int rate, uint16_t blockAlign, uint16_t bits, uint32_t bytesPerSec, const Bytes& extra) {
    Bytes f;
    Put16(f, tag);
    Put16(f, 1);
    Put32(f, uint32_t(rate));
    Put32(f, bytesPerSec);
    Put16(f, blockAlign);
    Put16(f, bits);
    // The extra-size field is written even when there is no extra, so every fmt body is at least
    // 18 bytes.
    Put16(f, uint16_t(extra.size()));
    f.insert(f.end(), extra.begin(), extra.end());
    return f;
}

// ---- IMA ADPCM, the standard layout: 1024-byte blocks, a 4-byte header each ----
constexpr int kStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr uint16_t kImaBlock = 1024;
// The header holds the first sample, and each of the 1020 data bytes holds two 4-bit codes: 1020 ×
// 2 + 1 = 2041 samples per block.
constexpr uint32_t kImaSamplesPerBlock = (kImaBlock - 4) * 2 + 1;

uint8_t ImaCode(int sample, int& predictor, int& index) {
    const int step = kStepTable[index];
    int diff = sample - predictor;
    uint8_t code = 0;
    if (diff < 0) code = 8, diff = -diff;
    // delta is built the way the decoder rebuilds it, so predictor tracks playback. Example at
    // index 0 (step 7), predictor 0, sample 10: bits 4 and 2 give code 6 and delta 0 + 7 + 3 = 10,
    // so predictor becomes 10 and index 6.
    int delta = step >> 3;
    if (diff >= step) code |= 4, diff -= step, delta += step;
    if (diff >= step >> 1) code |= 2, diff -= step >> 1, delta += step >> 1;
    if (diff >= step >> 2) code |= 1, delta += step >> 2;
    predictor = std::clamp(code & 8 ? predictor - delta : predictor + delta, -32768, 32767);
    index = std::clamp(index + kIndexTable[code], 0, 88);
    return code;
}

Bytes ImaData(const std::vector<int16_t>& samples) {
    Bytes out;
    int index = 0;
    // Each block restarts the predictor at its first sample but carries the step index over.
    // Samples past the end are coded as 0, so the last block is full size too.
    for (size_t start = 0; start < samples.size(); start += kImaSamplesPerBlock) {
        auto at = [&](size_t i) { return i < samples.size() ? int(samples[i]) : 0; };
        int predictor = at(start);
        Put16(out, uint16_t(int16_t(predictor)));
        out.push_back(uint8_t(index));
        out.push_back(0);
        for (uint32_t i = 1; i < kImaSamplesPerBlock; i += 8) {
            // Four bytes hold eight codes, low nibble first.
            uint8_t codes[8];
            for (int k = 0; k < 8; ++k) codes[k] = ImaCode(at(start + i + size_t(k)), predictor, index);
            for (int k = 0; k < 8; k += 2) out.push_back(uint8_t(codes[k] | (codes[k + 1] << 4)));
        }
    }
    return out;
}

// ---- Ogg Vorbis through libvorbisenc ----
Bytes VorbisData(const WaveSound& sound) {
    return EncodeOggVorbis(1, sound.rate, 0.4f, sound.samples.size(),
                           [&](int, size_t i) { return float(sound.samples[i]) / 32768.0f; });
}

}  // namespace

std::vector<uint8_t> EncodeWave(const WaveSound& sound, WaveForm form) {
    Bytes body;
    PutTag(body, "WAVE");
    const uint32_t count = uint32_t(sound.samples.size());
    if (form == WaveForm::Pcm) {
        Chunk(body, "fmt ", Format(1, sound.rate, 2, 16, uint32_t(sound.rate) * 2, {}));
        Bytes data(count * 2);
        std::memcpy(data.data(), sound.samples.data(), data.size());
        Chunk(body, "data", data);
    } else if (form == WaveForm::ImaAdpcm) {
        Bytes extra;
        Put16(extra, kImaSamplesPerBlock);
        Chunk(body, "fmt ",
              Format(0x11, sound.rate, kImaBlock, 4, uint32_t(uint64_t(sound.rate) * kImaBlock / kImaSamplesPerBlock), extra));
        Bytes fact;
        // The fact chunk gives the real sample count, since the last block is padded.
        Put32(fact, count);
        Chunk(body, "fact", fact);
        Chunk(body, "data", ImaData(sound.samples));
    } else {
        // The Vorbis form declares two-byte, 16-bit frames like PCM; its data chunk holds the
        // whole Ogg stream, which is empty if the encoder refused the format.
        Chunk(body, "fmt ", Format(0x674f, sound.rate, 2, 16, uint32_t(sound.rate) * 2, {}));
        Chunk(body, "data", VorbisData(sound));
    }
    if (sound.loopSample >= 0) {
        Bytes cue;
        // One cue point: the count, then id, position, referenced chunk, chunk start, block start
        // and sample offset.
        Put32(cue, 1);
        Put32(cue, 1);                          // cue id
        Put32(cue, uint32_t(sound.loopSample));  // position in samples
        PutTag(cue, "data");
        Put32(cue, 0);
        Put32(cue, 0);
        Put32(cue, uint32_t(sound.loopSample));
        Chunk(body, "cue ", cue);
        Bytes label;
        Put32(label, 1);
        PutTag(label, "loop");
        label.push_back(0);
        Bytes list;
        PutTag(list, "adtl");
        Chunk(list, "labl", label);
        Chunk(body, "LIST", list);
    }
    Bytes file;
    Chunk(file, "RIFF", body);
    return file;
}

bool WriteWave(const std::string& path, const WaveSound& sound, WaveForm form, std::string* error) {
    const Bytes bytes = EncodeWave(sound, form);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    // Success is judged by the flush; the message is set only when error is given.
    if (out.flush()) return true;
    if (error) *error = "cannot write " + path;
    return false;
}
