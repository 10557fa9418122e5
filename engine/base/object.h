// The engine's object model: COM-like interfaces with their own reference count,
// and plain objects derived from GearObject.
#pragma once
#include <cassert>
#include <cstdint>

#include "engine/base/win_types.h"

// Base of every engine interface. Objects are reached through the registry and typed
// references, never by asking one interface for another.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ~IUnknown() = default;
};

// A COM-like object's own count: a plain integer, every object lives on the main thread.
class ref_counter {
public:
    int32_t Increment() { return ++count_; }
    int32_t Decrement() { return --count_; }
    int32_t Value() const { return count_; }

private:
    int32_t count_ = 0;
};

// Base of the engine's plain classes.
class GearObject {
public:
    virtual ~GearObject() = default;
};

// The IUnknown part of an engine class that implements interface I: count starts at 0,
// QueryInterface always fails, Release at 0 deletes the object.
template <class I>
class GearUnknownImpl : public I {
public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    uint32_t AddRef() override { return static_cast<uint32_t>(refCount_.Increment()); }
    uint32_t Release() override {
        assert(refCount_.Value() > 0);  // one release too many frees the object twice
        int32_t n = refCount_.Decrement();
        if (n != 0) return static_cast<uint32_t>(n);
        delete this;
        return 0;
    }
    int32_t RefCount() const { return refCount_.Value(); }

protected:
    using I::I;
    GearUnknownImpl() = default;

private:
    ref_counter refCount_;
};
