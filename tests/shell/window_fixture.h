// The game's framed windows on the sample game's pictures: the game initialised
// headless on the virtual clock, and a script job (stepped first in every frame) that
// runs the test's actions at virtual times, so a blocking call can be answered from
// inside its own wait.
#pragma once
#include <deque>
#include <functional>

#include "engine/job/root_job.h"
#include "game_fixture.h"
#include "platform/headless/headless_platform.h"

namespace shelltest {

class TimedActions final : public GearJob {
public:
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        while (!actions.empty() && plat::TimeReached(now, actions.front().first)) {
            auto action = actions.front().second;
            actions.pop_front();
            action();
        }
        // A wait that never ends fails its test instead of hanging it.
        if (now - started > 60000)
            if (IGApp* app = GearGetCurrentApp()) app->RequestQuit(0);
    }
    uint32_t started = plat::CurrentClock().NowMs();
    std::deque<std::pair<uint32_t, std::function<void()>>> actions;  // in time order
};

class WindowTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        StartSampleGame();
        if (HasFatalFailure()) return;
        window_ = static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND());
        window_->MoveCursorByUser(5, 595);
        script_ = ref_ptr<TimedActions>(new TimedActions());
        app_->GetRootJob()->AddChild(script_.Get(), -1);
        FramesFor(250);  // a window that just became active reads its keys as up for 200 ms
    }
    void TearDown() override {
        script_->Detach();
        app_->Shutdown();
        GameTest::TearDown();
    }
    uint32_t Now() { return plat::CurrentClock().NowMs(); }
    // Runs action once the clock is ms past now.
    void At(uint32_t ms, std::function<void()> action) { script_->actions.push_back({Now() + ms, std::move(action)}); }
    void Frame() { app_->FrameStep(); }
    // Frames until the condition holds; the milliseconds that took (-1 past ten seconds).
    int FramesUntil(const std::function<bool()>& done) {
        const uint32_t start = Now();
        while (!done()) {
            if (Now() - start > 10000) return -1;
            Frame();
        }
        return static_cast<int>(Now() - start);
    }
    void FramesFor(uint32_t ms) {
        const uint32_t end = Now() + ms;
        while (!plat::TimeReached(Now(), end)) Frame();
    }
    // True when the condition holds in one of the next frames (input reaches the jobs
    // within two).
    bool WithinFrames(int frames, const std::function<bool()>& condition) {
        for (int i = 0; i < frames; ++i) {
            Frame();
            if (condition()) return true;
        }
        return false;
    }
    // A key going down and up before the next frame reads it.
    void Tap(int vk) {
        platform_.Keys().SetDown(vk, true);
        platform_.Keys().SetDown(vk, false);
    }
    // A click of button (0 left, 1 right) at the window's point.
    void Click(int x, int y, int button = 0) {
        window_->MoveCursorByUser(x, y);
        const plat::Point at{x, y};
        window_->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{at}});
        window_->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{button, at}});
        window_->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{button, at}});
    }

    plat::HeadlessWindow* window_ = nullptr;
    ref_ptr<TimedActions> script_;
};

}  // namespace shelltest
