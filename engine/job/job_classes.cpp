/*
 * Gives a one-row factory table that pairs the root job's name and class id with its factory.
 */
#include "engine/job/job_classes.h"

#include "engine/job/root_job.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearRootJob", CLSID_GearRootJob, GearMakeFactory<GearRootJob>},
};
}  // namespace

std::span<const GearFactoryRow> GearJobClasses() { return kRows; }
