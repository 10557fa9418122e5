// The window, its message queue and the frame wait. A backend (SDL for play, headless
// for tests) makes windows and turns what happens to them into plat::Message values,
// which the engine's window object hands to its hooks. Names are ours; the numbers that
// data or settings store (virtual-key codes, command ids) keep their classic values.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/key_state.h"

namespace plat {

enum class Msg : uint32_t {
    Create = 1,
    Destroy,         // the window is going; nothing follows
    Close,           // the user asked to close; the default procedure destroys the window
    Move,            // MoveArgs
    Size,            // SizeArgs
    Activate,        // ActivateArgs
    KeyDown,         // KeyArgs
    KeyUp,
    SysKeyDown,      // keys while Alt is held, Alt itself and F10
    SysKeyUp,
    Command,         // CommandArgs
    SysCommand,      // SysCommandArgs
    MouseMove,       // MouseMoveArgs
    ButtonDown,      // ButtonArgs
    ButtonUp,
    ButtonDblClk,    // the second down of a double click, for a window that asks for one; the
                     // game's window does not, and gets a ButtonDown for every press
    Wheel,           // WheelArgs
    CaptureChanged,  // the window lost the mouse capture
    SetCursor,       // SetCursorArgs; answer 1 when the cursor was set
    Paint,           // part of the picture was lost on the screen: show it again
    Quit,            // the session asks the program to end (a signal); never sent by a window
    Timer,           // TimerArgs
    MenuClosed,      // the menu bar's popups closed without a choice
};

enum SizeKind : int { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum SysCommandKind : int { kScMaximize = 1, kScMinimize, kScRestore, kScClose, kScKeyMenu, kScScreenSave,
                            kScMonitorPower };
// Where the pointer is, as SetCursor reports it.
inline constexpr int kHitClient = 1;
inline constexpr int kHitCaption = 2;

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// What each kind of message carries (the kinds above that name none carry nothing).
struct MoveArgs {
    Point at{};  // client origin on the screen
};
struct SizeArgs {
    SizeKind kind = kSizeRestored;
    int width = 0, height = 0;  // client size; 0 × 0 when minimised
};
struct ActivateArgs {
    bool active = false;  // true: the window came to the foreground
};
// Key messages carry the virtual-key code of the generic key (Shift, not left Shift).
struct KeyArgs {
    int vk = 0;
    bool repeat = false;   // a down that the keyboard repeats for a held key
    bool loneAlt = false;  // the up of Alt when nothing else was pressed while it was held
};
struct CommandArgs {
    int id = 0;              // 1 to 65535
    bool fromAccel = false;  // true from an accelerator, false from a menu
};
struct SysCommandArgs {
    SysCommandKind command{};  // 0 when absent: no command
    int key = 0;  // kScKeyMenu: the letter or digit pressed with Alt ('A' to 'Z', '0' to '9'), 0 for none
};
// Pointer positions are client coordinates; outside the client area (while the
// mouse is captured) they may be negative or beyond its size.
struct MouseMoveArgs {
    Point at{};
};
struct ButtonArgs {
    int button = 0;  // 0 left, 1 right, 2 middle
    Point at{};
};
struct WheelArgs {
    int delta = 0;  // 120 a notch, positive away from the user
};
struct SetCursorArgs {
    int hit = 0;  // kHitClient, kHitCaption, or 0 elsewhere
};
struct TimerArgs {
    uintptr_t id = 0;  // as given to Platform::SetTimer
};

using MessageArgs = std::variant<std::monostate, MoveArgs, SizeArgs, ActivateArgs, KeyArgs, CommandArgs,
                                 SysCommandArgs, MouseMoveArgs, ButtonArgs, WheelArgs, SetCursorArgs, TimerArgs>;

struct Message {
    Msg kind{};
    MessageArgs args{};

    // The arguments as T; a message sent without them reads as a default T.
    template <class T>
    const T& As() const {
        if (const T* held = std::get_if<T>(&args)) return *held;
        static const T none{};
        return none;
    }
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Modifier bits of an accelerator.
enum AccelMods : uint32_t { kAccelShift = 0x4, kAccelControl = 0x8, kAccelAlt = 0x10 };

struct WindowDesc {
    std::string titleSjis;
    int x = 0, y = 0;
    int width = 800, height = 600;  // client size
    bool visible = true;
    bool resizable = false;
};

class Platform;
class Window;
class PcmOutput;
class PreviewInbox;
namespace ui {
class Overlay;
}

// The engine's window procedure. It answers the message's result.
using WindowHandler = std::function<intptr_t(Window&, const Message&)>;

// One top-level window. Made by a Platform, owned by its caller; messages for it wait
// in the platform's queue until the next dispatch.
class Window {
public:
    explicit Window(Platform& platform);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetHandler(WindowHandler handler) { handler_ = std::move(handler); }
    const WindowHandler& Handler() const { return handler_; }
    // Gives one message to the handler, or to DefaultProc when there is none.
    intptr_t Dispatch(const Message& message);
    // What becomes of a message nobody handled: Close destroys the window, a maximise
    // request maximises it, F10 opens the menu (a SysCommand key-menu), Alt+F4 asks to close.
    virtual intptr_t DefaultProc(const Message& message);
    // Queues a message for this window; it is dispatched by the next pump.
    void Post(const Message& message);

