// The byte stream every read and write of the engine goes through: files, memory,
// sealed files, archive entries. Positions and sizes are unsigned 32-bit byte counts.
// Streams are counted: whoever opens one holds it, and it closes with its last reference.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGStream : IUnknown {
    // Both answer the bytes moved: fewer at the end, or when the stream takes no more.
    virtual uint32_t Read(void* buffer, uint32_t length) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t length) = 0;
    // Moves to an absolute position; what it answers depends on the kind of stream.
    virtual int32_t Seek(uint32_t position) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t Tell() = 0;
};
