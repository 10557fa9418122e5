/*
 * Offers GearBuffer to the registration table through one plain factory row.
 */
#include "engine/base/base_classes.h"

#include "engine/base/buffer.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearBuffer", CLSID_GearBuffer, GearMakeFactory<GearBuffer>},
};
}  // namespace

std::span<const GearFactoryRow> GearBaseClasses() { return kRows; }
