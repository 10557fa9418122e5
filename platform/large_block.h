// Memory for big pixel blocks. Where little would be wasted, a block is laid on
// whole huge pages: first touching a fresh 2 MiB picture page by page costs far more
// than the work that then fills it.
#pragma once
#include <cstddef>
#include <memory>

namespace plat {

struct LargeBlockFree {
    void operator()(void* p) const;
};
using LargeBlock = std::unique_ptr<void, LargeBlockFree>;

// Null when the memory cannot be had. The block is aligned to at least 16 bytes; its
// bytes are not cleared.
LargeBlock AllocateLargeBlock(size_t bytes);

}  // namespace plat
