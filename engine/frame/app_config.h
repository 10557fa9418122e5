// What the application reads from and writes back to "config.cfg" around a run: the
// module folder, the first screen mode, the window position and the Direct3D switches.
// The application object keeps one of these with its identity record and placement.
#pragma once
#include <string>

#include "engine/parse/command_line.h"
#include "engine/frame/config_info.h"

struct GearAppConfig {
    std::string moduleFolder = "./module/";
    bool d3dEnabled = false;
    bool noResolutionChange = false;
    bool fullScreen = false;
    int bpp = 32;
    int x = 0, y = 0;
    std::string windowResize;  // read, nothing depends on it

    // Reads the values in the file's order; "no3d" and "nod3d" turn Direct3D off.
    void Load(const ConfigInfo& file, const GearCommandLine& commandLine) { Load(ConfigInfo::Reading(file), commandLine); }
    void Load(const ConfigInfo::Reading& config, const GearCommandLine& commandLine);
    // Writes the position, then the screen mode.
    void Save(const ConfigInfo& config) const;
};
