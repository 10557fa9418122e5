// The classes this area offers the registration table.
#pragma once
#include <span>

#include "engine/base/factory.h"

std::span<const GearFactoryRow> GearFontClasses();
