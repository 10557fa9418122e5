// Streams that read at a place of the reader's choosing without moving their own
// position, so that readers sharing one stream (the entries of an archive) need no seek
// and seek-back around every read. Reached from an IGStream by dynamic_cast.
#pragma once
#include <cstdint>

#include "engine/stream/i_stream.h"

class GearPositionalRead {
public:
    // Up to length bytes from position, fewer at the end; the stream's position stays.
    virtual uint32_t ReadAt(uint32_t position, void* buffer, uint32_t length) = 0;

protected:
    ~GearPositionalRead() = default;
};

// Reads at position from any stream: positionally when the stream can (pass its
// GearPositionalRead when already known), else by seek, read and seek back.
uint32_t GearReadAt(IGStream* stream, GearPositionalRead* positional, uint32_t position, void* buffer,
                    uint32_t length);
