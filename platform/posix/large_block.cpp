#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace plat {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void LargeBlockFree::operator()(void* p) const { std::free(p); }

LargeBlock AllocateLargeBlock(size_t bytes) {
    if (bytes == 0) bytes = 1;
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Rounding up to whole huge pages is worth it while it adds at most an eighth.
    const bool huge = whole >= bytes && whole - bytes <= whole / 8;
    void* p = nullptr;
    if (posix_memalign(&p, huge ? kHugePage : 16, huge ? whole : bytes) != 0) return LargeBlock();
    // Only advice: without it the block is the same memory on small pages.
    if (huge) madvise(p, whole, MADV_HUGEPAGE);
    return LargeBlock(p);
}

}  // namespace plat
