// The frame of a test-only scene: the SDL platform with its message boxes, the
// registration table, a registry, and the scene's application in a window of that title.
#pragma once
#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/job/job.h"
#include "engine/registry/interface_mng.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"

// Says in the trace once the scene's first frame was shown. With the menu bar or a dialog
// that frame makes the toolkit's fonts, which takes a sanitizer build on a busy machine
// a minute: the window smoke test looks only after this line.
inline constexpr const char* kSceneShownLine = "scene: the first frame was shown\n";
class FirstFrameTrace final : public GearJob {
public:
    void Step() override {
        if (++steps_ == 2) plat::DebugOutput(kSceneShownLine);
    }

private:
    int steps_ = 0;
};

template <class App>
int RunScene(const char* title) {
    plat::SdlPlatform platform;
    if (!platform.Init()) return 1;
    plat::SdlMessageSink boxes(platform);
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
