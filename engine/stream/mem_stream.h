// A byte stream in memory, kept in pages of 10,240 bytes so that growing it never
// copies data. Either growable, or fixed-size over a caller's buffer (which the caller
// keeps alive and in place while the stream lives; writes go into that buffer).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/stream/i_stream.h"

class GearMemStream : public GearUnknownImpl<IGStream> {
public:
    static constexpr uint32_t kPageSize = 10240;
    // The page table grows by at least this many entries at a time.
    static constexpr uint32_t kTableStep = 50;

    // One page: its bytes, freed with it when owned.
    class MemBlock : public GearObject {
    public:
        MemBlock(uint8_t* data, bool owns) : data_(data), owns_(owns) {}
        ~MemBlock() override;
        MemBlock(const MemBlock&) = delete;
        MemBlock& operator=(const MemBlock&) = delete;
        uint8_t* Data() const { return data_; }
        bool Owns() const { return owns_; }

    private:
        uint8_t* data_;
        bool owns_;
    };

    // An empty entry is an absent page.
    class MemPtr : public ref_ptr<MemBlock> {
    public:
        using ref_ptr<MemBlock>::ref_ptr;
        ~MemPtr() override = default;
    };

    // An empty growable stream.
    GearMemStream() = default;
    // A fixed-size stream over the caller's bytes; they are neither copied nor freed.
    GearMemStream(const void* data, uint32_t size);
    ~GearMemStream() override = default;
    GearMemStream(const GearMemStream&) = delete;
    GearMemStream& operator=(const GearMemStream&) = delete;

    uint32_t Read(void* buffer, uint32_t length) override;
    // A fixed-size stream stores only what fits before its end.
    uint32_t Write(const void* buffer, uint32_t length) override;
    // Any position is accepted, also past the end; a gap written over reads as zeros.
    // Always returns 0.
    int32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return size_; }
    uint32_t Tell() override { return position_; }

    // Drops every page; the stream becomes empty and growable, whatever it was.
    void Clear();

    // Pages present in the table (for tests and diagnostics).
    uint32_t PageCount() const;

private:
    void EnsurePages(uint32_t from, uint32_t to);
    template <class Copy>
    void CopyPages(uint32_t n, Copy copy);

    bool fixedSize_ = false;
    std::vector<MemPtr> pages_;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
};
