#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text_encoding.h"

namespace plat {

bool DebugTraceAsked(const char* value) { return value && *value && std::string_view(value) != "0"; }

namespace {
// On by default only when the developer asks for it in the environment.
bool g_enabled = DebugTraceAsked(std::getenv("GEAR_DEBUG_TRACE"));
}  // namespace

std::mutex& StderrHold() {
    static std::mutex hold;
    return hold;
}

void SayOnStderr(std::string_view utf8) {
    std::lock_guard lock(StderrHold());
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

void SetDebugOutputEnabled(bool enabled) { g_enabled = enabled; }
bool DebugOutputEnabled() { return g_enabled; }

void DebugOutput(std::string_view sjis) {
    if (!g_enabled) return;
    SayOnStderr(Cp932ToUtf8(sjis));
}

}  // namespace plat
