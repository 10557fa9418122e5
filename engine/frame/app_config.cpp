/*
 * Reads the screen mode, the D3D switch, the resize settings and the window position from the
 * config and the command line into fields. Save writes back only the position and the screen mode.
 */
#include "engine/frame/app_config.h"

#include <cstdio>

#include "engine/base/format_string.h"
#include "platform/ascii_text.h"

namespace {
bool Is(const std::string& value, const char* word) { return plat::AsciiCompareNoCase(value.c_str(), word) == 0; }
}  // namespace

void GearAppConfig::Load(const ConfigInfo::Reading& config, const GearCommandLine& commandLine) {
    moduleFolder = config.Get("system/module");
    const std::string screen = config.Get("setting/screen");
    // An unknown screen value leaves fullScreen and bpp as they were.
    if (Is(screen, "window")) {
        fullScreen = false;
        bpp = 32;
    } else if (Is(screen, "full16")) {
        fullScreen = true;
        bpp = 16;
    } else if (Is(screen, "full32")) {
        fullScreen = true;
        bpp = 32;
    }
    // Only the word "false", in any case, turns D3D off; a missing value leaves it on.
    d3dEnabled = !Is(config.Get("config/enable_d3d"), "false");
    if (commandLine.HasSwitch("no3d") || commandLine.HasSwitch("nod3d")) d3dEnabled = false;
    windowResize = config.Get("config/enable_windowresize");
    noResolutionChange = !Is(config.Get("config/enable_no_resolution_change"), "false");
    x = y = 0;
    // A value that does not parse leaves 0; "10" alone sets only x.
    std::sscanf(config.Get("setting/pos").c_str(), "%d,%d", &x, &y);
}

void GearAppConfig::Save(const ConfigInfo& config) const {
    config.Set("setting/pos", GearFormatString("%d,%d", x, y));
    // Any full-screen depth other than 16 is saved as full32.
    config.Set("setting/screen", !fullScreen ? "window" : bpp == 16 ? "full16" : "full32");
}
