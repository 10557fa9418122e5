#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/frame/input.h"
#include "engine/frame/mouse.h"
#include "engine/frame/window.h"
#include "engine/registry/counter.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/job/root_job.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/frame_services.h"
#include "tests/support/registry_scope.h"

namespace {

// A headless window published as the main window, a frame clock on virtual time, a root
// job, and the mouse and input made through the registry.
class Frame : public gear_test::FrameServicesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServices(10, 20, true));
        root->RunFrame();  // the hide job joins
    }
    void TearDown() override { StopServices(); }
    // One frame at the given virtual time: messages, clock, mouse, input, jobs.
    void FrameAt(uint32_t ms, bool active = true) {
        platform.WaitUntil(1000 + ms);
        counter->Update();
        mouse->Update(active);
        input->Update(active);
        root->RunFrame();
    }
    void Post(plat::Msg kind) { hw->Post(plat::Message{kind}); }
    void Button(plat::Msg kind, int button) { hw->Post(plat::Message{kind, plat::ButtonArgs{button}}); }
};

TEST_F(Frame, HeldKeyRepeatsAfter400ThenEvery150Ms) {
    FrameAt(0);
    platform.Keys().SetDown(plat::vk::kReturn, true);
    std::vector<std::pair<uint32_t, int32_t>> seen;
    for (uint32_t t = 10; t <= 760; t += 50) {
        FrameAt(t);
        seen.emplace_back(t, input->GetState(GEAR_INPUT_DECIDE));
    }
    platform.Keys().SetDown(plat::vk::kReturn, false);
    FrameAt(800);
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), GEAR_INPUT_STATE_RELEASED);
    EXPECT_EQ(input->GetState(13), GEAR_INPUT_STATE_RELEASED);  // the key's own code too
    FrameAt(850);
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), 0);
    for (auto [t, state] : seen) {
        SCOPED_TRACE(t);
        // Pressed at 10: repeats in the first frames past 410, 560 and 710.
        int32_t want = t == 10 ? 0x111 : (t == 460 || t == 610 || t == 760) ? 0x110 : 0x100;
        EXPECT_EQ(state, want);
    }
}

TEST_F(Frame, TapBetweenFramesIsOnePressAndIgnoreHidesIt) {
    FrameAt(0);
    platform.Keys().SetDown(plat::vk::kEscape, true);
    platform.Keys().SetDown(plat::vk::kEscape, false);
    FrameAt(16);
    EXPECT_EQ(input->GetState(GEAR_INPUT_CANCEL), GEAR_INPUT_STATE_PRESSED);
    EXPECT_TRUE(input->AnyPressed());
    input->IgnoreThisFrame();
    EXPECT_EQ(input->GetState(GEAR_INPUT_CANCEL), 0);
    EXPECT_FALSE(input->IsTriggered(GEAR_INPUT_CANCEL));
    EXPECT_FALSE(input->AnyPressed());
    FrameAt(32);
    EXPECT_EQ(input->GetState(GEAR_INPUT_CANCEL), GEAR_INPUT_STATE_RELEASED);
}

TEST_F(Frame, InactiveWindowAndTheNext200MsReadEveryKeyAsUp) {
    platform.Keys().SetDown(plat::vk::kUp, true);
    FrameAt(0);
    EXPECT_EQ(input->GetState(GEAR_INPUT_UP), 0x111);
    FrameAt(16, false);
    EXPECT_EQ(input->GetState(GEAR_INPUT_UP), GEAR_INPUT_STATE_RELEASED);
    FrameAt(100);
    EXPECT_EQ(input->GetState(GEAR_INPUT_UP), 0);
    FrameAt(216);
    EXPECT_EQ(input->GetState(GEAR_INPUT_UP), 0x111);
}

// The pointer's presses reach only our own window: the click that brings it to the front,
// and a wheel turn over it, count in the frames that still read it as inactive; a key there
// stays up.
TEST_F(Frame, ClickAndWheelOnTheWindowCountWhileItTurnsActive) {
    FrameAt(0, false);
    platform.Keys().SetDown(plat::vk::kReturn, true);
    Button(plat::Msg::ButtonDown, 0);
    Button(plat::Msg::ButtonUp, 0);
    FrameAt(16, false);
    EXPECT_EQ(input->GetState(1), GEAR_INPUT_STATE_PRESSED);
    EXPECT_TRUE(input->AnyPressed());
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), 0);
    platform.Keys().SetDown(plat::vk::kReturn, false);
    FrameAt(32, false);
    EXPECT_EQ(input->GetState(1), GEAR_INPUT_STATE_RELEASED);
    hw->Post(plat::Message{plat::Msg::Wheel, plat::WheelArgs{-120}});
    FrameAt(48, false);
    EXPECT_EQ(input->GetState(GEAR_INPUT_WHEEL_DOWN), GEAR_INPUT_STATE_PRESSED);
}

