/*
 * Implements the three caches as one template over the key type and the map. The map finds an
 * entry by key, and a doubly linked list through the entries keeps recency, with newest_ at the
 * most recent end. Add, Get and Remove edit both structures under the recursive mutex. Trim walks
 * the list from newest to oldest and drops releasable entries once their summed cost passes the
 * limit. Entries leave the map and the list through Detach and are destroyed only afterwards, so
 * an object that calls back into the cache while being released finds it consistent.
 */
#include "engine/registry/if_cache.h"

#include "engine/base/name_hash.h"

#include <vector>


bool GearIfCacheDefMonitor::CanRelease(IUnknown* object) {
    if (!object) return true;
    object->AddRef();
    // AddRef then Release answers the count as it was before, so 1 means the caller's reference
    // (the cache's) is the only one.
    return object->Release() == 1;
}

hash_string::hash_string(const char* t) : text(t ? t : "") { hash = GearNameHash(text); }

template <class StoredKey>
CacheDataOf<StoredKey>::CacheDataOf(const StoredKey& k, IUnknown* o, uint32_t c, int32_t t)
    : key(k), tag(t), cost(c), object(o) {
    if (object) object->AddRef();
}

template <class StoredKey>
CacheDataOf<StoredKey>::~CacheDataOf() {
    // Entries that Detach removes are already unlinked. This step keeps the list whole for entries
    // destroyed while still linked, as in Clear.
    if (older) older->newer = newer;
    if (newer) newer->older = older;
    if (object) object->Release();
}

template <class I, class Key, class StoredKey, class Map>
GearIfCacheImpl<I, Key, StoredKey, Map>::GearIfCacheImpl() {
    std::lock_guard lock(mutex_);
    monitor_ = new GearIfCacheDefMonitor();
    monitor_->AddRef();
}

