/*
 * These tests check the three interface caches, keyed by string, integer and GUID. Objects are
 * added with a cost, and trims drop releasable entries until the releasable cost kept fits the
 * limit. Entries that some other reference still holds are kept and not counted. Probe objects
 * count how many of them are still alive, so TearDown can check that the cache released
 * everything. RecordingMonitor logs remove and access notices while leaving release decisions to
 * the default monitor. Further cases cover recency through Get, replacing a key, Clear, null
 * objects, costs near 2^32 and several threads sharing one cache.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/if_cache.h"
#include "engine/registry/interface_mng.h"
#include "tests/support/registry_scope.h"

namespace {

// Counts live objects; its count is atomic so threads may share it.
class Probe final : public IUnknown {
public:
    // The constructor increments the shared live count and the destructor decrements it. live is
    // therefore the number of Probes not yet deleted.
    explicit Probe(std::atomic<int>* live) : live_(live) { ++*live_; }
    ~Probe() override { --*live_; }
    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    // The count starts at zero, so a fresh Probe has no reference until someone calls AddRef.
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        uint32_t n = --count_;
        // The Release that brings the count to zero deletes the Probe, which also lowers live.
        if (n == 0) delete this;
        return n;
    }

private:
    std::atomic<uint32_t> count_{0};
    std::atomic<int>* live_;
};

// Behaves as the default monitor and writes down what it is told.
class RecordingMonitor final : public GearUnknownImpl<IGIfCacheMonitor> {
public:
    // Delegating to the default monitor keeps trimming the same as with no recording. Only the
    // notices are logged.
    bool CanRelease(IUnknown* object) override { return inner.CanRelease(object); }
    HRESULT OnRemove(IUnknown* object) override {
        log.push_back({'R', object});
        return S_OK;
    }
    HRESULT OnAccess(IUnknown* object) override {
        log.push_back({'A', object});
        return S_OK;
    }
    HRESULT OnNotify(IUnknown*) override { return S_OK; }

    GearIfCacheDefMonitor inner;
    // Each notice is logged as 'R' for OnRemove or 'A' for OnAccess, together with the object
    // pointer.
    std::vector<std::pair<char, IUnknown*>> log;
};

class IfCache : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        // Each test gets a fresh string-keyed cache, whose cost limit starts at 0.
        cache = Make<IGIfCache1>(CLSID_GearIfCache);
        ASSERT_NE(cache, nullptr);
    }
    void TearDown() override {
        if (cache) cache->Release();
        // live reaches 0 only if both the cache and the test released every Probe they held.
        EXPECT_EQ(live, 0);  // the cache let go of everything
    }

    template <class I>
    static I* Make(const GUID& clsid) {
        IUnknown* made = nullptr;
        if (FAILED(GearGetInterfaceMng()->CreateInstance(clsid, &made))) return nullptr;
        return static_cast<I*>(made);
    }

    // Hands a fresh object over: the cache holds its only reference.
    void AddOnly(const char* key, uint32_t cost) { cache->Add(key, new Probe(&live), cost, 0); }
    // Adds a fresh object that the caller keeps too; Release it when done.
    IUnknown* AddHeld(const char* key, uint32_t cost) {
        auto* p = new Probe(&live);
        // Taking the caller's reference before Add matters. At a low limit, Add's own trim would
        // otherwise find the object free and drop it.
        p->AddRef();
        cache->Add(key, p, cost, 0);
        return p;
    }

    std::atomic<int> live{0};
    IGIfCache1* cache = nullptr;
};

TEST_F(IfCache, RegistryMakesTheThreeCaches) {
    EXPECT_NE(dynamic_cast<GearIfCache*>(cache), nullptr);
    auto* c2 = Make<IGIfCache2>(CLSID_GearIfCache2);
    auto* c3 = Make<IGIfCache3>(CLSID_GearIfCache3);
    EXPECT_NE(dynamic_cast<GearIfCache2*>(c2), nullptr);
    EXPECT_NE(dynamic_cast<GearIfCache3*>(c3), nullptr);
    EXPECT_EQ(cache->GetCostLimit(), 0u);
    c2->Release();
    c3->Release();
}

TEST_F(IfCache, LimitZeroDropsWhatNobodyElseHolds) {
    IUnknown* held = AddHeld("held", 5);
    EXPECT_TRUE(cache->Exists("held"));  // the caller held it during Add
    AddOnly("free", 5);
    // At limit 0 every releasable entry overflows, so it goes at once. live is 1 because only
    // "held" survives.
    EXPECT_FALSE(cache->Exists("free"));  // dropped by Add's own trim
    EXPECT_EQ(live, 1);

    held->Release();
    // Releasing the caller's reference does not trim by itself.
    EXPECT_TRUE(cache->Exists("held"));  // until a trim looks again
    cache->Trim();
    EXPECT_FALSE(cache->Exists("held"));
    EXPECT_EQ(live, 0);
}

TEST_F(IfCache, TrimKeepsTheNewestThatFit) {
    struct Case {
        uint32_t oldest, middle, newest;
        bool keepOldest, keepMiddle;
    };
    // The cache keeps the newest entries first. Case 1: 60, then 60 + 30 = 90, but adding 20 gives
    // 110 and overflows. Case 2: 60 + 50 = 110 overflows, and the 10 after it goes too, even
    // though 70 would fit. Case 3: the total is exactly 100.
    const Case cases[] = {
        {20, 30, 60, false, true},   // 60 + 30 fit, 20 overflows
        {10, 50, 60, false, false},  // 50 overflows; the small 10 after it goes too
        {10, 30, 60, true, true},    // exactly 100 is not over
    };
    for (const Case& c : cases) {
        cache->Init(100);
        AddOnly("oldest", c.oldest);
        AddOnly("middle", c.middle);
        AddOnly("newest", c.newest);
        EXPECT_EQ(cache->Exists("oldest"), c.keepOldest) << c.oldest << "," << c.middle;
        EXPECT_EQ(cache->Exists("middle"), c.keepMiddle) << c.oldest << "," << c.middle;
        EXPECT_TRUE(cache->Exists("newest"));
    }
    cache->Init(100);
    AddOnly("a", 20);
    AddOnly("b", 30);
    AddOnly("c", 60);
    CacheStats stats{};
    cache->GetStats(&stats);
    // The last trim visited all three entries, costing 20 + 30 + 60 = 110. It kept two releasable
    // ones: 30 + 60 = 90.
    EXPECT_EQ(stats.visited, 3u);
    EXPECT_EQ(stats.releasableKept, 2u);
    EXPECT_EQ(stats.visitedCost, 110u);
    EXPECT_EQ(stats.releasableCost, 90u);
}

TEST_F(IfCache, HeldEntriesStayAndDoNotCount) {
    cache->Init(100);
    IUnknown* big = AddHeld("big", 1000);
    AddOnly("b", 60);
    AddOnly("c", 30);
    cache->Trim();
    EXPECT_TRUE(cache->Exists("big"));
    EXPECT_TRUE(cache->Exists("b"));
    EXPECT_TRUE(cache->Exists("c"));
    CacheStats stats{};
    cache->GetStats(&stats);
    EXPECT_EQ(stats.visited, 3u);
    EXPECT_EQ(stats.releasableKept, 2u);
    // The held entry is visited but not counted, giving 1000 + 60 + 30 = 1090 visited and 90
    // releasable.
    EXPECT_EQ(stats.visitedCost, 1090u);
    EXPECT_EQ(stats.releasableCost, 90u);
    big->Release();
    cache->Trim();
    // Once free, "big" is the oldest entry, and 90 + 1000 exceeds 100.
    EXPECT_FALSE(cache->Exists("big"));  // oldest once it is free
}

TEST_F(IfCache, GetMakesMostRecentExistsDoesNot) {
    for (bool useGet : {true, false}) {
        cache->Init(100);
        AddOnly("a", 40);
        AddOnly("b", 40);
        if (useGet) {
            IUnknown* out = nullptr;
            ASSERT_EQ(cache->Get("a", &out), S_OK);
            ASSERT_NE(out, nullptr);
            // Get added one reference, so releasing it leaves 1, the cache's own.
            EXPECT_EQ(out->Release(), 1u);  // Get added one reference
        } else {
            EXPECT_TRUE(cache->Exists("a"));
        }
        // Three entries of 40 make 120 > 100, so the least recent goes. After Get that is "b".
        // After Exists it is still "a".
        AddOnly("c", 40);
        EXPECT_EQ(cache->Exists("a"), useGet);
        EXPECT_EQ(cache->Exists("b"), !useGet);
    }
}

TEST_F(IfCache, AddOverAKeyReportsBothObjects) {
    auto* monitor = new RecordingMonitor();
    cache->SetMonitor(monitor);
    cache->Init(100);
    IUnknown* first = AddHeld("k", 10);
    IUnknown* other = AddHeld("other", 10);
    IUnknown* second = AddHeld("k", 10);
    // Entries 0 and 1 come from the first two Adds. Replacing "k" then logs the removal of the old
    // object followed by an access for the new one.
    ASSERT_EQ(monitor->log.size(), 4u);
    EXPECT_EQ(monitor->log[2], std::make_pair('R', first));
    EXPECT_EQ(monitor->log[3], std::make_pair('A', second));
    IUnknown* out = nullptr;
    cache->Get("k", &out);
    EXPECT_EQ(out, second);
    out->Release();

    // The new entry is the newest: with room for one, "other" goes first.
    first->Release();
    second->Release();
    other->Release();
    // With every hold released, a limit of 10 fits only one cost-10 entry. The Get below makes "k"
    // the most recent, so the trim drops "other".
    cache->SetCostLimit(10);
    cache->Get("k", &out);
    out->Release();
    cache->Trim();
    EXPECT_TRUE(cache->Exists("k"));
    EXPECT_FALSE(cache->Exists("other"));
    EXPECT_EQ(monitor->log.back(), std::make_pair('R', other));

    monitor->log.clear();
    cache->Clear();  // the monitor is not told
    EXPECT_TRUE(monitor->log.empty());
}

TEST_F(IfCache, ClearAndMissingKeys) {
    cache->Init(50);
    IUnknown* held = AddHeld("x", 1);
    CacheStats stats{};
    cache->GetStats(&stats);
    EXPECT_EQ(stats.visited, 1u);
    cache->Clear();
    // Clear also resets the cost limit to 0.
    EXPECT_EQ(cache->GetCostLimit(), 0u);
    EXPECT_FALSE(cache->Exists("x"));
    cache->GetStats(&stats);
    EXPECT_EQ(stats.visited, 0u);
    EXPECT_EQ(held->Release(), 0u);  // the cache's reference went with Clear

    // A sentinel pointer shows that Get leaves out untouched, both on failure and for a null
    // entry.
    IUnknown* out = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(cache->Get("nothing", &out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(this));
    // Removing a key that is not present still returns S_OK.
    EXPECT_EQ(cache->Remove("nothing"), S_OK);

    // A null object is kept as an entry; Get succeeds without storing anything.
    cache->SetCostLimit(10);
    cache->Add("null", nullptr, 1, 0);
    EXPECT_EQ(cache->Get("null", &out), S_OK);
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(this));
    cache->Remove("null");
    EXPECT_FALSE(cache->Exists("null"));
}

TEST_F(IfCache, StringKeysAreCaseSensitive) {
    cache->Init(100);
    IUnknown* upper = AddHeld("Image", 1);
    IUnknown* lower = AddHeld("image", 1);
    IUnknown* out = nullptr;
    cache->Get("Image", &out);
    EXPECT_EQ(out, upper);
    out->Release();
    cache->Get("image", &out);
    EXPECT_EQ(out, lower);
    out->Release();
    cache->Remove("Image");
    EXPECT_FALSE(cache->Exists("Image"));
    EXPECT_TRUE(cache->Exists("image"));
    upper->Release();
    lower->Release();
    // This pins the hash of "abc", so a change to hash_string fails here.
    EXPECT_EQ(hash_string("abc").hash, 2116452367u);
}

TEST_F(IfCache, IntegerAndGuidKeys) {
    auto* c2 = Make<IGIfCache2>(CLSID_GearIfCache2);
    auto* c3 = Make<IGIfCache3>(CLSID_GearIfCache3);
    c2->Init(100);
    c3->Init(100);
    auto* p = new Probe(&live);
    p->AddRef();
    c2->Add(-7, p, 1, 3);
    // Keys -7 and 7 both store the same Probe.
    c2->Add(7, p, 1, 3);
    c3->Add(CLSID_GearIfCache, p, 1, 0);
    EXPECT_TRUE(c2->Exists(-7));
    EXPECT_FALSE(c2->Exists(8));
    EXPECT_TRUE(c3->Exists(CLSID_GearIfCache));
    EXPECT_FALSE(c3->Exists(CLSID_GearIfCache2));
    IUnknown* out = nullptr;
    EXPECT_EQ(c3->Get(CLSID_GearIfCache, &out), S_OK);
    EXPECT_EQ(out, p);
    out->Release();
    c2->Remove(-7);
    EXPECT_FALSE(c2->Exists(-7));
    EXPECT_TRUE(c2->Exists(7));
    // After this Release, p's only references belong to the caches. Each cache still sees another
    // holder, so neither may drop it.
    p->Release();
    c2->Trim();
    c3->Trim();
    EXPECT_EQ(live, 1);  // both caches hold it: neither may drop it
    c2->Release();
    c3->Trim();
    // With c2 released, c3 holds the only reference, so p becomes releasable. At cost 1 against a
    // limit of 100 it still fits.
    EXPECT_EQ(live, 1);  // 1 of 100: it fits
    c3->SetCostLimit(0);
    c3->Trim();
    EXPECT_EQ(live, 0);
    c3->Release();
}

TEST_F(IfCache, LargeCostsDoNotWrapAroundTheLimit) {
    // Newest first: "small" costs 2, then "huge" brings the total to 0xFFFFFFFF + 2. That exceeds
    // the limit only if the sum is not wrapped to 1 in 32 bits.
    cache->Init(0xFFFFFFFFu);
    AddOnly("huge", 0xFFFFFFFFu);
    AddOnly("small", 2);
    EXPECT_TRUE(cache->Exists("small"));
    EXPECT_FALSE(cache->Exists("huge"));
}

TEST_F(IfCache, NullMonitorFallsBackToTheDefault) {
    cache->SetMonitor(nullptr);
    AddOnly("a", 1);
    // With the default monitor in place, a limit of 0 still drops the free entry.
    EXPECT_FALSE(cache->Exists("a"));  // still judged and dropped at limit 0
}

TEST_F(IfCache, ThreadsShareOneCache) {
    cache->Init(20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each run 2000 rounds over keys k0 to k39. Each round adds a fresh Probe,
        // drops the thread's own reference, reads the key back and sometimes removes another key,
        // so adds, gets and removes interleave on shared keys.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string key = "k" + std::to_string((i * 7 + t) % 40);
                auto* p = new Probe(&live);
                p->AddRef();
                cache->Add(key.c_str(), p, 1, t);
                p->Release();
                IUnknown* out = nullptr;
                if (SUCCEEDED(cache->Get(key.c_str(), &out)) && out) out->Release();
                if (i % 5 == 0) cache->Remove(("k" + std::to_string(i % 40)).c_str());
            }
        });
    }
    for (auto& th : threads) th.join();
    cache->Trim();
    CacheStats stats{};
    cache->GetStats(&stats);
    // Every entry costs 1, so a limit of 20 allows at most 20 releasable entries.
    EXPECT_LE(stats.releasableCost, 20u);
    // After join and Trim, no thread holds a reference. Every live Probe is therefore a releasable
    // entry the cache kept.
    EXPECT_EQ(live, static_cast<int>(stats.releasableKept));  // every object is free now
    cache->Clear();
    EXPECT_EQ(live, 0);
}

}  // namespace
