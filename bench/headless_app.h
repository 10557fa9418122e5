// The application of the benchmarks that drive its frame step themselves: no Main of its
// own, started on the current platform in the current folder (where its logs go).
#pragma once
#include "engine/app/app.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"

class BenchApp final : public GearApp {
public:
    HRESULT Main() override { return S_OK; }
};

// Makes the process's registry with the engine's classes, then a started application
// that is the current one.
inline ref_ptr<BenchApp> StartBenchApp() {
    GearSetClassRegistrar(GearRegisterFactories);
    GearCreateInterfaceMng();
    ref_ptr<BenchApp> app(new BenchApp());
    GearAppInfo info;
    info.enableD3D = true;
    app->SetAppInfo(&info, nullptr);
    app->Init();
    GearRegisterApp(app.Get());
    return app;
}

// Starts a bare application in a registry of its own on the current platform, draws one
// frame and shuts it down: the yardstick of the benchmarks that start the game.
inline void StartAndStopBareApp() {
    GearInterfaceMng registry;
    GearAppInfo info;
    info.enableD3D = true;
    ref_ptr<BenchApp> app(new BenchApp());
    app->SetAppInfo(&info, nullptr);
    app->Init();
    app->FrameStep();
    app->Shutdown();
}
