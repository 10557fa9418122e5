// The registration table: every class of the engine in registration order, each made by
// the factory its own area offers. Programs hand GearRegisterFactories to the registry
// at start (GearSetClassRegistrar); classes no area offers are skipped.
#pragma once
#include <span>

#include "engine/base/factory.h"

// The table in registration order; rows without a maker are classes this build lacks.
std::span<const GearFactoryRow> GearFactoryTable();

// Registers the table into the process-wide registry; the first factory of a class wins.
HRESULT GearRegisterFactories();
