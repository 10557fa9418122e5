// The frame of a command-line tool that works on the engine's files: the headless
// platform, the registration table and a registry around the tool's own run.
#pragma once
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_platform.h"

inline int RunHeadlessTool(int (*run)(int, char**), int argc, char** argv) {
    plat::HeadlessPlatform platform;
    plat::SetCurrentPlatform(&platform);
    GearSetClassRegistrar(GearRegisterFactories);
    int result = 0;
    {
        GearInterfaceMng registry;
        result = run(argc, argv);
    }
    plat::SetCurrentPlatform(nullptr);
    return result;
}
