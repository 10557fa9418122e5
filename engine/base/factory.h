// The factories of engine classes (IGFactory), and the rows in which each area offers
// its classes to the registration table.
#pragma once
#include <new>
#include <span>

#include "engine/base/i_factory.h"
#include "engine/base/ref_ptr.h"

template <class T>
class GearFactory : public GearUnknownImpl<IGFactory> {
public:
    IUnknown* CreateInstance() override { return Create(); }
    virtual IUnknown* Create() { return MakeObject<T>(); }

protected:
    template <class U>
    static IUnknown* MakeObject() {
        U* object = new (std::nothrow) U();
        return object ? static_cast<IUnknown*>(object) : nullptr;
    }
};

// Hands out one shared instance, made on the first request.
template <class T>
class GearFactorySingleton : public GearFactory<T> {
public:
    IUnknown* CreateInstance() override {
        if (!instance_.Get()) {
            instance_.Release();
            T* object = new (std::nothrow) T();
            if (!object) return nullptr;
            instance_ = ref_ptr<T>(object);
        }
        return static_cast<IUnknown*>(instance_.Get());
    }

private:
    ref_ptr<T> instance_;
};

// A factory typed as T's that makes a U.
template <class T, class U>
class GearFactory2 : public GearFactory<T> {
public:
    IUnknown* CreateInstance() override { return GearFactory<T>::template MakeObject<U>(); }
    IUnknown* Create() override { return GearFactory<T>::template MakeObject<U>(); }
};

// One class an area offers the registration table: its maker, and what must run right
// after it is registered (the picture's blend tables).
struct GearFactoryRow {
    const char* className;
    GUID clsid;
    IGFactory* (*make)();
    void (*after)() = nullptr;
};

template <class T>
IGFactory* GearMakeFactory() {
    return new GearFactory<T>();
}

template <class T>
IGFactory* GearMakeSingletonFactory() {
    return new GearFactorySingleton<T>();
}
