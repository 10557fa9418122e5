// Appends one stream to another.
#pragma once
#include <cstdint>

#include "engine/stream/i_stream.h"

// Copies count bytes (0: everything up to the source's end) from the source's position
// to the destination's position; returns the bytes written. Bytes that the destination
// takes only in part are offered again; the copy stops when it takes nothing.
uint32_t GearCopyStream(IGStream* destination, IGStream* source, uint32_t count);
