// Looks up a service published in the registry under its interface GUID (no cached
// container, so a service published later is found). Frames look services up, so the
// lookup allocates nothing: the reference it hands back is the object's own count, not a
// shared holder; and what it found last is kept while the registry's epoch stays.
#pragma once
#include <cassert>
#include <utility>

#include "engine/registry/i_interface_mng.h"

// One counted reference to a published service; empty when none is published.
template <class T>
class GearServiceRef {
public:
    GearServiceRef() = default;
    // Takes over a reference the caller already holds.
    static GearServiceRef Adopt(T* object) {
        GearServiceRef ref;
        ref.object_ = object;
        return ref;
    }
    GearServiceRef(GearServiceRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GearServiceRef& operator=(GearServiceRef&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GearServiceRef(const GearServiceRef&) = delete;
    GearServiceRef& operator=(const GearServiceRef&) = delete;
    ~GearServiceRef() { Reset(); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }

private:
    void Reset() {
        if (object_) std::exchange(object_, nullptr)->Release();
    }

    T* object_ = nullptr;
};

// What is published is handed out as the caller's type; a debug build checks that it
// is one, since a wrong guess would corrupt whatever the caller then touches.
template <class T>
T* GearServiceCast(IUnknown* unknown) {
    assert(!unknown || dynamic_cast<T*>(unknown) == static_cast<T*>(unknown));
    return static_cast<T*>(unknown);
}

template <class T>
GearServiceRef<T> GearFindService(const GUID& iid) {
    // The registry holds what it publishes until the epoch changes, so the pointer stays good
    // while it does not; nothing published is remembered too.
    struct Found {
        uint64_t epoch = 0;
        GUID iid{};
        T* object = nullptr;
    };
    thread_local Found last;
    const uint64_t epoch = GearServiceEpoch();
    if (epoch != 0 && last.epoch == epoch && last.iid == iid) {
        if (last.object) last.object->AddRef();
        return GearServiceRef<T>::Adopt(last.object);
    }
    IGInterfaceMng* mng = GearGetInterfaceMng();
    IUnknown* unknown = nullptr;
    if (!mng || FAILED(mng->GetInstance(iid, &unknown))) unknown = nullptr;
    T* object = GearServiceCast<T>(unknown);
    last = Found{epoch, iid, object};
    return GearServiceRef<T>::Adopt(object);
}

// Publishes object under iid, typed, so that only what the finders of iid ask for can
// stand there; null withdraws what is published.
template <class T>
HRESULT GearPublishService(const GUID& iid, T* object) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    return mng ? mng->SetInstance(iid, object) : E_FAIL;
}
