/*
 * Runs the test backend's windows, presenter and wait loop. Scripted messages are queued by due
 * time, and WaitUntil delivers them with window timers one at a time in time order, moving a
 * VirtualClock to each due time so handlers see the time they were scripted for. HeadlessPresenter
 * copies uploaded rectangles into its own frame and hands each present the list of uploads since
 * the last one.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>

#include "platform/clock.h"

namespace plat {

HeadlessWindow::HeadlessWindow(Platform& platform, const WindowDesc& desc)
    : Window(platform), title_(desc.titleSjis), x_(desc.x), y_(desc.y), width_(desc.width), height_(desc.height),
      visible_(desc.visible), resizable_(desc.resizable) {}

void HeadlessWindow::Destroy() {
    // Dispatching before clearing open_ lets Destroy handlers still see the window open; a second
    // call does nothing.
    if (!open_) return;
    Dispatch(Message{Msg::Destroy});
    open_ = false;
}

bool HeadlessPresenter::Init(int frameWidth, int frameHeight) {
    // On success the frame is cleared to 0 even if it held an earlier picture.
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    width = frameWidth;
    height = frameHeight;
    frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
}

void HeadlessPresenter::Upload(const uint32_t* source, int pitchPixels, const Rect& area) {
    // Clipped to the frame; the source is read at the same coordinates, so it must cover the
    // clipped area. E.g. area {-5, 0, 10, 4} on an 8-wide frame copies columns 0-7 of rows 0-3.
    Rect a{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width), std::min(area.bottom, height)};
    if (!source || a.left >= a.right || a.top >= a.bottom) return;
    for (int y = a.top; y < a.bottom; ++y)
        std::copy_n(source + static_cast<ptrdiff_t>(y) * pitchPixels + a.left, a.Width(),
                    frame.begin() + static_cast<ptrdiff_t>(y) * width + a.left);
    // Only non-empty clipped areas are recorded and counted.
    uploads.push_back(a);
    uploadedPixels += int64_t{a.Width()} * a.Height();
}

bool HeadlessPresenter::Present(const Rect* dest) {
    // A null dest stands for the whole frame.
    lastDest = dest ? *dest : Rect{0, 0, width, height};
    ++presents;
    presentedUploads = std::move(uploads);
    // A moved-from vector is left in an unspecified state, so it is cleared for the next frame's
    // uploads.
    uploads.clear();
    return true;
}

std::unique_ptr<Window> HeadlessPlatform::CreateWindow(const WindowDesc& desc) {
    auto window = std::make_unique<HeadlessWindow>(*this, desc);
    // Copied at creation: later changes on the platform reach only windows made afterwards.
    window->frameWidth = frameWidth;
    window->frameHeight = frameHeight;
    return window;
}

std::unique_ptr<Presenter> HeadlessPlatform::CreatePresenter(Window&) { return std::make_unique<HeadlessPresenter>(); }

void HeadlessPlatform::Script(Window& window, uint32_t atMs, const Message& message) {
    // multimap places an equal key after those already there, keeping scripted order for equal
    // times.
    script_.emplace(atMs, Scripted{&window, message});
}

void HeadlessPlatform::PressKey(Window& window, int vkCode, bool down) {
    // The table changes before the message is queued, so code polling it sees the new state first.
    Keys().SetDown(vkCode, down);
    window.Post(Message{down ? Msg::KeyDown : Msg::KeyUp, KeyArgs{vkCode}});
}

void HeadlessPlatform::OnWindowGone(Window& window) {
    // Scripted messages for a departing window are dropped so none is enqueued to it later.
    std::erase_if(script_, [&](const auto& entry) { return entry.second.window == &window; });
}

void HeadlessPlatform::WaitUntil(uint32_t deadlineMs, uint32_t restUntilMs) {
    ++waits;
    PostDueTimers(CurrentClock().NowMs());
    bool heard = DispatchQueued() > 0;
    auto* virt = dynamic_cast<VirtualClock*>(&CurrentClock());
    // E.g. deadline 100, rest 250, a message scripted at 180 on a virtual clock: nothing heard,
    // end() is 250, the message is delivered at 180, and since 180 has reached 100 the wait
    // returns there.
    if (!TimeReached(restUntilMs, deadlineMs)) restUntilMs = deadlineMs;
    const auto end = [&] { return heard ? deadlineMs : restUntilMs; };
    for (;;) {
        const uint32_t now = CurrentClock().NowMs();
        // The next thing to happen: a scripted message or a timer. Due times are compared
        // on the wrapping clock, relative to now.
        uint32_t timerDue = 0;
        const bool timer = NextTimerDue(timerDue);
        const bool script = !script_.empty();
        if (!timer && !script) break;
        const bool scriptFirst =
            script && (!timer || static_cast<int32_t>(script_.begin()->first - now) <= static_cast<int32_t>(timerDue - now));
        const uint32_t due = scriptFirst ? script_.begin()->first : timerDue;
        // Stops when the next event lies past the end of the wait and is not already overdue.
        if (!TimeReached(end(), due) && !TimeReached(now, due)) break;
        // On the real clock a timer fires only once its time has come.
        if (!scriptFirst && !virt && !TimeReached(now, due)) break;
        // Only times not yet reached are set, so the virtual clock never moves back.
        if (virt && !TimeReached(now, due)) virt->Set(due);
        if (scriptFirst) {
            auto first = script_.begin();
            Scripted s = first->second;
            script_.erase(first);
            Enqueue(*s.window, s.message);
        }
        PostDueTimers(CurrentClock().NowMs());
        heard = DispatchQueued() > 0 || heard;
        // Resting past the deadline, what came ends the wait at its own time.
        if (heard && TimeReached(CurrentClock().NowMs(), deadlineMs)) return;
    }
    // A virtual clock ends at end() unless already past it; a real clock is left alone.
    if (virt && !TimeReached(virt->NowMs(), end())) virt->Set(end());
}

}  // namespace plat
