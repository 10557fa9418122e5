#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/ini_file.h"

namespace {

TEST(HeadlessPlatform, WaitDispatchesQueuedThenScriptedMessagesAtTheirTimes) {
    plat::ScopedVirtualClock clock(100);
    plat::HeadlessPlatform platform;
    auto window = platform.CreateWindow(plat::WindowDesc{});
    std::vector<std::pair<uint32_t, plat::Msg>> seen;
    window->SetHandler([&](plat::Window&, const plat::Message& m) {
        seen.emplace_back(plat::CurrentClock().NowMs(), m.kind);
        return intptr_t{0};
    });
    window->Post(plat::Message{plat::Msg::Activate, plat::ActivateArgs{true}});
    platform.Script(*window, 130, plat::Message{plat::Msg::KeyDown, plat::KeyArgs{13}});
    platform.Script(*window, 120, plat::Message{plat::Msg::Move});
    platform.Script(*window, 500, plat::Message{plat::Msg::Close});
    // A deadline already passed still dispatches what is queued.
    platform.WaitUntil(50);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(100u, plat::Msg::Activate));
    platform.WaitUntil(200);
    EXPECT_EQ(clock.clock().NowMs(), 200u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], std::make_pair(120u, plat::Msg::Move));
    EXPECT_EQ(seen[2], std::make_pair(130u, plat::Msg::KeyDown));
    EXPECT_EQ(platform.ScriptedCount(), 1u);
    window.reset();  // its scripted close goes with it
    EXPECT_EQ(platform.ScriptedCount(), 0u);
    platform.WaitUntil(600);
}

TEST(HeadlessPlatform, DefaultProcedureClosesAndKeyTableLatchesPresses) {
    plat::HeadlessPlatform platform;
    auto window = platform.CreateWindow(plat::WindowDesc{});
    int destroys = 0;
    window->SetHandler([&](plat::Window& w, const plat::Message& m) {
        if (m.kind == plat::Msg::Destroy) ++destroys;
        return w.DefaultProc(m);
    });
    window->Dispatch(plat::Message{plat::Msg::Close});
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(destroys, 1);

    plat::KeyStateTable& keys = platform.Keys();
    keys.SetDown(65, true);
    keys.SetDown(65, false);
    EXPECT_EQ(keys.Read(65), 0x0001);  // pressed since the last read
    EXPECT_EQ(keys.Read(65), 0x0000);
    keys.SetDown(65, true);
    EXPECT_EQ(keys.Read(65), 0x8001);
    EXPECT_EQ(keys.Read(65), 0x8000);
    // A swallowed press stays unseen while held, across a loss of the keyboard and the
    // key's repeat; the next press counts. A key swallowed when already up hides nothing.
    keys.SetDown(65, false);
    keys.SetDown(66, true);
    keys.Swallow(66);
    keys.Swallow(65);
    EXPECT_EQ(keys.Read(66), 0x0000);
    keys.ReleaseAll();
    keys.SetDown(66, true);
    EXPECT_EQ(keys.Read(66), 0x0000);
    EXPECT_TRUE(keys.IsDown(66));
    keys.SetDown(66, false);
    keys.SetDown(66, true);
    EXPECT_EQ(keys.Read(66), 0x8001);
    keys.SetDown(65, true);
    EXPECT_EQ(keys.Read(65), 0x8001);
    EXPECT_EQ(platform.ShowCursor(false), -1);
    EXPECT_EQ(platform.ShowCursor(true), 0);
}

