/*
 * Returns an empty span, so the stage contributes no registration rows.
 */
#include "engine/stage/stage_classes.h"

std::span<const GearFactoryRow> GearStageClasses() { return {}; }
