// The global save data: the whole global tree (variables, read marks, user settings) in
// one sealed file, taken back only when it was written for the same product.
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/seal_stream.h"

HRESULT GearScenario::SaveGlobal() {
    const std::string path = ScSettingText(system_.Get(), "global_savedata/filename");
    if (path.empty() || !vars_.Global()) return S_OK;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    sealed->Seek(0);
    if (vars_.Global()->Save(sealed.Get()) <= 0) return E_FAIL;
    // The sealed file is written beside the old one and renamed over it.
    return sealed->SaveFile(path.c_str()) > 0 ? S_OK : E_FAIL;
}

HRESULT GearScenario::LoadGlobal() {
    const std::string path = ScSettingText(system_.Get(), "global_savedata/filename");
    if (path.empty() || !vars_.Global()) return E_FAIL;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    if (!sealed->Open(path.c_str(), true)) return E_FAIL;
    sealed->Seek(0);
    ref_ptr<IGCDBNode> tree = NewTree();
    if (tree->Load(sealed.Get()) <= 0) return E_FAIL;
    const std::string name = ScSettingText(system_.Get(), "app/name");
    if (ScSettingText(tree.Get(), "app/name") != name) return E_FAIL;
    return vars_.Global()->CopyFrom(tree.Get());
}
