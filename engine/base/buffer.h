// GearBuffer, the counted byte block of IGBuffer, and GearData, its plain (uncounted)
// cousin, the base of the engine's small string class.
#pragma once
#include <cstdint>

#include "engine/base/i_buffer.h"
#include "engine/base/object.h"

// Made through the registry (CLSID_GearBuffer) or directly.
class GearBuffer final : public GearUnknownImpl<IGBuffer> {
public:
    GearBuffer() = default;
    ~GearBuffer() override;
    GearBuffer(const GearBuffer&) = delete;
    GearBuffer& operator=(const GearBuffer&) = delete;

    HRESULT Alloc(uint32_t size) override;
    HRESULT Resize(uint32_t size) override;
    HRESULT Free() override;
    void* GetData() override { return data_; }
    uint32_t GetSize() override { return size_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// A plain byte block with two 32-bit values that derived classes use as they like
// (the string class keeps its length in the first). A negative size counts as 0.
class GearData {
public:
    GearData() = default;
    GearData(const GearData& other) { Copy(other); }
    GearData& operator=(const GearData& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    // Not virtual: nothing deletes a derived object through a GearData pointer.
    ~GearData() { delete[] data_; }

    // A new block of size bytes, nothing copied.
    virtual void Alloc(int32_t size);
    // A new block of size bytes keeping the first min(size, old size) bytes; returns it.
    virtual uint8_t* Resize(int32_t size);
    // Drops the block and zeroes the size and both values.
    virtual void Clear();
    // Takes a copy of the source's bytes (none when it is empty) and both of its values.
    virtual void Copy(const GearData& source);

    uint8_t* GetData() const { return data_; }
    int32_t GetSize() const { return size_; }
    int32_t GetValue1() const { return value1_; }
    int32_t GetValue2() const { return value2_; }
    void SetValue1(int32_t v) { value1_ = v; }
    void SetValue2(int32_t v) { value2_ = v; }

private:
    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t value1_ = 0;
    int32_t value2_ = 0;
};
