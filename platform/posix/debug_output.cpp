#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text_encoding.h"

namespace plat {

namespace {
// On by default only when the developer asks for it in the environment.
bool g_enabled = std::getenv("GEAR_DEBUG_TRACE") != nullptr;
}  // namespace

void SetDebugOutputEnabled(bool enabled) { g_enabled = enabled; }
bool DebugOutputEnabled() { return g_enabled; }

void DebugOutput(std::string_view sjis) {
    if (!g_enabled) return;
    std::string text = Cp932ToUtf8(sjis);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace plat
