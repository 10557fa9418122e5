// Looks up a service published in the registry under its interface GUID, every time
// (no cached container, so a service published later is found).
#pragma once
#include "engine/registry/interface_mng.h"
#include "engine/base/ref_ptr.h"

template <class T>
ref_ptr<T> GearFindService(const GUID& iid) {
    ref_ptr<T> found;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng) return found;
    ref_ptr<IUnknown> unknown;
    if (FAILED(mng->GetInstance(iid, unknown.ReceiveUnknown())) || !unknown.Get()) return found;
    return ref_ptr<T>(static_cast<T*>(unknown.Get()));
}
