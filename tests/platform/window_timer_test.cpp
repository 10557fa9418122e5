/*
 * Checks HeadlessPlatform's window timers on the virtual clock. A 50 ms timer set at 1000 fires at
 * 1050 and 1100 while WaitUntil(1120) pumps, and a scripted message keeps its own time among the
 * ticks. The test then checks catch-up after an unpumped Advance, KillTimer, and a window's timers
 * going with it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless_platform.h"

namespace {

TEST(WindowTimer, FiresEachPeriodAtItsTimeWhileThePumpWaits) {
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    auto window = platform.CreateWindow(plat::WindowDesc{});
    std::vector<std::pair<uint32_t, uintptr_t>> ticks;  // (time, id)
    std::vector<uint32_t> moves;
    window->SetHandler([&](plat::Window&, const plat::Message& m) -> intptr_t {
        if (m.kind == plat::Msg::Timer) ticks.emplace_back(clock.clock().NowMs(), m.As<plat::TimerArgs>().id);
        if (m.kind == plat::Msg::MouseMove) moves.push_back(clock.clock().NowMs());
        return 0;
    });
    platform.SetTimer(*window, 7, 50);
    platform.Script(*window, 1075, plat::Message{plat::Msg::MouseMove});
    platform.WaitUntil(1120);
    EXPECT_EQ(ticks, (std::vector<std::pair<uint32_t, uintptr_t>>{{1050, 7}, {1100, 7}}));
    EXPECT_EQ(moves, std::vector<uint32_t>{1075}) << "scripted messages keep their own times";
    EXPECT_EQ(clock.clock().NowMs(), 1120u);

    // Time that passed without a pump is not made up.
    clock.clock().Advance(500);
    ticks.clear();
    platform.WaitUntil(clock.clock().NowMs());
    EXPECT_EQ(ticks.size(), 1u);

    platform.KillTimer(*window, 7);
    ticks.clear();
    // With the timer killed, 200 ms of pumping, or four periods, bring no tick.
    platform.WaitUntil(clock.clock().NowMs() + 200);
    EXPECT_TRUE(ticks.empty());

    platform.SetTimer(*window, 1, 10);
    EXPECT_EQ(platform.TimerCount(), 1u);
    // Destroying the window through reset drops the timer set on it, so the platform's count falls
    // back to zero.
    window.reset();
    EXPECT_EQ(platform.TimerCount(), 0u) << "a window takes its timers with it";
}

}  // namespace
