/*
 * Lists the image classes for the registry: a name, a class id and a factory for each, and for
 * GearBg a fourth entry, InitBlendTables.
 */
#include "engine/image/image_classes.h"

#include "engine/image/bg.h"
#include "engine/image/draw_target.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearBg", CLSID_GearBg, GearMakeFactory<GearBg>, InitBlendTables},
    {"GearDrawTarget2D", CLSID_GearDrawTarget2D, GearMakeFactory<GearDrawTarget2D>},
};
}  // namespace

std::span<const GearFactoryRow> GearImageClasses() { return kRows; }