// Alt+F4 left to the default procedure closes the window as its close box does (no window
// manager took the key); F4 alone, another key with Alt, or the key's repeat do not.
TEST(HeadlessPlatform, DefaultProcedureClosesOnAltF4Only) {
    const struct {
        plat::Msg kind;
        int vk;
        bool repeat;
        bool closes;
    } cases[] = {
        {plat::Msg::SysKeyDown, plat::vk::kF4, false, true},
        {plat::Msg::SysKeyDown, plat::vk::kF4, true, false},
        {plat::Msg::KeyDown, plat::vk::kF4, false, false},
        {plat::Msg::SysKeyUp, plat::vk::kF4, false, false},
        {plat::Msg::SysKeyDown, plat::vk::kF4 + 1, false, false},
    };
    for (const auto& c : cases) {
        plat::ScopedVirtualClock clock(0);
        plat::HeadlessPlatform platform;
        auto window = platform.CreateWindow(plat::WindowDesc{});
        std::vector<plat::Msg> seen;
        window->SetHandler([&](plat::Window& w, const plat::Message& m) {
            seen.push_back(m.kind);
            return w.DefaultProc(m);
        });
        window->Dispatch(plat::Message{c.kind, plat::KeyArgs{c.vk, c.repeat}});
        // The command, then the close it posts: a pump each.
        for (uint32_t ms : {10u, 20u, 30u}) platform.WaitUntil(ms);
        EXPECT_EQ(!window->IsOpen(), c.closes) << c.vk << " repeat " << c.repeat;
        // The close comes as the close box's does: a close command, then the close itself.
        const bool closeSeen = std::find(seen.begin(), seen.end(), plat::Msg::Close) != seen.end();
        EXPECT_EQ(closeSeen, c.closes);
    }
}

// What the frame asks of the whole table agrees with the keys one by one after every kind
// of change: whether a key is held, and a count that moves whenever some key would read
// otherwise than before.
TEST(HeadlessPlatform, KeyTableSummaryFollowsEveryChange) {
    plat::KeyStateTable keys;
    auto readings = [&keys] {
        plat::KeyStateTable copy = keys;  // reading clears latches: ask a copy
        std::vector<uint16_t> out;
        for (int vk = 0; vk < 256; ++vk) out.push_back(copy.Read(vk));
        return out;
    };
    const std::function<void()> steps[] = {
        [&] { keys.SetDown(65, true); },  [&] { keys.SetDown(65, true); },  [&] { keys.Read(65); },
        [&] { keys.Read(65); },           [&] { keys.SetDown(65, false); }, [&] { keys.SetDown(66, true); },
        [&] { keys.SetDown(66, false); }, [&] { keys.Swallow(66); },        [&] { keys.SetDown(67, true); },
        [&] { keys.Swallow(67); },        [&] { keys.Read(67); },           [&] { keys.ReleaseAll(); },
        [&] { keys.SetDown(67, true); },  [&] { keys.Read(67); },           [&] { keys.SetDown(67, false); },
        [&] { keys.Read(67); },           [&] { keys.SetDown(68, true); },  [&] { keys.ReleaseAll(); },
        [&] { keys.Read(68); },           [&] { keys.SetDown(300, true); }, [&] { keys.Read(-1); },
    };
    std::vector<uint16_t> before = readings();
    uint64_t changesBefore = keys.Changes();
    int step = 0;
    for (const auto& change : steps) {
        SCOPED_TRACE(step++);
        change();
        const std::vector<uint16_t> now = readings();
        bool held = false;
        for (int vk = 0; vk < 256; ++vk) held = held || keys.IsDown(vk);
        EXPECT_EQ(keys.AnyDown(), held);
        if (now != before) {
            EXPECT_NE(keys.Changes(), changesBefore);
        }
        before = now;
        changesBefore = keys.Changes();
    }
}

TEST(HeadlessPlatform, PresenterKeepsTheUploadedFrame) {
    plat::HeadlessPlatform platform;
    auto window = platform.CreateWindow(plat::WindowDesc{});
    auto presenter = platform.CreatePresenter(*window);
    auto* headless = static_cast<plat::HeadlessPresenter*>(presenter.get());
    ASSERT_TRUE(presenter->Init(4, 3));
    std::vector<uint32_t> frame(12);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<uint32_t>(i);
    presenter->Upload(frame.data(), 4, plat::Rect{1, 1, 9, 2});  // clipped to the frame
    EXPECT_EQ(headless->frame[5], 0xFF000005u);
    EXPECT_EQ(headless->frame[4], 0u);
    EXPECT_EQ(headless->frame[1], 0u);
    EXPECT_TRUE(presenter->Present(nullptr));
    EXPECT_EQ(headless->presents, 1);
    EXPECT_EQ(headless->lastDest, (plat::Rect{0, 0, 4, 3}));
}

}  // namespace
