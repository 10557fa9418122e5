// The engine's small string: a GearData whose block is the character buffer (its size
// is the capacity) and whose first value is the length. The buffer always ends with
// a terminator at the length once SetLength was called.
#pragma once
#include <cstdint>

#include "engine/base/buffer.h"

class GearString : public GearData {
public:
    // Sets the length; the capacity becomes the smallest power of two above length + 1.
    // A new capacity means a new buffer holding the old characters that fit. A negative
    // length counts as 0.
    void SetLength(int32_t length);

    int32_t GetLength() const { return GetValue1(); }
    int32_t GetCapacity() const { return GetSize(); }
    char* GetBuffer() { return reinterpret_cast<char*>(GetData()); }
    // The text, "" while there is no buffer.
    const char* c_str() const { return GetData() ? reinterpret_cast<const char*>(GetData()) : ""; }
};
