/*
 * Keeps stream bytes in pages listed in a table, so growth adds pages rather than moving data.
 * Read and Write clamp their count, have EnsurePages fill absent entries with zeroed pages, and
 * then let CopyPages split the copy at page edges and advance the shared position. A fixed-size
 * stream borrows all its pages from the caller's bytes at construction and never grows.
 */
#include "engine/stream/mem_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Only pages this stream allocated are freed; borrowed ones belong to the caller.
GearMemStream::MemBlock::~MemBlock() {
    if (owns_) delete[] data_;
}

GearMemStream::GearMemStream(const void* data, uint32_t size) : fixedSize_(true) {
    if (!data) size = 0;
    size_ = size;
    uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(data));
    // Pages needed, rounded up: 20,481 bytes give three, the last holding one byte.
    uint32_t count = static_cast<uint32_t>((uint64_t{size} + kPageSize - 1) / kPageSize);
    pages_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) pages_.emplace_back(new MemBlock(bytes + size_t{i} * kPageSize, false));
}

void GearMemStream::EnsurePages(uint32_t from, uint32_t to) {
    if (fixedSize_) return;
    size_t last = to / kPageSize;
    if (last >= pages_.size()) pages_.resize(last + kTableStep);
    for (size_t i = from / kPageSize; i <= last; ++i) {
        if (pages_[i]) continue;
        // The trailing () zeros the page, so bytes skipped by a Seek past the end read as zeros.
        pages_[i] = MemPtr(new MemBlock(new uint8_t[kPageSize](), true));
    }
}

template <class Copy>
void GearMemStream::CopyPages(uint32_t n, Copy copy) {
    uint32_t done = 0;
    while (done < n) {
        // Example: position 10,000 and n 500 copy 240 bytes to the end of page 0, then 260 into
        // page 1.
        uint32_t offset = position_ % kPageSize;
        uint32_t piece = std::min(n - done, kPageSize - offset);
        copy(pages_[position_ / kPageSize].Peek()->Data() + offset, done, piece);
        position_ += piece;
        done += piece;
    }
}

uint32_t GearMemStream::Read(void* buffer, uint32_t length) {
    if (!buffer || position_ >= size_) return 0;
    uint32_t n = std::min(length, size_ - position_);
    if (n == 0) return 0;
    // A write after a Seek past the end leaves the skipped pages absent; they are made here,
    // zeroed, before copying.
    EnsurePages(position_, position_ + n);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    CopyPages(n, [out](uint8_t* page, uint32_t at, uint32_t piece) { std::memcpy(out + at, page, piece); });
    return n;
}

uint32_t GearMemStream::Write(const void* buffer, uint32_t length) {
    if (!buffer) return 0;
    uint32_t n;
    if (fixedSize_) {
        n = position_ >= size_ ? 0 : std::min(length, size_ - position_);
    } else {
        // Positions are 32-bit: a write never runs past the last one.
        n = std::min(length, std::numeric_limits<uint32_t>::max() - position_);
    }
    if (n == 0) return 0;
    EnsurePages(position_, position_ + n);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    CopyPages(n, [in](uint8_t* page, uint32_t at, uint32_t piece) { std::memcpy(page, in + at, piece); });
    // position_ now stands just past the bytes written, and becomes the size when the write ended
    // beyond the old end.
    size_ = std::max(size_, position_);
    return n;
}

int32_t GearMemStream::Seek(uint32_t position) {
    position_ = position;
    return 0;
}

void GearMemStream::Clear() {
    pages_.clear();
    pages_.shrink_to_fit();
    fixedSize_ = false;
    position_ = 0;
    size_ = 0;
}

uint32_t GearMemStream::PageCount() const {
    return static_cast<uint32_t>(std::count_if(pages_.begin(), pages_.end(), [](const MemPtr& p) { return bool(p); }));
}
