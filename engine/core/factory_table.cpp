#include "engine/core/factory_table.h"

namespace {

template <class T>
[[maybe_unused]] IGFactory* MakeFactory() {
    return new GearFactory<T>();
}

// Classes join the table as they are built; the order never changes.
constexpr GearFactoryRow kRows[] = {
    {"GearBuffer", CLSID_GearBuffer, nullptr},
    {"GearWindow", CLSID_GearWindow, nullptr},
    {"GearBgMng", CLSID_GearBgMng, nullptr},
    {"GearIfCache", CLSID_GearIfCache, nullptr},
    {"GearIfCache2", CLSID_GearIfCache2, nullptr},
    {"GearIfCache3", CLSID_GearIfCache3, nullptr},
    {"GearCounter", CLSID_GearCounter, nullptr},
    {"GearRootJob", CLSID_GearRootJob, nullptr},
    {"GearMouse", CLSID_GearMouse, nullptr},
    {"GearInput", CLSID_GearInput, nullptr},
    {"GearFont", CLSID_GearFont, nullptr},
    {"GearFontMaker", CLSID_GearFontMaker, nullptr},
    {"GearImageEffector", CLSID_GearImageEffector, nullptr},
    {"GearCDBNode", CLSID_GearCDBNode, nullptr},
    {"GearArchive2", CLSID_GearArchive2, nullptr},
    {"GearStreamMng", CLSID_GearStreamMng, nullptr},
    {"GearAlphaMap", CLSID_GearAlphaMap, nullptr},
    {"GearDisplayDx9", CLSID_GearDisplayDx9, nullptr},
    {"GearDrawTarget2D", CLSID_GearDrawTarget2D, nullptr},
    {"GearSpriteBg", CLSID_GearSpriteBg, nullptr},
    {"GearSpriteBox", CLSID_GearSpriteBox, nullptr},
    {"GearSpriteEffector", CLSID_GearSpriteEffector, nullptr},
    {"GearPcmDecoder", CLSID_GearPcmDecoder, nullptr},
    {"GearPcmDevice", CLSID_GearPcmDevice, nullptr},
    {"GearMusicMng", CLSID_GearMusicMng, nullptr},
    {"GearSeMng", CLSID_GearSeMng, nullptr},
    {"GearBg", CLSID_GearBg, nullptr},
    {"GearPGXLoader", CLSID_GearPGXLoader, nullptr},
    {"GearPGXSaver", CLSID_GearPGXSaver, nullptr},
    {"GearBMPLoader", CLSID_GearBMPLoader, nullptr},
    {"GearJPEGLoader", CLSID_GearJPEGLoader, nullptr},
    {"GearJPEGSaver", CLSID_GearJPEGSaver, nullptr},
    {"GearPNGLoader", CLSID_GearPNGLoader, nullptr},
    {"GearJGXSaver", CLSID_GearJGXSaver, nullptr},
    {"GearSecureMng", CLSID_GearSecureMng, nullptr},
};

}  // namespace

std::span<const GearFactoryRow> GearFactoryTable() { return kRows; }

HRESULT GearRegisterFactory(const GUID& clsid, IGFactory* factory) {
    ref_ptr<IGFactory> held(factory);
    IGInterfaceMng* mng = GearGetInterfaceMng();
    return mng ? mng->RegisterFactory(clsid, factory) : E_FAIL;
}

HRESULT GearRegisterFactories() {
    // The image object's blend tables are filled right after its row, before the loaders.
    for (const GearFactoryRow& row : kRows) {
        if (row.make) GearRegisterFactory(row.clsid, row.make());
    }
    return S_OK;
}
