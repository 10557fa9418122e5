// Debug text for developers: goes to stderr (as UTF-8) while debug tracing is on.
#pragma once
#include <string_view>

namespace plat {

void SetDebugOutputEnabled(bool enabled);
bool DebugOutputEnabled();
// Writes Shift-JIS text as it stands (no newline is added).
void DebugOutput(std::string_view sjis);

}  // namespace plat
