/*
 * Lists the display's one factory row, making GearDisplayDx9 through its generic factory under
 * CLSID_GearDisplayDx9.
 */
#include "engine/display/display_classes.h"

#include "engine/display/display.h"
#include "engine/job/root_job.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearDisplayDx9", CLSID_GearDisplayDx9, GearMakeFactory<GearDisplayDx9>},
};
}  // namespace

std::span<const GearFactoryRow> GearDisplayClasses() { return kRows; }
