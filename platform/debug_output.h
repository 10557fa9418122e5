// Debug text for developers: goes to stderr (as UTF-8) while debug tracing is on.
#pragma once
#include <mutex>
#include <string_view>

namespace plat {

// The program's own words on stderr (UTF-8), written whole. While the sound libraries'
// reports are turned away from stderr (a sound device opening beside the program), they wait
// for stderr to come back rather than go with them.
void SayOnStderr(std::string_view utf8);
// Held for as long as stderr is turned away.
std::mutex& StderrHold();

// Whether a value of GEAR_DEBUG_TRACE in the environment asks for the trace: set, and
// neither empty nor "0".
bool DebugTraceAsked(const char* value);
void SetDebugOutputEnabled(bool enabled);
bool DebugOutputEnabled();
// Writes Shift-JIS text as it stands (no newline is added).
void DebugOutput(std::string_view sjis);

}  // namespace plat