    // A key-down with these modifiers becomes Command(command) instead of a key message.
    void AddAccelerator(uint32_t mods, int vk, int command);
    void ClearAccelerators() { accelerators_.clear(); }
    // The command bound to this key and modifier state, or -1.
    int FindAccelerator(uint32_t mods, int vk) const;

    // Mouse capture: buttons keep reporting to this window. Losing it (release, focus
    // lost) sends CaptureChanged at once.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return captured_; }

    // Cursor over the client area: shown or none (the engine's cursor hook chooses).
    void SetClientCursorVisible(bool visible);
    bool ClientCursorVisible() const { return clientCursorVisible_; }

    virtual bool IsOpen() const = 0;
    // Sends Destroy, then closes the window.
    virtual void Destroy() = 0;
    virtual void SetTitle(const std::string& sjis) = 0;
    virtual std::string GetTitle() const = 0;
    // Position of the window's own top-left on the screen: its frame's corner where the
    // window system draws one. WindowDesc's x and y place a new window by the same corner.
    virtual void GetPos(int& x, int& y) const = 0;
    virtual void SetPos(int x, int y) = 0;
    // Position of the client area's top-left on the screen (where client coordinates start).
    virtual void GetClientPos(int& x, int& y) const { GetPos(x, y); }
    virtual void GetClientSize(int& width, int& height) const = 0;
    virtual void SetClientSize(int width, int height) = 0;
    // Outer size, borders included (equal to the client size where borders are not known).
    virtual void GetSize(int& width, int& height) const { GetClientSize(width, height); }
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsForeground() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual void SetResizable(bool resizable) = 0;
    virtual void SetTopMost(bool topMost) = 0;
    // Asks the window system to bring the window to the front and give it the input focus
    // (it may decline).
    virtual void Raise() = 0;
    virtual void SetFullScreen(bool fullScreen) = 0;
    virtual bool IsFullScreen() const = 0;
    // Cursor position in client coordinates; false when it is unknown.
    virtual bool GetCursorPos(int& x, int& y) const = 0;
    virtual void SetCursorPos(int x, int y) = 0;
    // The picture the window manager shows for the window (ARGB words, rows of width);
    // null goes back to the default.
    virtual void SetIcon(const uint32_t* argb, int width, int height) { (void)argb, (void)width, (void)height; }
    // What is drawn over the picture (menu bar, boxes); null where nothing can be.
    virtual ui::Overlay* Ui() { return nullptr; }

    Platform& platform() const { return platform_; }

protected:
    // Backends react to what the engine decided about a message.
    virtual void OnDispatched(const Message&, bool reachedDefault) { (void)reachedDefault; }
    virtual void OnCaptureChanged(bool captured) { (void)captured; }
    virtual void OnCursorChanged() {}

private:
    struct Accelerator {
        uint32_t mods;
        int vk;
        int command;
    };
    Platform& platform_;
    WindowHandler handler_;
    std::vector<Accelerator> accelerators_;
    bool captured_ = false;
    bool clientCursorVisible_ = true;
    int dispatchDepth_ = 0;
    bool reachedDefault_ = false;
};

// Puts a drawn frame on the screen. The engine draws into its own 32-bit ARGB frame
// (normally 800 × 600), uploads the rectangles that changed, and presents.
class Presenter {
public:
    virtual ~Presenter() = default;
    // (Re)makes the frame at that size; its content is undefined until uploaded.
    virtual bool Init(int frameWidth, int frameHeight) = 0;
    // Copies area of the frame (ARGB words, pitch in pixels, area in frame coordinates).
    virtual void Upload(const uint32_t* frame, int pitchPixels, const Rect& area) = 0;
    // Shows the frame scaled into dest (client coordinates; null: the whole client area).
    // False when the picture could not be shown; the caller uploads everything again.
    virtual bool Present(const Rect* dest) = 0;
    // False while the device cannot be used (the caller then shows nothing this frame).
    virtual bool CheckDevice() { return true; }
    // True once after the uploaded content was lost (device or target reset): the next
    // upload must cover the whole frame.
    virtual bool TakeContentLost() { return false; }
    // Whether the frame is scaled by the device (false: drawn 1:1 at the client origin).
    virtual bool Accelerated() const { return true; }
    // Refreshes per second of the screen the window is on; 0 when unknown.
    virtual int RefreshHz() const { return 0; }
};

struct DisplayMode {
    int width = 0, height = 0;
    int bpp = 32;
    int refreshHz = 0;
};

// A backend: makes windows and presenters, owns the message queue, the key-state
// table and the cursor display counter, and runs the frame wait.
class Platform {
public:
    Platform();
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    virtual std::unique_ptr<Window> CreateWindow(const WindowDesc& desc) = 0;
    // The accelerated presenter (scales into the client area); null when there is none.
    virtual std::unique_ptr<Presenter> CreatePresenter(Window& window) = 0;
    // The plain one: the frame goes 1:1 into the window's own surface.
    virtual std::unique_ptr<Presenter> CreateSoftwarePresenter(Window& window) { return CreatePresenter(window); }
    // The modes the screen offers (for the device log); the desktop mode first.
    virtual std::vector<DisplayMode> DisplayModes() const { return {DisplayMode{1920, 1080, 32, 60}}; }

