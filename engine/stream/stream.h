// The byte stream every read and write of the engine goes through: files, memory,
// sealed files, archive entries. Positions and sizes are unsigned 32-bit byte counts.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGStream : IUnknown {
    virtual uint32_t Read(void* buffer, uint32_t length) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t length) = 0;
    // Moves to an absolute position.
    virtual int32_t Seek(uint32_t position) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t Tell() = 0;
};
