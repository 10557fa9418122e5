/*
 * Finds, once, every APPn segment with the given marker between the start-of-image mark and the
 * scan, and serves their payloads as one read-only stream. Position and total count payload bytes
 * only. Read maps the logical position onto each segment's offset in the source, and it puts the
 * source position back afterwards.
 */
#include "engine/codec/jpeg_stream.h"

#include <algorithm>

namespace {

// The value is big-endian, as JPEG marker codes and lengths are. On a short read the function
// answers false and leaves value untouched.
bool ReadU16BE(IGStream* in, uint32_t* value) {
    uint8_t b[2];
    if (in->Read(b, 2) != 2) return false;
    *value = (uint32_t{b[0]} << 8) | b[1];
    return true;
}

}  // namespace

JPEGStream::JPEGStream(IGStream* source, uint8_t marker) : source_(source), marker_(marker) {
    if (!source) return;
    const uint32_t start = source->Tell();
    const uint32_t size = source->GetSize();
    uint32_t code = 0;
    if (ReadU16BE(source, &code) && code == 0xFFD8) {
        while (ReadU16BE(source, &code)) {
            // Only markers with a length come before the scan; anything else ends the walk.
            if ((code & 0xFF00) != 0xFF00 || code == 0xFFDA || code == 0xFFD9) break;
            uint32_t length = 0;
            if (!ReadU16BE(source, &length) || length < 2) break;
            const uint32_t at = source->Tell();
            // The length counts its own two bytes. A segment running past the source's end stops
            // the walk, and the subtraction form keeps the check from overflowing.
            if (at > size || length - 2 > size - at) break;
            // Empty payloads (length 2) are not recorded, so Read never meets a zero-length
            // segment.
            if (code == 0xFF00u + marker_ && length > 2) {
                segments_.push_back({at, length - 2});
                total_ += length - 2;
            }
            source->Seek(at + length - 2);
        }
    }
    source->Seek(start);
}

uint32_t JPEGStream::Read(void* buffer, uint32_t length) {
    if (segments_.empty() || !buffer) return 0;
    const uint32_t back = source_->Tell();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t segmentStart = 0;  // of the current segment in this stream
    for (const Segment& segment : segments_) {
        if (done == length) break;
        const uint32_t segmentEnd = segmentStart + segment.length;
        // Segments that end at or before the position are passed over. For example, with segments
        // of 10 and 20 bytes and position 15, reading starts 5 bytes into the second.
        if (position_ < segmentEnd) {
            const uint32_t inside = position_ - segmentStart;
            const uint32_t piece = std::min(length - done, segment.length - inside);
            source_->Seek(segment.offset + inside);
            const uint32_t got = source_->Read(out + done, piece);
            done += got;
            position_ += got;
            if (got != piece) break;
        }
        segmentStart = segmentEnd;
    }
    source_->Seek(back);
    return done;
}

int32_t JPEGStream::Seek(uint32_t position) {
    position_ = std::min(position, total_);
    return static_cast<int32_t>(position_);
}
