// Errors in the scenario data, said to the player through the engine's error box
// (when that is enabled). Every part of the scenario player reports this way.
#pragma once
#include <cstdarg>
#include <string>

#include "engine/base/diagnostics.h"

void ScReportError(const char* format, ...) GEAR_PRINTF(1, 2);
void ScReportErrorV(const char* format, va_list args);
// A file's path as the system writes it ("/" between folders), for naming it to the player.
std::string ScShownPath(const std::string& path);
