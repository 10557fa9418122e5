// The interface caches (IGIfCache1, 2 and 3) over one template: a map that finds an
// entry by its key and a list that keeps the entries in order of use.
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
#include "engine/registry/i_if_cache.h"

// The monitor every cache starts with.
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
