// A read-only window over the data chunk of a WAVE file, made by parsing the file's
// RIFF chunks: the format ("fmt "), the data, the sample count ("fact") and the cue
// points with their labels (the one labelled "loop" is the loop point). Sizes are
// checked against the file: a chunk that claims more than the file holds ends the
// walk, a data chunk cut short plays what is there.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/sound/pcm_interfaces.h"
#include "engine/stream/i_stream.h"

class GearWavStream : public GearUnknownImpl<IGStream> {
public:
    GearWavStream() = default;

    // Forgets any earlier source, keeps this one and parses it; false when it is not a
    // RIFF WAVE file with a usable "fmt " chunk. Leaves the position at the data's start.
    bool Parse(IGStream* source);
    // Lets go of the source and the format.
    void Close();

    // At most the bytes left in the data chunk.
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Clamped to the data size.
    int32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return dataSize_; }
    uint32_t Tell() override { return position_; }

    // The "fmt " bytes (at least 18, zero beyond the chunk); empty without one.
    const std::vector<uint8_t>& FormatBytes() const { return fmt_; }
    const WAVEFORMATEX* Format() const {
        return fmt_.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(fmt_.data());
    }
    bool HasFact() const { return hasFact_; }
    uint32_t FactSamples() const { return factSamples_; }
    // The position (in samples) of the cue with that label; false when there is none.
    bool FindLabel(const std::string& label, uint32_t& position) const;

private:
    struct CuePoint {
        uint32_t id;
        uint32_t position;
    };
    void Walk(uint64_t offset, uint64_t end, bool insideList, std::vector<CuePoint>& cues,
              std::map<uint32_t, std::string>& names);
    bool ReadAt(uint64_t offset, void* buffer, uint32_t length);

    std::map<std::string, uint32_t> labels_;
    ref_ptr<IGStream> source_;
    uint64_t fileSize_ = 0;
    std::vector<uint8_t> fmt_;
    uint32_t position_ = 0;
    uint32_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    bool hasData_ = false;
    bool hasFact_ = false;
    uint32_t factSamples_ = 0;
};
