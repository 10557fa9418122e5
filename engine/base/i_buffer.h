// A reference-counted heap byte block: the engine's usual way of handing binary data
// between objects. Made through the registry (CLSID_GearBuffer), count 0 at construction;
// whoever holds a reference shares the block. The block belongs to the buffer alone:
// GetData is valid until the next Alloc, Resize, Free or the buffer's end. Every
// operation answers S_OK.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

inline constexpr GUID CLSID_GearBuffer = MakeGUID("{24A6B92C-EA8E-44C5-A0E4-6692EE8613FB}");

struct IGBuffer : IUnknown {
    // A new block of size bytes, contents undefined; the old block is dropped.
    virtual HRESULT Alloc(uint32_t size) = 0;
    // A new block of size bytes that starts with the first min(size, old size) old bytes.
    virtual HRESULT Resize(uint32_t size) = 0;
    virtual HRESULT Free() = 0;
    virtual void* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};
