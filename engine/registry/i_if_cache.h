// Interface caches: objects kept under a key (a byte string, an integer or a GUID:
// IGIfCache1, 2 and 3, made through the registry by CLSID_GearIfCache, 2 and 3), most
// recently used first. The cache counts a reference to each object it keeps; whoever
// made the cache owns it. Once the summed cost of the entries that only the cache holds
// exceeds the cost limit, the least recently used of them are dropped; an object still
// held elsewhere is never dropped and does not count toward the limit.
//
// A monitor decides what may be released and hears of uses and drops; every cache
// starts with the default one (releasable when the cache's reference is the only one).
// Every operation runs under the cache's recursive mutex, monitor calls included, so a
// monitor must not wait for another thread that uses the same cache. The cached
// objects themselves are not protected by it.
#pragma once
#include <cstdint>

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
