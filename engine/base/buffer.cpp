/*
 * Implements the byte blocks of GearBuffer and GearData. Each resize or copy builds its new block
 * through BlockFrom before the old one is deleted, so the old bytes are still there to copy from.
 */
#include "engine/base/buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A new block of size bytes that starts with the first min(size, had) bytes of data.
uint8_t* BlockFrom(const uint8_t* data, size_t had, size_t size) {
    auto* block = new uint8_t[size];
    // Copies nothing when data is null. With had=10 and size=4 four bytes are kept; with had=3 and
    // size=8 the last five bytes are left uninitialized.
    if (data) std::memcpy(block, data, std::min(size, had));
    return block;
}

}  // namespace

GearBuffer::~GearBuffer() { delete[] data_; }

HRESULT GearBuffer::Alloc(uint32_t size) {
    Free();
    data_ = new uint8_t[size];
    size_ = size;
    return S_OK;
}

HRESULT GearBuffer::Resize(uint32_t size) {
    // Built before Free, which deletes data_ and zeroes size_, both of which BlockFrom still
    // reads.
    uint8_t* block = BlockFrom(data_, size_, size);
    Free();
    data_ = block;
    size_ = size;
    return S_OK;
}

HRESULT GearBuffer::Free() {
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    return S_OK;
}

void GearData::Alloc(int32_t size) {
    // Alloc(-5) ends as a zero-length block with size 0.
    size = std::max(size, 0);
    delete[] data_;
    data_ = nullptr;
    data_ = new uint8_t[static_cast<size_t>(size)];
    size_ = size;
}

uint8_t* GearData::Resize(int32_t size) {
    size = std::max(size, 0);
    uint8_t* block = BlockFrom(data_, static_cast<size_t>(size_), static_cast<size_t>(size));
    delete[] data_;
    data_ = block;
    size_ = size;
    return data_;
}

void GearData::Clear() {
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    value1_ = 0;
    value2_ = 0;
}

void GearData::Copy(const GearData& source) {
    if (&source != this) {
        const size_t n = static_cast<size_t>(source.size_);
        // An empty source leaves a null block rather than a zero-length one, and size_ follows the
        // block.
        uint8_t* block = n != 0 ? BlockFrom(source.data_, n, n) : nullptr;
        delete[] data_;
        data_ = block;
        size_ = block ? source.size_ : 0;
    }
    value1_ = source.value1_;
    value2_ = source.value2_;
}
