// Interface caches: objects kept under a key (a byte string, an integer or a GUID),
// most recently used first. Once the summed cost of the entries that only the cache
// holds exceeds the cost limit, the least recently used of them are dropped; an object
// still held elsewhere is never dropped and does not count toward the limit.
//
// A monitor decides what may be released and hears of uses and drops; every cache
// starts with GearIfCacheDefMonitor (releasable when the cache's reference is the only
// one). Every operation runs under the cache's recursive mutex, monitor calls included,
// so a monitor must not wait for another thread that uses the same cache. The cached
// objects themselves are not protected by it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/gear_guid.h"
#include "engine/base/object.h"

inline constexpr GUID CLSID_GearIfCache = MakeGUID("{67162601-DCDA-4D49-BEDC-1C32A5DA51A0}");
inline constexpr GUID CLSID_GearIfCache2 = MakeGUID("{40AA69B7-53DD-4681-B608-29F9283828DA}");
inline constexpr GUID CLSID_GearIfCache3 = MakeGUID("{7CB48D35-F21D-4ADB-A580-6089B04C5D4B}");
// The process-wide string-keyed cache that pictures and other services share.
inline constexpr GUID IID_IGIfCache1 = MakeGUID("{A8577F30-DA01-40AA-9E4C-C8F0F5F6E0D9}");

struct CacheStats {
    uint32_t visited;          // entries visited by the last trim
    uint32_t releasableKept;   // releasable entries it kept
    uint32_t visitedCost;      // cost of every entry visited
    uint32_t releasableCost;   // cost of the releasable entries kept
};

struct IGIfCacheMonitor : IUnknown {
    virtual bool CanRelease(IUnknown* object) = 0;
    virtual HRESULT OnRemove(IUnknown* object) = 0;
    virtual HRESULT OnAccess(IUnknown* object) = 0;
    // Kept for the interface's layout; the caches never call it.
    virtual HRESULT OnNotify(IUnknown* object) = 0;
};

// The operations shared by the three caches; Key is how a key is passed.
template <class Key>
struct IGIfCacheOf : IUnknown {
    // Term, then sets the cost limit.
    virtual HRESULT Init(uint32_t costLimit) = 0;
    virtual HRESULT Term() = 0;
    virtual HRESULT SetCostLimit(uint32_t limit) = 0;
    // Drops every entry (the monitor is not told) and zeroes the statistics and the limit.
    virtual HRESULT Clear() = 0;
    // Stores the object (counted; null allowed) as the most recently used entry,
    // replacing the key's old entry, then trims.
    virtual HRESULT Add(Key key, IUnknown* object, uint32_t cost, int32_t tag) = 0;
    // The object with a reference added, the entry becoming the most recently used;
    // E_FAIL and out untouched when the key is not held.
    virtual HRESULT Get(Key key, IUnknown** out) = 0;
    virtual HRESULT Remove(Key key) = 0;
    virtual HRESULT Trim() = 0;
    virtual HRESULT GetStats(CacheStats* out) = 0;
    // Leaves the entry's recency as it is.
    virtual bool Exists(Key key) = 0;
    virtual uint32_t GetCostLimit() = 0;
    // Null restores the default monitor.
    virtual HRESULT SetMonitor(IGIfCacheMonitor* monitor) = 0;
};

struct IGIfCache1 : IGIfCacheOf<const char*> {};
struct IGIfCache2 : IGIfCacheOf<int32_t> {};
struct IGIfCache3 : IGIfCacheOf<const GUID&> {};

class GearIfCacheDefMonitor final : public GearUnknownImpl<IGIfCacheMonitor> {
public:
    // True when the caller's reference is the object's only one (and for no object).
    bool CanRelease(IUnknown* object) override;
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnAccess(IUnknown*) override { return S_OK; }
    HRESULT OnNotify(IUnknown*) override { return S_OK; }
};

// String key with the configuration tree's key hash.
struct hash_string {
    uint32_t hash = 0;
    std::string text;

    // Null counts as "".
    explicit hash_string(const char* t);
    friend bool operator==(const hash_string& a, const hash_string& b) {
        return a.hash == b.hash && a.text == b.text;
    }
    struct Hasher {
        size_t operator()(const hash_string& k) const { return k.hash; }
    };
};

// One cached object and its place in the recency list. Its end unlinks it and
// releases the object.
template <class StoredKey>
class CacheDataOf : public GearObject {
public:
    CacheDataOf(const StoredKey& k, IUnknown* object, uint32_t c, int32_t t);
    ~CacheDataOf() override;
    CacheDataOf(const CacheDataOf&) = delete;
    CacheDataOf& operator=(const CacheDataOf&) = delete;

    CacheDataOf* older = nullptr;
    CacheDataOf* newer = nullptr;
    StoredKey key;
    int32_t tag;
    uint32_t cost;
    IUnknown* object;
};

using CacheData = CacheDataOf<hash_string>;
using CacheData2 = CacheDataOf<int32_t>;
using CacheData3 = CacheDataOf<GearGUID>;

// The cache itself, over the interface I, the key as passed (Key), as stored
// (StoredKey) and the map that finds entries.
template <class I, class Key, class StoredKey, class Map>
class GearIfCacheImpl : public GearUnknownImpl<I> {
public:
    using Entry = CacheDataOf<StoredKey>;

    GearIfCacheImpl();
    ~GearIfCacheImpl() override;
    GearIfCacheImpl(const GearIfCacheImpl&) = delete;
    GearIfCacheImpl& operator=(const GearIfCacheImpl&) = delete;

    HRESULT Init(uint32_t costLimit) override;
    HRESULT Term() override;
    HRESULT SetCostLimit(uint32_t limit) override;
    HRESULT Clear() override;
    HRESULT Add(Key key, IUnknown* object, uint32_t cost, int32_t tag) override;
    HRESULT Get(Key key, IUnknown** out) override;
    HRESULT Remove(Key key) override;
    HRESULT Trim() override;
    HRESULT GetStats(CacheStats* out) override;
    bool Exists(Key key) override;
    uint32_t GetCostLimit() override;
    HRESULT SetMonitor(IGIfCacheMonitor* monitor) override;

private:
    void AppendNewest(Entry* e);
    void Unlink(Entry* e);
    // Takes the entry out of the map and the list; the caller ends it (and so
    // releases its object) once the cache is consistent again.
    std::unique_ptr<Entry> Detach(typename Map::iterator it);

    std::recursive_mutex mutex_;
    CacheStats stats_{};
    Entry* oldest_ = nullptr;
    Entry* newest_ = nullptr;
    uint32_t costLimit_ = 0;
    Map entries_;
    IGIfCacheMonitor* monitor_ = nullptr;  // counted
};

using GearIfCacheMap1 = std::unordered_map<hash_string, std::unique_ptr<CacheData>, hash_string::Hasher>;
using GearIfCacheMap2 = std::unordered_map<int32_t, std::unique_ptr<CacheData2>>;
using GearIfCacheMap3 = std::map<GearGUID, std::unique_ptr<CacheData3>>;

class GearIfCache final : public GearIfCacheImpl<IGIfCache1, const char*, hash_string, GearIfCacheMap1> {};
class GearIfCache2 final : public GearIfCacheImpl<IGIfCache2, int32_t, int32_t, GearIfCacheMap2> {};
class GearIfCache3 final : public GearIfCacheImpl<IGIfCache3, const GUID&, GearGUID, GearIfCacheMap3> {};
