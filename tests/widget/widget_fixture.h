// A root job driven as the application drives it, on the headless platform: a window
// whose cursor and keys the test moves, the mouse and input made through the registry,
// a frame clock on virtual time and an 800 x 600 draw target, so RunFrame dispatches
// input. Jobs the test adds are kept alive by the test.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/frame/input.h"
#include "engine/frame/mouse.h"
#include "engine/frame/window.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/key_state.h"
#include "tests/support/registry_scope.h"

class WidgetFrame : public ::testing::Test {
protected:
    void SetUp() override {
        previous = plat::SetCurrentPlatform(&platform);
        registry.emplace();
        mng = GearGetInterfaceMng();
        counter = ref_ptr<IGCounter>(new GearCounter());
        counter->Reset(0);
        counter->Update();
        mng->SetInstance(IID_IGCounter, counter.Get());
        root = ref_ptr<GearRootJob>(new GearRootJob());
        mng->SetInstance(IID_GearRootJob, root.Get());
        window = ref_ptr<GearWindow>(new GearWindow());
        window->Create("test", GEAR_WS_MAIN, 0, 0, 800, 600, nullptr);
        mng->SetInstance(IID_IGWindow, window.Get());
        ASSERT_EQ(mng->CreateInstance(CLSID_GearMouse, mouseUnknown.ReceiveUnknown()), S_OK);
        ASSERT_EQ(mng->CreateInstance(CLSID_GearInput, inputUnknown.ReceiveUnknown()), S_OK);
        mouse = dynamic_cast<GearMouse*>(mouseUnknown.Get());
        input = dynamic_cast<GearInput*>(inputUnknown.Get());
        ASSERT_TRUE(mouse && input);
        mng->SetInstance(IID_IGMouse, mouse);
        hw = static_cast<plat::HeadlessWindow*>(window->GetHWND());
        root->SetMouseInput(mouse, input);
        root->CreateDrawTarget(SIZE{800, 600});
        const RECT whole{0, 0, 800, 600};
        root->SetViewRects(&whole, &whole);
        Frame();
    }
    void TearDown() override {
        for (const GUID* iid : {&IID_IGMouse, &IID_IGWindow, &IID_GearRootJob, &IID_IGCounter})
            mng->SetInstance(*iid, nullptr);
        held.clear();
        root->SetMouseInput(nullptr, nullptr);
        inputUnknown.Release();
        mouseUnknown.Release();
        root->DetachAll();
        root.Release();
        window.Release();
        counter.Release();
        registry.reset();
        plat::SetCurrentPlatform(previous);
    }
    // One frame, 16 ms after the last: messages, clock, mouse, input, jobs and dispatch.
    void Frame(uint32_t ms = 16) {
        now += ms;
        platform.WaitUntil(1000 + now);
        counter->Update();
        mouse->Update(true);
        input->Update(true);
        root->RunFrame();
    }
    void MoveTo(int x, int y) { hw->MoveCursorByUser(x, y); }
    void Press(bool down, int index = 0) {
        hw->Post(plat::Message{down ? plat::Msg::ButtonDown : plat::Msg::ButtonUp, uintptr_t(index), 0});
    }
    void Key(int vk, bool down) { platform.Keys().SetDown(vk, down); }
    // A key down for one frame, then up for one.
    void Tap(int vk) {
        Key(vk, true);
        Frame();
        Key(vk, false);
        Frame();
    }
    template <class T>
    T* Keep(T* job, GearJob* parent, int key) {
        held.emplace_back(job);
        parent->AddChild(job, key);
        return job;
    }

    plat::ScopedVirtualClock clock{0};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    std::optional<gear_test::RegistryScope> registry;
    IGInterfaceMng* mng = nullptr;
    ref_ptr<IGCounter> counter;
    ref_ptr<GearRootJob> root;
    ref_ptr<GearWindow> window;
    ref_ptr<IUnknown> mouseUnknown, inputUnknown;
    GearMouse* mouse = nullptr;
    GearInput* input = nullptr;
    plat::HeadlessWindow* hw = nullptr;
    std::vector<ref_ptr<GearJob>> held;
    uint32_t now = 0;
};
