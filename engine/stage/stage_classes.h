// The classes the stage offers the registration table.
#pragma once
#include <span>

#include "engine/base/factory.h"

std::span<const GearFactoryRow> GearStageClasses();
