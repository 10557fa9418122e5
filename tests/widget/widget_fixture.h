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
#include "tests/support/frame_services.h"
#include "tests/support/registry_scope.h"

class WidgetFrame : public gear_test::FrameServicesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServices(0, 0, true));
        root->SetMouseInput(mouse, input);
        root->CreateDrawTarget(SIZE{800, 600});
        const RECT whole{0, 0, 800, 600};
        root->SetViewRects(&whole, &whole);
        Frame();
    }
    void TearDown() override {
        held.clear();
        StopServices();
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
        hw->Post(plat::Message{down ? plat::Msg::ButtonDown : plat::Msg::ButtonUp, plat::ButtonArgs{index}});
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

    std::vector<ref_ptr<GearJob>> held;
    uint32_t now = 0;
};