// Frames where nothing is down still end what was set by hand, and a binding made between
// frames is read in the next.
TEST_F(Frame, QuietFramesClearSetStatesAndReadNewBindings) {
    FrameAt(0);
    FrameAt(16);
    input->SetState(GEAR_INPUT_DECIDE, GEAR_INPUT_STATE_PRESSED);
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), GEAR_INPUT_STATE_PRESSED);
    FrameAt(32);
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), 0);

    const int32_t code = 0x1234;
    input->AddKey(code, 'Q');
    platform.Keys().SetDown('Q', true);
    FrameAt(48);
    EXPECT_EQ(input->GetState(code), GEAR_INPUT_STATE_PRESSED);
    platform.Keys().SetDown('Q', false);
    FrameAt(64);
    EXPECT_EQ(input->GetState(code), GEAR_INPUT_STATE_RELEASED);
    FrameAt(80);
    EXPECT_EQ(input->GetState(code), 0);

    // Every binding gone, then one made: its key is read from the next frame.
    input->ClearAll();
    FrameAt(96);
    input->AddKey(GEAR_INPUT_DECIDE, 'J');
    platform.Keys().SetDown('J', true);
    FrameAt(112);
    EXPECT_EQ(input->GetState(GEAR_INPUT_DECIDE), GEAR_INPUT_STATE_PRESSED);
    platform.Keys().SetDown('J', false);
}

TEST_F(Frame, ClickBetweenFramesAndHeldButtonAndWheel) {
    FrameAt(0);
    Button(plat::Msg::ButtonDown, 0);
    Button(plat::Msg::ButtonUp, 0);
    hw->Post(plat::Message{plat::Msg::Wheel, plat::WheelArgs{240}});
    FrameAt(16);
    EXPECT_EQ(mouse->GetButton(0), GEAR_MOUSE_DOWN | GEAR_MOUSE_UP);
    EXPECT_EQ(input->GetState(1), GEAR_INPUT_STATE_PRESSED);  // the click counts as a press
    EXPECT_EQ(mouse->GetWheel(), 240);
    EXPECT_EQ(input->GetState(GEAR_INPUT_WHEEL_UP), GEAR_INPUT_STATE_PRESSED);
    EXPECT_EQ(input->GetState(GEAR_INPUT_WHEEL_DOWN), 0);
    EXPECT_FALSE(hw->HasCapture());
    FrameAt(32);
    EXPECT_EQ(mouse->GetWheel(), 0);
    // Towards the user: the sign survives and notches of one frame add up.
    hw->Post(plat::Message{plat::Msg::Wheel, plat::WheelArgs{-120}});
    hw->Post(plat::Message{plat::Msg::Wheel, plat::WheelArgs{-240}});
    FrameAt(40);
    EXPECT_EQ(mouse->GetWheel(), -360);
    EXPECT_EQ(input->GetState(GEAR_INPUT_WHEEL_DOWN), GEAR_INPUT_STATE_PRESSED);
    EXPECT_EQ(input->GetState(GEAR_INPUT_WHEEL_UP), 0);
    Button(plat::Msg::ButtonDown, 1);
    FrameAt(48);
    EXPECT_EQ(mouse->GetButton(1), GEAR_MOUSE_DOWN | GEAR_MOUSE_HELD);
    EXPECT_TRUE(hw->HasCapture());
    FrameAt(64);
    EXPECT_EQ(mouse->GetButton(1), GEAR_MOUSE_HELD);
    Button(plat::Msg::ButtonUp, 1);
    FrameAt(80);
    EXPECT_EQ(mouse->GetButton(1), GEAR_MOUSE_UP);
    mouse->IgnoreButtons();
    EXPECT_EQ(mouse->GetButton(1), 0);
}

