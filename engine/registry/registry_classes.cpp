/*
 * Lists the registry's built-in classes as a fixed table, each row pairing a name and class GUID
 * with its factory maker.
 */
#include "engine/registry/registry_classes.h"

#include "engine/registry/counter.h"
#include "engine/registry/if_cache.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearIfCache", CLSID_GearIfCache, GearMakeFactory<GearIfCache>},
    {"GearIfCache2", CLSID_GearIfCache2, GearMakeFactory<GearIfCache2>},
    {"GearIfCache3", CLSID_GearIfCache3, GearMakeFactory<GearIfCache3>},
    {"GearCounter", CLSID_GearCounter, GearMakeFactory<GearCounter>},
};
}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const GearFactoryRow> GearRegistryClasses() { return kRows; }
