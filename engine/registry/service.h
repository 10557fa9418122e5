// Looks up a service published in the registry under its interface GUID, every time
// (no cached container, so a service published later is found). Frames look services
// up, so the lookup allocates nothing: the reference it hands back is the object's own
// count, not a shared holder.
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
    IGInterfaceMng* mng = GearGetInterfaceMng();
    IUnknown* unknown = nullptr;
    if (!mng || FAILED(mng->GetInstance(iid, &unknown)) || !unknown) return {};
    return GearServiceRef<T>::Adopt(GearServiceCast<T>(unknown));
}

// Publishes object under iid, typed, so that only what the finders of iid ask for can
// stand there; null withdraws what is published.
template <class T>
HRESULT GearPublishService(const GUID& iid, T* object) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    return mng ? mng->SetInstance(iid, object) : E_FAIL;
}
