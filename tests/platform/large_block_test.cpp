// Blocks of every size class: small ones, ones just under and over whole huge pages, and
// one that rounding up would waste too much on, all writable to their last byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/large_block.h"

TEST(LargeBlock, EverySizeIsAlignedAndWritableToItsEnd) {
    constexpr size_t kMiB = size_t{1} << 20;
    for (size_t bytes : {size_t{1}, size_t{4}, size_t{4000}, 2 * kMiB - 115068, 2 * kMiB, 2 * kMiB + 4, 3 * kMiB,
                         8 * kMiB - 4}) {
        plat::LargeBlock block = plat::AllocateLargeBlock(bytes);
        ASSERT_TRUE(block) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 16, 0u) << bytes;
        auto* p = static_cast<unsigned char*>(block.get());
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[bytes - 1], 0xA5);
    }
}
