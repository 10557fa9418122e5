// A read-only stream over the payloads of one kind of APPn segment of a JPEG stream,
// joined in file order: JGX pictures carry their PGX file this way. The segments are
// found once, when the stream is made; reads go to the source at each payload's offset
// and put the source's position back.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/stream/i_stream.h"

class JPEGStream final : public GearUnknownImpl<IGStream> {
public:
    // marker is the code after 0xFF (0xE3 for APP3). The segments are taken from the
    // source's position on, up to the start of scan; the source position is restored.
    JPEGStream(IGStream* source, uint8_t marker);

    uint32_t Read(void* buffer, uint32_t length) override;
    // Writes nothing.
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Clamps to the total length and answers the new position.
    int32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return total_; }
    uint32_t Tell() override { return position_; }

    struct Segment {
        uint32_t offset;  // of the payload in the source
        uint32_t length;
    };
    const std::vector<Segment>& Segments() const { return segments_; }

private:
    ref_ptr<IGStream> source_;
    uint8_t marker_;
    uint32_t position_ = 0;
    uint32_t total_ = 0;
    std::vector<Segment> segments_;
};
