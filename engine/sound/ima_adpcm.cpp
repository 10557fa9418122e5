/*
 * Decodes IMA ADPCM blocks into interleaved 16-bit samples and offers them as a platform decode
 * stream. GearOpenImaAdpcm checks the format, works out the samples per block with
 * GearImaSamplesPerBlock and builds an ImaStream. Each DecodeBlock call reads one block from the
 * source and passes it to GearImaDecodeBlock. That function seeds a Channel (predictor and step
 * index) per channel from the block header, then advances it code by code.
 */
#include "engine/sound/ima_adpcm.h"

#include <algorithm>

namespace {

constexpr int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct Channel {
    int predictor;
    int index;
    // The difference is step/8, plus step/4, step/2 and step for code bits 0 to 2, and bit 3 gives
    // the sign. For example, with step 16 and code 5: diff = 2 + 4 + 16 = 22, the predictor rises
    // by 22, and the index moves up 4.
    int16_t Next(int code) {
        const int step = kSteps[index];
        int diff = step >> 3;
        if (code & 1) diff += step >> 2;
        if (code & 2) diff += step >> 1;
        if (code & 4) diff += step;
        predictor += (code & 8) ? -diff : diff;
        // The clamp keeps the predictor inside the 16-bit range, so the returned cast never wraps.
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexMoves[code & 15], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

class ImaStream final : public plat::AudioDecodeStream {
public:
    ImaStream(const plat::WaveFormat& format, plat::CodecSource& source, uint32_t samplesPerBlock)
        : source_(source), channels_(format.channels), rate_(static_cast<int>(format.samplesPerSec)),
          blockAlign_(format.blockAlign), samplesPerBlock_(samplesPerBlock), block_(format.blockAlign) {}

    int Channels() const override { return static_cast<int>(channels_); }
    int Rate() const override { return rate_; }

    // Appends samplesPerBlock × channels samples to out and returns the samples per channel, or 0
    // once the source gives no bytes.
    long DecodeBlock(std::vector<int16_t>& out) override {
        const size_t got = source_.Read(block_.data(), blockAlign_);
        if (got == 0) return 0;
        // A short last block counts as a whole one, its missing bytes as silence codes.
        std::fill(block_.begin() + static_cast<ptrdiff_t>(got), block_.end(), 0);
        const size_t old = out.size();
        // The resize comes before the decode pointer is taken, because resizing can move out's
        // storage.
        out.resize(old + size_t{samplesPerBlock_} * channels_);
        GearImaDecodeBlock(block_.data(), blockAlign_, channels_, out.data() + old);
        return static_cast<long>(samplesPerBlock_);
    }

    bool Rewind() override { return source_.Seek(0); }

private:
    plat::CodecSource& source_;
    uint32_t channels_;
    int rate_;
    uint32_t blockAlign_;
    uint32_t samplesPerBlock_;
    std::vector<uint8_t> block_;
};

}  // namespace

uint32_t GearImaSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    // The data after the headers must be whole 4-byte words per channel. For example, blockAlign
    // 1024 with 2 channels leaves 1016 bytes, so each channel gets 1016 samples plus its header
    // sample: 1017.
    if (channels == 0 || blockAlign < 4 * channels || (blockAlign - 4 * channels) % (4 * channels) != 0) return 0;
    return (blockAlign - 4 * channels) * 2 / channels + 1;
}

void GearImaDecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* out) {
    const uint32_t samples = GearImaSamplesPerBlock(blockAlign, channels);
    // Sized for at most 8 channels, which is the limit GearOpenImaAdpcm enforces.
    Channel state[8];
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* h = block + 4 * c;
        // The header's first two bytes are a little-endian signed sample, and it is written out
        // unchanged as the channel's first sample.
        state[c].predictor = static_cast<int16_t>(h[0] | (h[1] << 8));
        // A damaged header cannot step outside the table.
        state[c].index = std::min<int>(h[2], 88);
        out[c] = static_cast<int16_t>(state[c].predictor);
    }
    const uint8_t* data = block + 4 * channels;
    // Each round holds one 4-byte word (8 samples) for every channel in turn.
    const uint32_t rounds = (samples - 1) / 8;
    for (uint32_t r = 0; r < rounds; ++r) {
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t* word = data + (r * channels + c) * 4;
            for (uint32_t k = 0; k < 8; ++k) {
                // The low nibble of each byte comes first.
                const int code = (word[k / 2] >> ((k & 1) * 4)) & 15;
                // Sample 1 + r*8 + k of channel c, stored interleaved.
                out[(1 + r * 8 + k) * channels + c] = state[c].Next(code);
            }
        }
    }
}

std::unique_ptr<plat::AudioDecodeStream> GearOpenImaAdpcm(const plat::WaveFormat& format, plat::CodecSource& source) {
    if (format.channels < 1 || format.channels > 8 || format.bitsPerSample != 4 || format.samplesPerSec < 100 ||
        format.samplesPerSec > 200000)
        return nullptr;
    const uint32_t samples = GearImaSamplesPerBlock(format.blockAlign, format.channels);
    if (samples == 0) return nullptr;
    // The samples per block the file states (after the size field) must be the layout's.
    if (format.extra.size() >= 2 && uint32_t(format.extra[0] | (format.extra[1] << 8)) != samples) return nullptr;
    return std::make_unique<ImaStream>(format, source, samples);
}
