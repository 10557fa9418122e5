// The frame of a test-only scene: the SDL platform with its message boxes, the
// registration table, a registry, and the scene's application in a window of that title.
#pragma once
#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"

template <class App>
int RunScene(const char* title) {
    plat::SdlPlatform platform;
    if (!platform.Init()) return 1;
    plat::SdlMessageSink boxes;
    plat::SetCurrentPlatform(&platform);
    plat::SetMessageSink(&boxes);
    GearSetClassRegistrar(GearRegisterFactories);
    {
        GearInterfaceMng registry;
        GearAppInfo info;
        info.manufacture = "scene";
        info.product = title;
        info.appName = title;
        info.enableD3D = true;
        ref_ptr<App> app(new App());
        app->SetAppInfo(&info, nullptr);
        app->Run();
    }
    plat::SetMessageSink(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return 0;
}
