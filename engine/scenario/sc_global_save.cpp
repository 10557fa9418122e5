// The global save data: the whole global tree (variables, read marks, user settings) in
// one sealed file, taken back only when it was written for the same product.
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "engine/stream/seal_stream.h"

HRESULT ScSaves::SaveGlobal(IGCDBNode* global) {
    const std::string path = ScSettingText(system_.Peek(), "global_savedata/filename");
    if (path.empty() || !global) return S_OK;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    sealed->Seek(0);
    if (global->Save(sealed.Get()) <= 0) return E_FAIL;
    // The sealed file is written beside the old one and renamed over it.
    return sealed->SaveFile(path.c_str()) > 0 ? S_OK : E_FAIL;
}

HRESULT ScSaves::LoadGlobal(IGCDBNode* global) {
    const std::string path = ScSettingText(system_.Peek(), "global_savedata/filename");
    if (path.empty() || !global) return E_FAIL;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    if (!sealed->Open(path.c_str(), true)) return E_FAIL;
    sealed->Seek(0);
    ref_ptr<IGCDBNode> tree = ScNewTree();
    if (tree->Load(sealed.Get()) <= 0) return E_FAIL;
    const std::string name = ScSettingText(system_.Peek(), "app/name");
    if (ScSettingText(tree.Get(), "app/name") != name) return E_FAIL;
    return global->CopyFrom(tree.Get());
}
