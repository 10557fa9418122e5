#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/registry/counter.h"
#include "engine/registry/service.h"
#include "tests/support/registry_scope.h"

// Counts the allocations of this test program, so a lookup can be shown to make none.
// Every plain form is replaced, so no block is freed by another allocator than the one
// that made it (the sanitizer build checks).
namespace {
std::atomic<long> g_allocations{0};

void* CountedAlloc(std::size_t size) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(ServiceLookup, FindsThePublishedServiceWithoutAllocating) {
    gear_test::RegistryScope registry;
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
}

TEST(ServiceLookup, TheReferenceKeepsTheServiceAliveAndLetsItGo) {
    gear_test::RegistryScope registry;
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
}

// A lookup answers from what it found last while nothing is published or withdrawn: each
// change of what stands under an id, and a registry gone and made again (whose services may
// take the old ones' addresses), is seen by the next lookup.
TEST(ServiceLookup, FollowsEveryServicePublishedReplacedOrWithdrawn) {
    const GUID otherId = MakeGUID("{00000000-0000-0000-0000-0000000000AC}");
    {
        gear_test::RegistryScope registry;
        IGInterfaceMng* mng = GearGetInterfaceMng();
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), nullptr);
        ref_ptr<GearCounter> first(new GearCounter()), second(new GearCounter());
        mng->SetInstance(IID_IGCounter, first.Get());
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), first.Get());
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), first.Get());
        // Another id of the same type has an answer of its own.
        EXPECT_EQ(GearFindService<IGCounter>(otherId).Get(), nullptr);
        mng->SetInstance(otherId, second.Get());
        EXPECT_EQ(GearFindService<IGCounter>(otherId).Get(), second.Get());
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), first.Get());
        mng->SetInstance(IID_IGCounter, second.Get());
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), second.Get());
        mng->SetInstance(IID_IGCounter, nullptr);
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), nullptr);
        mng->SetInstance(IID_IGCounter, first.Get());
        EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), first.Get());
    }
    gear_test::RegistryScope fresh;
    EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGCounter>(otherId).Get(), nullptr);
}

// A registry that goes releases what it published without passing SetInstance: a service
// its instances look up on the way out is the one still published, or none once it went.
TEST(ServiceLookup, AClosingRegistryIsAskedAgainEachTime) {
    gear_test::RegistryScope registry;
    ref_ptr<GearCounter> clock(new GearCounter());
    GearGetInterfaceMng()->SetInstance(IID_IGCounter, clock.Get());
    EXPECT_NE(GearServiceEpoch(), 0u);
    EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), clock.Get());
    const uint64_t open = GearServiceEpoch();
    EXPECT_EQ(GearServiceEpoch(), open);
    GearGetInterfaceMng()->SetInstance(IID_IGCounter, clock.Get());
    EXPECT_NE(GearServiceEpoch(), open);
    GearReleaseInterfaceMng();
    EXPECT_EQ(GearServiceEpoch(), 0u);
    EXPECT_EQ(GearFindService<IGCounter>(IID_IGCounter).Get(), nullptr);
    ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
}

}  // namespace
