// A new object of a registered class, typed: empty when there is no registry, no factory
// for the class, or the factory fails.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/registry/i_interface_mng.h"

template <class T>
ref_ptr<T> GearNewInstance(const GUID& clsid) {
    ref_ptr<T> made;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(clsid, made.ReceiveUnknown()))) made.Release();
    return made;
}
