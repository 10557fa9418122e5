// The services of a frame as the application publishes them, on the headless backend:
// a main window, a frame clock on virtual time, a root job, the input and (when asked)
// the mouse, made through the registry. Fixtures derive from it, start the services in
// SetUp and stop them in TearDown after their own clean-up.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "engine/frame/input.h"
#include "engine/frame/mouse.h"
#include "engine/frame/window.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/registry_scope.h"

namespace gear_test {

class FrameServicesTest : public ::testing::Test {
protected:
    // Use under ASSERT_NO_FATAL_FAILURE: a service that cannot be made fails the test.
    void StartServices(int windowX, int windowY, bool withMouse) {
        previous = plat::SetCurrentPlatform(&platform);
        registry.emplace();  // made once this fixture's platform is current
        mng = GearGetInterfaceMng();
        counter = ref_ptr<IGCounter>(new GearCounter());
        counter->Reset(0);
        counter->Update();  // the first tick; frames then start 1 s later, past the start-up guard
        mng->SetInstance(IID_IGCounter, counter.Get());
        root = ref_ptr<GearRootJob>(new GearRootJob());
        mng->SetInstance(IID_GearRootJob, root.Get());
        window = ref_ptr<GearWindow>(new GearWindow());
        window->Create("test", GEAR_WS_MAIN, windowX, windowY, 800, 600, nullptr);
        mng->SetInstance(IID_IGWindow, window.Get());
        hw = static_cast<plat::HeadlessWindow*>(window->GetHWND());
        if (withMouse) {
            ASSERT_EQ(mng->CreateInstance(CLSID_GearMouse, mouseUnknown.ReceiveUnknown()), S_OK);
            mouse = dynamic_cast<GearMouse*>(mouseUnknown.Get());
            ASSERT_NE(mouse, nullptr);
            mng->SetInstance(IID_IGMouse, mouse);
        }
        ASSERT_EQ(mng->CreateInstance(CLSID_GearInput, inputUnknown.ReceiveUnknown()), S_OK);
        input = dynamic_cast<GearInput*>(inputUnknown.Get());
        ASSERT_NE(input, nullptr);
        if (!withMouse) mng->SetInstance(IID_IGInput, input);
    }

    void StopServices() {
        if (!mng) return;
        for (const GUID* iid : {&IID_IGInput, &IID_IGMouse, &IID_IGWindow, &IID_GearRootJob, &IID_IGCounter})
            mng->SetInstance(*iid, nullptr);
        if (root.Get()) root->SetMouseInput(nullptr, nullptr);
        inputUnknown.Release();
        mouseUnknown.Release();
        if (root.Get()) root->DetachAll();
        root.Release();
        window.Release();
        counter.Release();
        registry.reset();
        plat::SetCurrentPlatform(previous);
        mng = nullptr;
    }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    std::optional<RegistryScope> registry;
    IGInterfaceMng* mng = nullptr;
    ref_ptr<IGCounter> counter;
    ref_ptr<GearRootJob> root;
    ref_ptr<GearWindow> window;
    ref_ptr<IUnknown> mouseUnknown, inputUnknown;
    GearMouse* mouse = nullptr;
    GearInput* input = nullptr;
    plat::HeadlessWindow* hw = nullptr;
};

}  // namespace gear_test
