// Writes WAVE files for the sound tests: the RIFF header, "fmt ", optional "fact", the
// data, and a "loop" cue with its label list, in any chunk order.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavetest {

// Writes the low byte first, as RIFF stores every number; only the low 16 bits of x are kept.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Two little-endian halves, low half first, give the 32-bit value in little-endian order.
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
inline void PutId(std::vector<uint8_t>& v, const char* id) {
    // Copies exactly four characters with no terminator, so id must have at least four.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// One chunk with its header and pad byte.
inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> c;
    PutId(c, id);
    Put32(c, static_cast<uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    // Chunks start on even offsets: an odd body gets one pad byte that the size field does not
    // count.
    if (body.size() & 1) c.push_back(0);
    return c;
}

inline std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                    uint16_t blockAlign, const std::vector<uint8_t>& extra = {},
                                    uint32_t perSecond = 0) {
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    // Bytes per second default to rate times block alignment, e.g. 44100 × 2 = 88200 for 16-bit
    // mono; a nonzero perSecond replaces it.
    Put32(f, perSecond ? perSecond : rate * blockAlign);
    Put16(f, blockAlign);
    Put16(f, bits);
    // Plain PCM with no extra bytes stops at 16 bytes; any other tag, or any extra bytes, adds a
    // 16-bit count followed by those bytes.
    if (tag != 1 || !extra.empty()) {
        Put16(f, static_cast<uint32_t>(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
    }
    return f;
}

inline std::vector<uint8_t> CueBody(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
    std::vector<uint8_t> c;
    Put32(c, static_cast<uint32_t>(points.size()));
    // Each point is six 32-bit fields: id, position, the chunk name "data", two zeros, then the
    // position once more.
    for (auto [id, position] : points) {
        Put32(c, id);
        Put32(c, position);
        PutId(c, "data");
        Put32(c, 0);
        Put32(c, 0);
        Put32(c, position);
    }
    return c;
}

inline std::vector<uint8_t> LabelListBody(const std::vector<std::pair<uint32_t, std::string>>& labels) {
    std::vector<uint8_t> l;
    PutId(l, "adtl");
    // Each label is a "labl" chunk holding the cue id and the text with its terminating zero,
    // padded by Chunk when odd.
    for (const auto& [id, text] : labels) {
        std::vector<uint8_t> body;
        Put32(body, id);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        auto c = Chunk("labl", body);
        l.insert(l.end(), c.begin(), c.end());
    }
    return l;
}

inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    // The RIFF size counts everything after the size field itself: the "WAVE" tag and all the
    // chunks.
    Put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A PCM file; a loop cue (labelled "loop") when loopAt >= 0.
inline std::vector<uint8_t> PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                                    long loopAt = -1) {
    // Bytes per frame: 1 channel of 16 bits gives 2, 2 channels give 4.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::vector<std::vector<uint8_t>> chunks{Chunk("fmt ", FmtBody(1, channels, rate, bits, align)), Chunk("data", data)};
    if (loopAt >= 0) {
        // Two cue points, 1 at sample 7 and 2 at loopAt; only point 2 is labelled "loop" below, so
        // the loop point is found by label, not by being the first cue.
        chunks.push_back(Chunk("cue ", CueBody({{1, 7}, {2, static_cast<uint32_t>(loopAt)}})));
        chunks.push_back(Chunk("LIST", LabelListBody({{1, "mark"}, {2, "loop"}})));
    }
    return Riff(chunks);
}

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

}  // namespace wavetest