TEST_F(Frame, LosingTheCaptureCancelsHeldButtonsAndNoUpFollows) {
    FrameAt(0);
    Button(plat::Msg::ButtonDown, 0);
    FrameAt(16);
    hw->ReleaseCapture();  // another window took the mouse
    FrameAt(32);
    EXPECT_EQ(mouse->GetButton(0), GEAR_MOUSE_CANCEL);
    Button(plat::Msg::ButtonUp, 0);
    FrameAt(48);
    EXPECT_EQ(mouse->GetButton(0), 0);
    // A second down of a button already down cancels as well.
    Button(plat::Msg::ButtonDown, 2);
    Button(plat::Msg::ButtonDown, 2);
    FrameAt(64);
    EXPECT_EQ(mouse->GetButton(2), GEAR_MOUSE_DOWN | GEAR_MOUSE_CANCEL);
    EXPECT_FALSE(hw->HasCapture());
    // Another button going down while one is held cancels the held one.
    Button(plat::Msg::ButtonDown, 0);
    FrameAt(80);
    Button(plat::Msg::ButtonDown, 1);
    FrameAt(96);
    EXPECT_EQ(mouse->GetButton(0), GEAR_MOUSE_CANCEL);
    EXPECT_EQ(mouse->GetButton(1), GEAR_MOUSE_DOWN | GEAR_MOUSE_HELD);
}

TEST_F(Frame, ViewMappingMapsBothWays) {
    // The picture letterboxed 100 px in from the left, at half size.
    mouse->SetViewRects(RECT{100, 0, 500, 300}, RECT{0, 0, 800, 600});
    hw->MoveCursorByUser(100, 150);
    FrameAt(16);
    EXPECT_EQ(mouse->GetPos()->x, 0);
    EXPECT_EQ(mouse->GetPos()->y, 300);
    FrameAt(32);
    mouse->MoveCursor(400, 0, false);
    int x = 0, y = 0;
    hw->GetCursorPos(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(mouse->HasMoved());  // the program's own move is no user move
}

TEST_F(Frame, IdleCursorBlinksThenHidesAndShowsOnMovement) {
    FrameAt(0);
    std::vector<int> counts;
    // The frame clock reads t + 1000; the idle timer started at 0.
    for (uint32_t t : {5000u, 5100u, 5200u, 5350u, 5500u, 5650u}) {
        FrameAt(t - 1000);
        counts.push_back(platform.CursorCount() >= 0);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 0, 1, 0, 0}));
    hw->MoveCursorByUser(5, 5);
    FrameAt(4700);
    EXPECT_GE(platform.CursorCount(), 0);
}

TEST_F(Frame, HooksRunNewestFirstAndHandledStopsTheWalk) {
    std::vector<char> order;
    auto make = [&](char name, bool handle) {
        return ref_ptr<IGWindowHook>(new GearWindowHook(
            [&order, name, handle](plat::Window*, const plat::Message& message, GearWindowCallbackInfo& info) {
                if (message.kind != plat::Msg::Command) return intptr_t{0};
                order.push_back(name);
                info.handled = handle;
                return intptr_t{7};
            }));
    };
    ref_ptr<IGWindowHook> a = make('a', false), b = make('b', true);
    window->AddHook(a.Get());
    window->AddHook(b.Get());
    EXPECT_EQ(window->WindowProc(plat::Message{plat::Msg::Command, plat::CommandArgs{10004}}), 7);
    EXPECT_EQ(order, (std::vector<char>{'b'}));
    window->AddHook(a.Get());  // already there: moves to the front
    order.clear();
    window->WindowProc(plat::Message{plat::Msg::Command, plat::CommandArgs{1}});
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    window->RemoveHook(a.Get());
    window->RemoveHook(b.Get());
}

TEST_F(Frame, CloseDestroysTheWindowWhenNobodyHandlesItAndCursorHookHidesCursor) {
    window->SetCursorVisible(false);
    EXPECT_EQ(window->WindowProc(plat::Message{plat::Msg::SetCursor, plat::SetCursorArgs{plat::kHitClient}}), 1);
    EXPECT_FALSE(hw->ClientCursorVisible());
    window->SetCursorVisible(true);
    EXPECT_TRUE(hw->ClientCursorVisible());
    hw->showCalls = 0;
    window->Show(true);  // already visible: the platform is not asked
    EXPECT_EQ(hw->showCalls, 0);
    Post(plat::Msg::Close);
    platform.WaitUntil(1010);
    EXPECT_EQ(window->GetHWND(), nullptr);
}

TEST(AppFactory, RegistryMakesWindowMouseAndInput) {
    plat::ScopedVirtualClock clock;
    gear_test::RegistryScope registry;
    for (const GUID* clsid : {&CLSID_GearWindow, &CLSID_GearMouse, &CLSID_GearInput}) {
        ref_ptr<IUnknown> made;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(*clsid, made.ReceiveUnknown()), S_OK);
        EXPECT_NE(made.Get(), nullptr);
    }
}

}  // namespace
