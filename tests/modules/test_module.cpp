// A module that shares its host's registry: it publishes an object through the
// registry it was handed, proving that its engine calls reach the host.
#include "engine/registry/interface_mng.h"

namespace {
class ModuleObject final : public GearUnknownImpl<IUnknown> {};
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT GearTestModulePublish(const GUID* iid) {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng) return E_FAIL;
    return mng->SetInstance(*iid, new ModuleObject());
}
