#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/registry/service.h"

// Counts the allocations of this test program, so a lookup can be shown to make none.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

namespace {
void* CountedAlloc(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every plain form is replaced, so each block is freed by the allocator that made it.
void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ServiceLookup, FindsThePublishedServiceWithoutAllocating) {
    ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
    ref_ptr<GearCounter> clock(new GearCounter());
    GearGetInterfaceMng()->SetInstance(IID_IGCounter, clock.Get());
    const long before = g_allocations.load();
    {
        auto found = GearFindService<IGCounter>(IID_IGCounter);
        EXPECT_EQ(found.Get(), clock.Get());
        auto missing = GearFindService<IGCounter>(MakeGUID("{00000000-0000-0000-0000-0000000000AB}"));
        EXPECT_EQ(missing.Get(), nullptr);
    }
    EXPECT_EQ(g_allocations.load(), before);
    GearReleaseInterfaceMng();
}

TEST(ServiceLookup, TheReferenceKeepsTheServiceAliveAndLetsItGo) {
    ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
    auto* clock = new GearCounter();
    GearGetInterfaceMng()->SetInstance(IID_IGCounter, clock);
    const int32_t published = clock->RefCount();
    {
        auto found = GearFindService<IGCounter>(IID_IGCounter);
        EXPECT_EQ(clock->RefCount(), published + 1);
        auto moved = std::move(found);
        EXPECT_EQ(found.Get(), nullptr);
        EXPECT_EQ(clock->RefCount(), published + 1);
    }
    EXPECT_EQ(clock->RefCount(), published);
    GearReleaseInterfaceMng();
}

}  // namespace
