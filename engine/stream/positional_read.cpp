/*
 * Reads at a position through the stream's positional reader when one is given; otherwise it seeks
 * there, reads, and restores the saved position even after a short read.
 */
#include "engine/stream/positional_read.h"

uint32_t GearReadAt(IGStream* stream, GearPositionalRead* positional, uint32_t position, void* buffer,
                    uint32_t length) {
    if (positional) return positional->ReadAt(position, buffer, length);
    if (!stream) return 0;
    const uint32_t saved = stream->Tell();
    stream->Seek(position);
    const uint32_t got = stream->Read(buffer, length);
    stream->Seek(saved);
    return got;
}
