#include "engine/base/buffer.h"

#include <algorithm>
#include <cstring>

GearBuffer::~GearBuffer() { delete[] data_; }

HRESULT GearBuffer::Alloc(uint32_t size) {
    Free();
    data_ = new uint8_t[size];
    size_ = size;
    return S_OK;
}

HRESULT GearBuffer::Resize(uint32_t size) {
    uint8_t* block = new uint8_t[size];
    if (data_) std::memcpy(block, data_, std::min(size, size_));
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
    size = std::max(size, 0);
    delete[] data_;
    data_ = nullptr;
    data_ = new uint8_t[static_cast<size_t>(size)];
    size_ = size;
}

uint8_t* GearData::Resize(int32_t size) {
    size = std::max(size, 0);
    uint8_t* block = new uint8_t[static_cast<size_t>(size)];
    if (data_) std::memcpy(block, data_, static_cast<size_t>(std::min(size, size_)));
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
        uint8_t* block = nullptr;
        if (source.size_ != 0) {
            block = new uint8_t[static_cast<size_t>(source.size_)];
            std::memcpy(block, source.data_, static_cast<size_t>(source.size_));
        }
        delete[] data_;
        data_ = block;
        size_ = block ? source.size_ : 0;
    }
    value1_ = source.value1_;
    value2_ = source.value2_;
}
