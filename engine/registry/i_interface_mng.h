// The process-wide interface registry: factories by class GUID, published services by
// interface GUID, and loaded modules. There is one per process, made at the program's
// start (GearCreateInterfaceMng) and released at its end; every module shares the
// host's. Code reaches it through GearGetInterfaceMng, borrowed. What it hands out
// carries a reference for the caller, except FindFactory and GetIfDebug (borrowed).
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGFactory;
struct IGIfDebug;

struct IGInterfaceMng : IUnknown {
    // Keeps the factory under the class GUID; the first registration wins.
    virtual HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) = 0;
    // E_FAIL for a class without a factory; GEAR_E_FACTORY_MADE_NOTHING when it makes none.
    virtual HRESULT CreateInstance(const GUID& clsid, IUnknown** out) = 0;
    // Null for a class without a factory.
    virtual IGFactory* FindFactory(const GUID& clsid) = 0;
    // Loads the module file and runs its GearInterfaceInitProc with this registry: S_OK,
    // GEAR_S_MODULE_ALREADY_LOADED, GEAR_E_MODULE_NOT_LOADED, or the entry's failure.
    virtual HRESULT LoadModule(const char* path) = 0;
    // Publishes the object (counted) under the interface GUID; null removes what is there.
    virtual HRESULT SetInstance(const GUID& iid, IUnknown* object) = 0;
    // E_FAIL when nothing is published under the GUID.
    virtual HRESULT GetInstance(const GUID& iid, IUnknown** out) = 0;
    virtual void* Alloc(uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual IGIfDebug* GetIfDebug() = 0;
};

// What fills a new registry with the program's classes. The registry sits below every
// class it makes, so the program hands it the table at start (before the first registry).
using GearClassRegistrar = HRESULT (*)();
void GearSetClassRegistrar(GearClassRegistrar registrar);

// Registers one new factory (count 0); it is freed again when the registry does not keep it.
HRESULT GearRegisterFactory(const GUID& clsid, IGFactory* factory);

// The process-wide registry (borrowed), null before it is created.
IGInterfaceMng* GearGetInterfaceMng();
HRESULT GearCreateInterfaceMng();
HRESULT GearReleaseInterfaceMng();
// Changes whenever what is published may have changed (a service published or withdrawn, a
// registry made or gone), and is 0 while that can happen unseen (a registry closing, or the
// host's registry shared with a module): a service found at one value is there until it changes.
uint64_t GearServiceEpoch();

// The one exported entry of the program and of every module: shares the host's registry.
extern "C" HRESULT GearInterfaceInitProc(IGInterfaceMng* host);
