/*
 * Lists the config module's one factory row, which makes GearCDBNode objects for
 * CLSID_GearCDBNode.
 */
#include "engine/config/config_classes.h"

#include "engine/config/cdb_node.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearCDBNode", CLSID_GearCDBNode, GearMakeFactory<GearCDBNode>},
};
}  // namespace

std::span<const GearFactoryRow> GearConfigClasses() { return kRows; }
