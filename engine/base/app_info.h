// The record that describes the application to the engine: filled by the program's
// entry, copied by the application object, which hands the maker and product names on
// to the special-folder service.
#pragma once
#include <cstdint>
#include <string>

struct GearAppInfo {
    std::string manufacture = "manufacture";  // maker folder name
    std::string product = "product";          // product folder name
    std::string appName = "GEAR2 APP";        // window caption, caption of the close question
    std::string windowClassName;
    std::string reserved;                     // never read
    std::string moduleFolder = "./module/";   // replaced from "system/module"; only stored
    int32_t width = 800;
    int32_t height = 600;
    bool confirmClose = false;                // ask before closing
    bool enableD3D = false;                   // from "config/enable_d3d", off by no3d / nod3d
    bool noResolutionChange = false;          // from "config/enable_no_resolution_change"
    bool keepScreenAwake = true;              // swallow screen-saver and monitor-power commands
};