    // Who receives the messages the pump takes from the queue: by default the window
    // itself (after its accelerators); an application puts its own message step here.
    using MessagePump = std::function<void(Window&, const Message&)>;
    void SetMessagePump(MessagePump pump) { pump_ = std::move(pump); }
    // Accelerator translation and dispatch, as the default pump does it.
    void TranslateAndDispatch(Window& window, const Message& message);
    // The modifier bits (AccelMods) in force for a key message.
    uint32_t AccelMods(const Message& message) const;
    // The accelerator a key-down message stands for under the current modifiers, or -1.
    int AcceleratorFor(const Window& window, const Message& message);

    // Hands every queued message to its window. Messages posted meanwhile wait for the next
    // call. Answers how many it handed over besides window timers'.
    size_t DispatchQueued();
    // The frame wait: dispatches what is queued, then waits for new messages, dispatching
    // them as they come, until the clock reaches the deadline (ms of plat::CurrentClock()).
    // Always dispatches once, also when the deadline has passed.
    void WaitUntil(uint32_t deadlineMs) { WaitUntil(deadlineMs, deadlineMs); }
    // The same wait, then on until restUntilMs while nothing comes: a message (input, one
    // posted) ends it at once, once the deadline has passed. Window timers are served all
    // along without ending it.
    virtual void WaitUntil(uint32_t deadlineMs, uint32_t restUntilMs) = 0;

    KeyStateTable& Keys() { return keys_; }
    // The classic cursor display counter: shown while it is 0 or more. Answers the new count.
    int ShowCursor(bool show);
    int CursorCount() const { return cursorCount_; }
    // Whether the cursor should show over window's client area now.
    bool CursorShownOver(const Window& window) const { return cursorCount_ >= 0 && window.ClientCursorVisible(); }
    // The screen area windows may use (all monitors).
    virtual Rect ScreenBounds() const { return Rect{0, 0, 1920, 1080}; }

    size_t QueuedCount() const { return queue_.size(); }
    // A Quit message was dispatched: waits that run their own loop end.
    bool QuitPosted() const { return quitPosted_; }

    // Window timers: while the pump runs, Msg::Timer (TimerArgs: id) reaches the window once
    // each period; ticks missed while nothing pumped are not made up. Setting an id again
    // restarts it.
    void SetTimer(Window& window, uintptr_t id, uint32_t periodMs);
    void KillTimer(Window& window, uintptr_t id);
    size_t TimerCount() const { return timers_.size(); }
    // The earliest time a timer falls due; false when there is none.
    bool NextTimerDue(uint32_t& dueMs) const;

    // The sound output: null when no device can be opened (the program then plays nothing).
    virtual std::unique_ptr<PcmOutput> OpenPcmOutput();
    // The live preview's inbox of that name (preview_inbox.h): the user's socket; null
    // when it cannot be made, with the reason (Shift-JIS) in *why when asked.
    virtual std::unique_ptr<PreviewInbox> OpenPreviewInbox(const std::string& name, std::string* why = nullptr);

protected:
    friend class Window;
    void Enqueue(Window& window, const Message& message);
    void Forget(Window& window);
    virtual void ApplyCursor() {}
    // A window is going: drop whatever the backend keeps for it.
    virtual void OnWindowGone(Window&) {}
    // Queues Msg::Timer for every timer due at now (the wait loops call it).
    void PostDueTimers(uint32_t now);

private:
    struct Queued {
        Window* window;
        Message message;
    };
    struct Timer {
        Window* window;
        uintptr_t id;
        uint32_t period;
        uint32_t due;
    };
    std::deque<Queued> queue_;
    std::vector<Timer> timers_;
    MessagePump pump_;
    KeyStateTable keys_;
    int cursorCount_ = 0;
    bool quitPosted_ = false;
};

// The backend in use. Each program installs one at start (SDL for play, headless for
// tests and tools); asking before that ends the process.
Platform& CurrentPlatform();
// Installs a backend (borrowed; null uninstalls). Returns the previous one.
Platform* SetCurrentPlatform(Platform* platform);

// Shorthands on the current backend.
inline void WaitUntil(uint32_t deadlineMs) { CurrentPlatform().WaitUntil(deadlineMs); }
inline uint16_t GetAsyncKeyState(int vk) { return CurrentPlatform().Keys().Read(vk); }
inline int ShowCursor(bool show) { return CurrentPlatform().ShowCursor(show); }

// True when a is at or after b on the wrapping millisecond clock.
constexpr bool TimeReached(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

}  // namespace plat
