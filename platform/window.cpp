/*
 * Implements the window and backend machinery that every backend shares. Posted messages go to the
 * platform's queue, and DispatchQueued hands each one to the pump, or to TranslateAndDispatch,
 * which turns accelerator keys into Command. Window::Dispatch then calls the handler or
 * DefaultProc and reports to the backend whether the message fell through to DefaultProc. Queue
 * entries and timers hold raw window pointers, so a window's destructor purges them through
 * Forget. Timers become queued Msg::Timer messages when a wait loop calls PostDueTimers.
 */
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/pcm_output.h"

namespace plat {

Window::Window(Platform& platform) : platform_(platform) {}

Window::~Window() { platform_.Forget(*this); }

// reachedDefault_ records whether DefaultProc ran during this dispatch. It is saved and restored
// around the call so that a nested Dispatch cannot overwrite the outer verdict. With no handler,
// the message counts as having reached the default.
intptr_t Window::Dispatch(const Message& message) {
    // Nested dispatches (a hook that sends another message) keep their own verdict.
    bool outerReached = reachedDefault_;
    reachedDefault_ = false;
    ++dispatchDepth_;
    // A copy: the handler may replace itself while it runs.
    WindowHandler handler = handler_;
    intptr_t result = handler ? handler(*this, message) : DefaultProc(message);
    --dispatchDepth_;
    bool reached = reachedDefault_ || !handler;
    reachedDefault_ = outerReached;
    OnDispatched(message, reached);
    return result;
}

intptr_t Window::DefaultProc(const Message& message) {
    // Set first, so OnDispatched learns the message fell through even when the handler called
    // DefaultProc itself.
    reachedDefault_ = true;
    switch (message.kind) {
    case Msg::Close:
        Destroy();
        return 0;
    case Msg::SysCommand: {
        const SysCommandKind command = message.As<SysCommandArgs>().command;
        // Any other command, such as minimise or key menu, is ignored and answers 0.
        if (command == kScMaximize) Maximize();
        else if (command == kScRestore) Restore();
        else if (command == kScClose) Post(Message{Msg::Close});
        return 0;
    }
    case Msg::SysKeyDown: {
        const KeyArgs& key = message.As<KeyArgs>();
        // F10 is posted, not dispatched, so its SysCommand arrives on a later pump, after this key
        // message has finished.
        if (key.vk == vk::kF10) Post(Message{Msg::SysCommand, SysCommandArgs{kScKeyMenu}});
        // Alt+F4 closes, as the window's close box does; where a window manager binds it, its
        // own close request comes instead and the key never reaches the window.
        if (key.vk == vk::kF4 && !key.repeat) Post(Message{Msg::SysCommand, SysCommandArgs{kScClose}});
        return 0;
    }
    case Msg::SetCursor:
        if (message.As<SetCursorArgs>().hit == kHitClient) {
            // The default cursor over the client area.
            clientCursorVisible_ = true;
            OnCursorChanged();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void Window::Post(const Message& message) { platform_.Enqueue(*this, message); }

void Window::AddAccelerator(uint32_t mods, int vk, int command) { accelerators_.push_back({mods, vk, command}); }

int Window::FindAccelerator(uint32_t mods, int vk) const {
    for (const Accelerator& a : accelerators_)
        if (a.vk == vk && a.mods == mods) return a.command;
    return -1;
}

void Window::SetCapture() {
    // Taken again while held (a second button): the holder hears that it changed hands.
    if (captured_) {
        // The window keeps the capture: only the message is sent, and OnCaptureChanged is not
        // called again.
        Dispatch(Message{Msg::CaptureChanged});
        return;
    }
    captured_ = true;
    OnCaptureChanged(true);
}

void Window::ReleaseCapture() {
    if (!captured_) return;
    // The flag is cleared before the dispatch, so a handler that asks HasCapture sees false and a
    // nested ReleaseCapture returns early.
    captured_ = false;
    OnCaptureChanged(false);
    Dispatch(Message{Msg::CaptureChanged});
}

void Window::SetClientCursorVisible(bool visible) {
    // An unchanged value does nothing, so the backend hears only real changes.
    if (clientCursorVisible_ == visible) return;
    clientCursorVisible_ = visible;
    OnCursorChanged();
}

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::Enqueue(Window& window, const Message& message) { queue_.push_back({&window, message}); }

// Called from ~Window. DispatchQueued and PostDueTimers dereference these pointers, so every
// queued message and timer of the window must go before its memory does.
void Platform::Forget(Window& window) {
    std::erase_if(queue_, [&](const Queued& q) { return q.window == &window; });
    std::erase_if(timers_, [&](const Timer& t) { return t.window == &window; });
    OnWindowGone(window);
}

size_t Platform::DispatchQueued() {
    // n is fixed at the start, so messages posted while dispatching wait for the next call. For
    // example, with 3 queued and one handler posting 2, only the first 3 are handed now. The empty
    // check covers entries that Forget removes during the loop.
    size_t n = queue_.size(), handed = 0;
    for (size_t i = 0; i < n && !queue_.empty(); ++i) {
        // The entry is copied before popping, so the message outlives its queue slot while the
        // handler runs.
        Queued q = queue_.front();
        queue_.pop_front();
        if (q.message.kind != Msg::Timer) ++handed;
        if (q.message.kind == Msg::Quit) quitPosted_ = true;
        if (pump_) pump_(*q.window, q.message);
        else TranslateAndDispatch(*q.window, q.message);
    }
    return handed;
}

uint32_t Platform::AccelMods(const Message& message) const {
    uint32_t mods = 0;
    if (keys_.IsDown(vk::kShift)) mods |= kAccelShift;
    if (keys_.IsDown(vk::kControl)) mods |= kAccelControl;
    // A SysKeyDown counts as Alt held even when the key table does not show the key down.
    if (keys_.IsDown(vk::kMenu) || message.kind == Msg::SysKeyDown) mods |= kAccelAlt;
    // F10 is a system key without Alt.
    if (message.kind == Msg::SysKeyDown && message.As<KeyArgs>().vk == vk::kF10 && !keys_.IsDown(vk::kMenu))
        mods &= ~kAccelAlt;
    return mods;
}

int Platform::AcceleratorFor(const Window& window, const Message& message) {
    if (message.kind != Msg::KeyDown && message.kind != Msg::SysKeyDown) return -1;
    // The modifiers must match exactly: an accelerator on Control+S does not fire for
    // Control+Shift+S.
    return window.FindAccelerator(AccelMods(message), message.As<KeyArgs>().vk);
}

void Platform::TranslateAndDispatch(Window& window, const Message& message) {
    int command = AcceleratorFor(window, message);
    // The key message itself is not dispatched when an accelerator matches.
    if (command >= 0) window.Dispatch(Message{Msg::Command, CommandArgs{command, true}});
    else window.Dispatch(message);
}

void Platform::SetTimer(Window& window, uintptr_t id, uint32_t periodMs) {
    // Removing any existing timer with this id first is what makes setting an id again restart it.
    KillTimer(window, id);
    // A timer never runs faster than once a millisecond: a wait loop must move on.
    periodMs = std::max<uint32_t>(periodMs, 1);
    timers_.push_back({&window, id, periodMs, CurrentClock().NowMs() + periodMs});
}

void Platform::KillTimer(Window& window, uintptr_t id) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == &window && t.id == id; });
}

// Compares distances from now as signed values, so the wrap is handled. For example, with now =
// 0xFFFFFFF0 and dues 0x10 and 0xFFFFFFF8, the distances are 0x20 and 8, so 0xFFFFFFF8 is chosen.
bool Platform::NextTimerDue(uint32_t& dueMs) const {
    if (timers_.empty()) return false;
    const uint32_t now = CurrentClock().NowMs();
    dueMs = timers_.front().due;
    for (const Timer& t : timers_)
        if (static_cast<int32_t>(t.due - now) < static_cast<int32_t>(dueMs - now)) dueMs = t.due;
    return true;
}

void Platform::PostDueTimers(uint32_t now) {
    for (Timer& t : timers_) {
        if (!TimeReached(now, t.due)) continue;
        // The next due time counts from now, not from the old due time, so a timer late by several
        // periods posts once and its missed ticks are not made up.
        t.due = now + t.period;
        Enqueue(*t.window, Message{Msg::Timer, TimerArgs{t.id}});
    }
}

std::unique_ptr<PcmOutput> Platform::OpenPcmOutput() { return nullptr; }

int Platform::ShowCursor(bool show) {
    // The count can go below zero: hiding twice and showing once leaves -1, and the cursor stays
    // hidden.
    cursorCount_ += show ? 1 : -1;
    ApplyCursor();
    return cursorCount_;
}

namespace {
Platform* g_platform = nullptr;
}

Platform& CurrentPlatform() {
    if (g_platform) return *g_platform;
    // Every program installs its backend first thing; reaching here is a build fault.
    std::fputs("no platform backend installed\n", stderr);
    std::abort();
}

// Only the pointer is stored; the caller keeps ownership and must uninstall the backend before it
// is destroyed.
Platform* SetCurrentPlatform(Platform* platform) {
    Platform* previous = g_platform;
    g_platform = platform;
    return previous;
}

}  // namespace plat
