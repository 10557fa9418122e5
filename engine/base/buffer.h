// A reference-counted heap byte block: the engine's usual way of handing binary
// data between objects. GearData is its plain (uncounted) cousin, the base of the
// engine's small string class.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

inline constexpr GUID CLSID_GearBuffer = MakeGUID("{24A6B92C-EA8E-44C5-A0E4-6692EE8613FB}");

struct IGBuffer : IUnknown {
    virtual HRESULT Alloc(uint32_t size) = 0;
    virtual HRESULT Resize(uint32_t size) = 0;
    virtual HRESULT Free() = 0;
    virtual void* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};

// Made through the registry (CLSID_GearBuffer) or directly; count 0 at construction.
// The block belongs to the buffer alone: GetData is valid until the next Alloc, Resize,
// Free or the buffer's end. Every operation answers S_OK.
class GearBuffer final : public GearUnknownImpl<IGBuffer> {
public:
    GearBuffer() = default;
    ~GearBuffer() override;
    GearBuffer(const GearBuffer&) = delete;
    GearBuffer& operator=(const GearBuffer&) = delete;

    // A new block of size bytes, contents undefined; the old block is dropped.
    HRESULT Alloc(uint32_t size) override;
    // A new block of size bytes that starts with the first min(size, old size) old bytes.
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
