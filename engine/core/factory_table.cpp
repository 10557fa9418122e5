/*
 * Builds the engine's fixed class table and registers a factory for each buildable class with the
 * interface manager. Each row of kRows pairs a class name and class id with an optional maker of
 * its factory and an optional step run after that row. GearRegisterFactories walks the rows in
 * table order, so a row's after-step always runs after that row's factory, and before any later
 * row's factory, is registered. GearFactoryTable exposes the same rows read-only.
 */
#include "engine/core/factory_table.h"
#include "engine/app/input.h"
#include "engine/app/mouse.h"
#include "engine/app/window.h"
#include "engine/job/root_job.h"

#include "engine/core/cdb_node.h"
#include "engine/core/if_cache.h"
#include "engine/core/buffer.h"
#include "engine/core/counter.h"
#include "engine/core/archive.h"
#include "engine/core/secure_mng.h"
#include "engine/core/stream_mng.h"
#include "engine/display/display_dx9.h"
#include "engine/display/draw_target.h"
#include "engine/image/bg.h"

namespace {

// Returns a new GearFactory<T> on each call, so every registration gets its own factory object.
template <class T>
[[maybe_unused]] IGFactory* MakeFactory() {
    return new GearFactory<T>();
}

// Same as MakeFactory but builds a GearFactorySingleton<T>; in this table only the GearSecureMng
// row uses it.
template <class T>
[[maybe_unused]] IGFactory* MakeSingletonFactory() {
    return new GearFactorySingleton<T>();
}

// Classes join the table as they are built; the order never changes.
constexpr GearFactoryRow kRows[] = {
    {"GearBuffer", CLSID_GearBuffer, MakeFactory<GearBuffer>},
    {"GearWindow", CLSID_GearWindow, MakeFactory<GearWindow>},
    {"GearBgMng", CLSID_GearBgMng, nullptr},
    {"GearIfCache", CLSID_GearIfCache, MakeFactory<GearIfCache>},
    {"GearIfCache2", CLSID_GearIfCache2, MakeFactory<GearIfCache2>},
    {"GearIfCache3", CLSID_GearIfCache3, MakeFactory<GearIfCache3>},
    {"GearCounter", CLSID_GearCounter, MakeFactory<GearCounter>},
    {"GearRootJob", CLSID_GearRootJob, MakeFactory<GearRootJob>},
    {"GearMouse", CLSID_GearMouse, MakeFactory<GearMouse>},
    {"GearInput", CLSID_GearInput, MakeFactory<GearInput>},
    {"GearFont", CLSID_GearFont, nullptr},
    {"GearFontMaker", CLSID_GearFontMaker, nullptr},
    {"GearImageEffector", CLSID_GearImageEffector, nullptr},
    {"GearCDBNode", CLSID_GearCDBNode, MakeFactory<GearCDBNode>},
    {"GearArchive2", CLSID_GearArchive2, MakeFactory<GearArchive2>},
    {"GearStreamMng", CLSID_GearStreamMng, MakeFactory<GearStreamMng>},
    {"GearAlphaMap", CLSID_GearAlphaMap, nullptr},
    {"GearDisplayDx9", CLSID_GearDisplayDx9, MakeFactory<GearDisplayDx9>},
    {"GearDrawTarget2D", CLSID_GearDrawTarget2D, MakeFactory<GearDrawTarget2D>},
    {"GearSpriteBg", CLSID_GearSpriteBg, nullptr},
    {"GearSpriteBox", CLSID_GearSpriteBox, nullptr},
    {"GearSpriteEffector", CLSID_GearSpriteEffector, nullptr},
    {"GearPcmDecoder", CLSID_GearPcmDecoder, nullptr},
    {"GearPcmDevice", CLSID_GearPcmDevice, nullptr},
    {"GearMusicMng", CLSID_GearMusicMng, nullptr},
    {"GearSeMng", CLSID_GearSeMng, nullptr},
    {"GearBg", CLSID_GearBg, MakeFactory<GearBg>, InitBlendTables},
    {"GearPGXLoader", CLSID_GearPGXLoader, nullptr},
    {"GearPGXSaver", CLSID_GearPGXSaver, nullptr},
    {"GearBMPLoader", CLSID_GearBMPLoader, nullptr},
    {"GearJPEGLoader", CLSID_GearJPEGLoader, nullptr},
    {"GearJPEGSaver", CLSID_GearJPEGSaver, nullptr},
    {"GearPNGLoader", CLSID_GearPNGLoader, nullptr},
    {"GearJGXSaver", CLSID_GearJGXSaver, nullptr},
    {"GearSecureMng", CLSID_GearSecureMng, MakeSingletonFactory<GearSecureMng>},
};

}  // namespace

// The span views the static kRows array, so it stays valid for the whole run.
std::span<const GearFactoryRow> GearFactoryTable() { return kRows; }

HRESULT GearRegisterFactory(const GUID& clsid, IGFactory* factory) {
    // The ref_ptr holds a reference to the new factory for the length of the call and drops it on
    // return, whether or not a registry exists.
    ref_ptr<IGFactory> held(factory);
    IGInterfaceMng* mng = GearGetInterfaceMng();
    // Without an interface manager nothing is registered and E_FAIL is returned.
    return mng ? mng->RegisterFactory(clsid, factory) : E_FAIL;
}

// Always returns S_OK, and a row whose registration fails does not stop the rows after it.
HRESULT GearRegisterFactories() {
    // The image object's blend tables are filled right after its row, before the loaders.
    for (const GearFactoryRow& row : kRows) {
        // A row with a null maker registers nothing.
        if (row.make) GearRegisterFactory(row.clsid, row.make());
        // The after-step runs even when the row has no maker; for GearBg this is InitBlendTables.
        if (row.after) row.after();
    }
    return S_OK;
}
