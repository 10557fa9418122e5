// A reference-counted heap byte block: the engine's usual way of handing binary
// data between objects.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

struct IGBuffer : IUnknown {
    virtual HRESULT Alloc(uint32_t size) = 0;
    virtual HRESULT Resize(uint32_t size) = 0;
    virtual HRESULT Free() = 0;
    virtual void* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};
