/*
 * Lists the archive module's registry rows, pairing each class name and CLSID with the factory
 * that makes it; the secure manager's row uses the singleton factory.
 */
#include "engine/archive/archive_classes.h"

#include "engine/archive/archive.h"
#include "engine/archive/secure_mng.h"
#include "engine/archive/stream_mng.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearArchive2", CLSID_GearArchive2, GearMakeFactory<GearArchive2>},
    {"GearStreamMng", CLSID_GearStreamMng, GearMakeFactory<GearStreamMng>},
    {"GearSecureMng", CLSID_GearSecureMng, GearMakeSingletonFactory<GearSecureMng>},
};
}  // namespace

// The span views the namespace-scope array, so it stays valid for the whole program.
std::span<const GearFactoryRow> GearArchiveClasses() { return kRows; }