template <class I, class Key, class StoredKey, class Map>
GearIfCacheImpl<I, Key, StoredKey, Map>::~GearIfCacheImpl() {
    Clear();
    monitor_->Release();
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Init(uint32_t costLimit) {
    std::lock_guard lock(mutex_);
    // Term comes first because it zeroes the limit, which would undo a limit set before it.
    Term();
    costLimit_ = costLimit;
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Term() {
    return Clear();
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::SetCostLimit(uint32_t limit) {
    std::lock_guard lock(mutex_);
    costLimit_ = limit;
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
uint32_t GearIfCacheImpl<I, Key, StoredKey, Map>::GetCostLimit() {
    std::lock_guard lock(mutex_);
    return costLimit_;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Clear() {
    std::lock_guard lock(mutex_);
    // Objects released here may call back into the cache: it is already empty then.
    Map gone;
    gone.swap(entries_);
    oldest_ = newest_ = nullptr;
    stats_ = {};
    costLimit_ = 0;
    gone.clear();
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
void GearIfCacheImpl<I, Key, StoredKey, Map>::AppendNewest(Entry* e) {
    e->older = newest_;
    e->newer = nullptr;
    if (newest_) newest_->newer = e;
    newest_ = e;
    if (!oldest_) oldest_ = e;
}

template <class I, class Key, class StoredKey, class Map>
void GearIfCacheImpl<I, Key, StoredKey, Map>::Unlink(Entry* e) {
    if (oldest_ == e) oldest_ = e->newer;
    if (newest_ == e) newest_ = e->older;
    if (e->older) e->older->newer = e->newer;
    if (e->newer) e->newer->older = e->older;
    e->older = e->newer = nullptr;
}

template <class I, class Key, class StoredKey, class Map>
std::unique_ptr<CacheDataOf<StoredKey>> GearIfCacheImpl<I, Key, StoredKey, Map>::Detach(typename Map::iterator it) {
    // The entry is moved out before erase, so erasing the map slot does not destroy it or release
    // its object partway through an operation.
    std::unique_ptr<Entry> e = std::move(it->second);
    entries_.erase(it);
    Unlink(e.get());
    return e;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Add(Key key, IUnknown* object, uint32_t cost, int32_t tag) {
    Remove(key);
    {
        std::lock_guard lock(mutex_);
        StoredKey k(key);
        std::unique_ptr<Entry> old;
        // Another thread may have stored the key since Remove.
        if (auto it = entries_.find(k); it != entries_.end()) {
            monitor_->OnRemove(it->second->object);
            // old lives to the end of this block, so the replaced object is released after the new
            // entry is in place, still under the lock.
            old = Detach(it);
        }
        auto e = std::make_unique<Entry>(k, object, cost, tag);
        Entry* raw = e.get();
        entries_.emplace(std::move(k), std::move(e));
        AppendNewest(raw);
        monitor_->OnAccess(object);
    }
    // Trim runs after this block's lock is released and takes the lock again. With a limit of 0, a
    // new releasable entry of nonzero cost is dropped at once.
    return Trim();
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Get(Key key, IUnknown** out) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(StoredKey(key));
    if (it == entries_.end()) return E_FAIL;
    Entry* e = it->second.get();
    // Moving the entry to the newest end makes it the last candidate the next Trim drops.
    Unlink(e);
    AppendNewest(e);
    monitor_->OnAccess(e->object);
    // A null object or a null out still returns S_OK and leaves out untouched.
    if (e->object && out) {
        e->object->AddRef();
        *out = e->object;
    }
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Remove(Key key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(StoredKey(key));
    if (it == entries_.end()) return S_OK;
    // The monitor hears of the drop before the entry and its reference go.
    monitor_->OnRemove(it->second->object);
    std::unique_ptr<Entry> gone = Detach(it);
    gone.reset();
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::Trim() {
    std::lock_guard lock(mutex_);
    // The statistics describe only this walk.
    stats_ = {};
    // Wide enough that large costs cannot wrap around the limit.
    uint64_t sum = 0;
    // Dropped objects are released after the walk, so nothing they do on release can
    // pull an entry out from under it.
    std::vector<std::unique_ptr<Entry>> gone;
    for (Entry* e = newest_; e;) {
        // The older neighbour is saved first because Detach clears e's links.
        Entry* older = e->older;
        ++stats_.visited;
        stats_.visitedCost += e->cost;
        if (monitor_->CanRelease(e->object)) {
            sum += e->cost;
            // sum counts only releasable entries, newest first, and keeps growing past the limit.
            // With a limit of 100 and releasable costs of 40, 50 and 30, the first two are kept
            // (sum 40, then 90). The third is dropped (sum 120), and so is every older releasable
            // entry.
            if (sum > costLimit_) {
                monitor_->OnRemove(e->object);
                gone.push_back(Detach(entries_.find(e->key)));
            } else {
                ++stats_.releasableKept;
                stats_.releasableCost += e->cost;
            }
        }
        e = older;
    }
    gone.clear();
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::GetStats(CacheStats* out) {
    std::lock_guard lock(mutex_);
    if (!out) return E_FAIL;
    *out = stats_;
    return S_OK;
}

template <class I, class Key, class StoredKey, class Map>
bool GearIfCacheImpl<I, Key, StoredKey, Map>::Exists(Key key) {
    std::lock_guard lock(mutex_);
    return entries_.find(StoredKey(key)) != entries_.end();
}

template <class I, class Key, class StoredKey, class Map>
HRESULT GearIfCacheImpl<I, Key, StoredKey, Map>::SetMonitor(IGIfCacheMonitor* monitor) {
    std::lock_guard lock(mutex_);
    // The new monitor is counted before the old one is released, so setting the current monitor
    // again does not free it.
    if (!monitor) monitor = new GearIfCacheDefMonitor();
    monitor->AddRef();
    monitor_->Release();
    monitor_ = monitor;
    return S_OK;
}

// These explicit instantiations make the definitions above available to users of the three caches,
// who see only the header.
template class CacheDataOf<hash_string>;
template class CacheDataOf<int32_t>;
template class CacheDataOf<GearGUID>;
template class GearIfCacheImpl<IGIfCache1, const char*, hash_string, GearIfCacheMap1>;
template class GearIfCacheImpl<IGIfCache2, int32_t, int32_t, GearIfCacheMap2>;
template class GearIfCacheImpl<IGIfCache3, const GUID&, GearGUID, GearIfCacheMap3>;
