#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/app_identity.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/sdl/map_bound.h"
#include "platform/sdl/sdl_pcm_output.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/server_wait.h"
#include "platform/sdl/window_frame.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

// The classic virtual-key code of a key, or 0 for keys the engine never reads.
int VirtualKey(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::kF1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return vk::kF1 + 12 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return vk::kNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return vk::kNumpad0;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return vk::kReturn;
    case SDL_SCANCODE_ESCAPE: return vk::kEscape;
    case SDL_SCANCODE_BACKSPACE: return vk::kBack;
    case SDL_SCANCODE_TAB: return vk::kTab;
    case SDL_SCANCODE_SPACE: return vk::kSpace;
    case SDL_SCANCODE_PAGEUP: return vk::kPrior;
    case SDL_SCANCODE_PAGEDOWN: return vk::kNext;
    case SDL_SCANCODE_END: return vk::kEnd;
    case SDL_SCANCODE_HOME: return vk::kHome;
    case SDL_SCANCODE_LEFT: return vk::kLeft;
    case SDL_SCANCODE_UP: return vk::kUp;
    case SDL_SCANCODE_RIGHT: return vk::kRight;
    case SDL_SCANCODE_DOWN: return vk::kDown;
    case SDL_SCANCODE_INSERT: return vk::kInsert;
    case SDL_SCANCODE_DELETE: return vk::kDelete;
    case SDL_SCANCODE_PAUSE: return vk::kPause;
    case SDL_SCANCODE_CAPSLOCK: return vk::kCapital;
    case SDL_SCANCODE_PRINTSCREEN: return vk::kSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return vk::kScroll;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vk::kNumLock;
    case SDL_SCANCODE_KP_MULTIPLY: return vk::kMultiply;
    case SDL_SCANCODE_KP_PLUS: return vk::kAdd;
    case SDL_SCANCODE_KP_MINUS: return vk::kSubtract;
    case SDL_SCANCODE_KP_PERIOD: return vk::kDecimal;
    case SDL_SCANCODE_KP_DIVIDE: return vk::kDivide;
    case SDL_SCANCODE_LSHIFT: return vk::kLShift;
    case SDL_SCANCODE_RSHIFT: return vk::kRShift;
    case SDL_SCANCODE_LCTRL: return vk::kLControl;
    case SDL_SCANCODE_RCTRL: return vk::kRControl;
    case SDL_SCANCODE_LALT: return vk::kLMenu;
    case SDL_SCANCODE_RALT: return vk::kRMenu;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return vk::kOemMinus;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    default: return 0;
    }
}

// The sided modifier keys also report as their generic key, as the messages carry it.
int GenericKey(int vkCode) {
    switch (vkCode) {
    case vk::kLShift: case vk::kRShift: return vk::kShift;
    case vk::kLControl: case vk::kRControl: return vk::kControl;
    case vk::kLMenu: case vk::kRMenu: return vk::kMenu;
    default: return vkCode;
    }
}

int ButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

constexpr int kButtonKeys[3] = {vk::kLButton, vk::kRButton, vk::kMButton};

// Set by the SIGHUP and SIGTERM handler, read by the wait (which wakes at the next frame
// deadline) as a request to quit.
std::atomic<bool> g_hangUp{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Xlib's report of a lost connection, on whichever thread's call saw it. A call waiting on
// the window system ends there (Xlib would wait for it for ever, or hand the libraries
// above it answers that never came); elsewhere Xlib's call returns and no later one is made.
// The frame wait then asks the game to quit as on a close, writing its settings.
int OnConnectionLost(Display*) {
    ServerConnectionLost();
    return 0;
}

// Without a window manager SDL gives a shown window the focus at once; one whose map was
// not waited for past the bound is not mapped yet, and refuses it. Harmless: the focus comes
// with the map. SDL asks where a moved window lies through its parent, a manager's frame,
// which that manager may destroy meanwhile (ending, or framing the window anew): the window
// stays, and the server tells its next place. Other errors go where they went.
XErrorHandler g_previousErrorHandler = nullptr;

int OnRequestError(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
    if (error->request_code == X_TranslateCoords && error->error_code == BadWindow) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}

std::chrono::milliseconds g_mapBound{5000};
// The windows (SDL's ids) a window manager has not mapped within the bound, and when their
// maps are asked for next.
std::vector<uint32_t> g_swallowed;
uint32_t g_nextMapAsk = 0;

// Whether the keyboard's return to the window already waits in SDL's queue.
bool FocusComesBack(uint32_t windowId) {
    SDL_Event queued[64];
    const int n = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (queued[i].window.windowID == windowId && queued[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            return true;
    return false;
}

// Once the window system is gone, what it held goes with the connection: a window is not
// destroyed there (its unmap would be waited for), only let go.
void DestroySdlWindow(SDL_Window* window) {
    CallWaitingOnServer([window] { SDL_DestroyWindow(window); });
}

}  // namespace

bool CallWaitingOnMap(SDL_Window* window, const std::function<void()>& call) {
    std::optional<MapBound> bound;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!IsServerConnectionLost() && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11)
        bound.emplace(DisplayString(wm.info.x11.display), static_cast<uint32_t>(wm.info.x11.window),
                      g_mapBound);
    const bool alive = CallWaitingOnServer([&call] { call(); });
    if (!bound || !bound->Passed()) return alive;
    // Asked for again until it is mapped: a manager that starts later takes over only
    // windows that are mapped, or asked to be.
    const uint32_t id = SDL_GetWindowID(window);
    if (alive && !(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) &&
        std::ranges::find(g_swallowed, id) == g_swallowed.end())
        g_swallowed.push_back(id);
    static bool said = false;
    if (said) return alive;
    said = true;
    const MapBound::Sight seen = bound->Seen();
    const long long ms = g_mapBound.count();
    const std::string within = "within " + std::to_string(ms) + " ms";
    if (!seen.unmapped)
        SayOnStderr("the window system had not reported the window mapped " + within + ", though it is: going on\n");
    else if (seen.manager)
        SayOnStderr("the window was not mapped " + within + ", and the window manager" +
                    (seen.managerName.empty() ? "" : " \"" + seen.managerName + "\"") +
                    " has not mapped it: going on; the map is asked for again until the window shows\n");
    else
        // Only a program that holds the screen's map requests leaves a window unmapped; this one
        // does not say it is a window manager.
        SayOnStderr("the window was not mapped " + within +
                    ": it was asked to be shown, and nothing showed it: going on; the map is asked for again until "
                    "the window shows\n");
    return alive;
}

void AskForSwallowedMaps() {
    if (g_swallowed.empty() || IsServerConnectionLost()) return;
    const uint32_t now = CurrentClock().NowMs();
    if (!TimeReached(now, g_nextMapAsk)) return;
    g_nextMapAsk = now + 1000;
    std::erase_if(g_swallowed, [](uint32_t id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        // Gone, hidden or minimised since: nothing to ask for.
        if (!window || (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ||
            !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11)
            return true;
        Display* display = wm.info.x11.display;
        const ::Window xwindow = wm.info.x11.window;
        bool mapped = false;
        CallWaitingOnServer([display, xwindow, &mapped] {
            XWindowAttributes attributes;
            mapped =
                XGetWindowAttributes(display, xwindow, &attributes) && attributes.map_state != IsUnmapped;
            if (mapped) return;
            XMapWindow(display, xwindow);
            XFlush(display);
        });
        return mapped;
    });
}

void SetMapBound(std::chrono::milliseconds bound) { g_mapBound = bound; }

// ---- window ----

SdlWindow::SdlWindow(Platform& platform, SDL_Window* window)
    : Window(platform), window_(window), id_(window ? SDL_GetWindowID(window) : 0) {}

SDL_Window* SdlWindow::sdl() const { return IsServerConnectionLost() ? nullptr : window_; }

SdlWindow::~SdlWindow() {
    if (window_) {
        // Gone without a Destroy message: nobody listens any more.
        SetHandler(nullptr);
        static_cast<SdlPlatform&>(platform()).OnWindowGone(*this);
        DestroySdlWindow(window_);
        window_ = nullptr;
    }
}

void SdlWindow::Destroy() {
    if (!window_) return;
    Dispatch(Message{Msg::Destroy});
    static_cast<SdlPlatform&>(platform()).OnWindowGone(*this);
    DestroySdlWindow(window_);
    window_ = nullptr;
}

void SdlWindow::SetTitle(const std::string& sjis) {
    if (sdl()) SDL_SetWindowTitle(sdl(), Cp932ToUtf8(sjis).c_str());
}

std::string SdlWindow::GetTitle() const { return sdl() ? Utf8ToCp932(SDL_GetWindowTitle(sdl())) : std::string(); }

// SDL places and reports the picture area; the window's own top-left lies the frame's
// left and top borders before it, and a new window is placed by that corner.
void SdlWindow::GetPos(int& x, int& y) const {
    x = y = 0;
    if (!sdl()) return;
    if (UnnamedFrame frame; FindUnnamedFrame(sdl(), frame)) {
        x = frame.x;
        y = frame.y;
        return;
    }
    SDL_GetWindowPosition(sdl(), &x, &y);
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(sdl(), &top, &left, nullptr, nullptr) == 0) {
        x -= left;
        y -= top;
    }
}

void SdlWindow::GetClientPos(int& x, int& y) const {
    x = y = 0;
    if (sdl()) SDL_GetWindowPosition(sdl(), &x, &y);
}

void SdlWindow::SetPos(int x, int y) {
    if (!sdl()) return;
    // SDL reports no move that it made itself.
    PointerStale();
    if (UnnamedFrame frame; FindUnnamedFrame(sdl(), frame)) {
        // Asking to stay would move the frame under a manager that takes a move's place for
        // another corner of the frame than a new window's (its origin, the border outside):
        // it is asked again by what it missed.
        if (frame.x == x && frame.y == y) return;
        SDL_SetWindowPosition(sdl(), x, y);
        if (FindUnnamedFrame(sdl(), frame) && (frame.x != x || frame.y != y))
            SDL_SetWindowPosition(sdl(), 2 * x - frame.x, 2 * y - frame.y);
        DropMotionBeforeMove();
        return;
    }
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(sdl(), &top, &left, nullptr, nullptr) != 0) top = left = 0;
    SDL_SetWindowPosition(sdl(), x + left, y + top);
    DropMotionBeforeMove();
}

void SdlWindow::GetClientSize(int& width, int& height) const {
    width = height = 0;
    if (sdl()) SDL_GetWindowSize(sdl(), &width, &height);
}

void SdlWindow::SetClientSize(int width, int height) {
    if (sdl()) SDL_SetWindowSize(sdl(), width, height);
}

void SdlWindow::GetSize(int& width, int& height) const {
    if (UnnamedFrame frame; sdl() && FindUnnamedFrame(sdl(), frame)) {
        width = frame.width;
        height = frame.height;
        return;
    }
    GetClientSize(width, height);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (sdl() && SDL_GetWindowBordersSize(sdl(), &top, &left, &bottom, &right) == 0) {
        width += left + right;
        height += top + bottom;
    }
}

void SdlWindow::Show(bool visible) {
    if (!sdl()) return;
    // Both wait for the window system to map or unmap the window.
    CallWaitingOnMap(sdl(), [this, visible] {
        if (visible) SDL_ShowWindow(sdl());
        else SDL_HideWindow(sdl());
    });
}

bool SdlWindow::IsVisible() const { return sdl() && (SDL_GetWindowFlags(sdl()) & SDL_WINDOW_SHOWN); }
bool SdlWindow::IsForeground() const { return sdl() && (SDL_GetWindowFlags(sdl()) & SDL_WINDOW_INPUT_FOCUS); }
bool SdlWindow::IsMinimized() const { return sdl() && (SDL_GetWindowFlags(sdl()) & SDL_WINDOW_MINIMIZED); }
bool SdlWindow::IsMaximized() const { return sdl() && (SDL_GetWindowFlags(sdl()) & SDL_WINDOW_MAXIMIZED); }

void SdlWindow::Maximize() {
    if (sdl() && !IsMaximized()) SDL_MaximizeWindow(sdl());
}

void SdlWindow::Restore() {
    // Restoring maps a hidden or minimised window again, and waits for that.
    if (sdl()) CallWaitingOnMap(sdl(), [this] { SDL_RestoreWindow(sdl()); });
}

void SdlWindow::SetResizable(bool resizable) {
    if (sdl()) SDL_SetWindowResizable(sdl(), resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::SetTopMost(bool topMost) {
    if (sdl()) SDL_SetWindowAlwaysOnTop(sdl(), topMost ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::Raise() {
    if (sdl()) SDL_RaiseWindow(sdl());
}

void SdlWindow::SetFullScreen(bool fullScreen) {
    // Full screen keeps the desktop's mode; the presenter fits the picture into it.
    PointerStale();
    if (sdl())
        CallWaitingOnMap(sdl(), [this, fullScreen] {
            SDL_SetWindowFullscreen(sdl(), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        });
    if (sdl() && fullScreen) CoverDisplayWithoutManager(sdl());
}

bool SdlWindow::IsFullScreen() const {
    return sdl() && (SDL_GetWindowFlags(sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool SdlWindow::GetCursorPos(int& x, int& y) const {
    x = y = 0;
    if (!sdl()) return false;
    if (SDL_GetMouseFocus() == sdl()) {
        if (pointerTracked_ || !AskPointer(x, y)) SDL_GetMouseState(&x, &y);
        return true;
    }
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl(), &wx, &wy);
    x = gx - wx;
    y = gy - wy;
    return true;
}

void SdlWindow::PointerStale() {
    pointerTracked_ = false;
    pointerAsked_ = false;
}

void SdlWindow::DropMotionBeforeMove() {
    // The move's request went out with the window system's answers to it (SDL waits for
    // them): what came before it is in the queue once pumped.
    if (!CallWaitingOnServer([] { SDL_PumpEvents(); })) return;
    SDL_FlushEvent(SDL_MOUSEMOTION);
    PointerStale();
}

bool SdlWindow::AskPointer(int& x, int& y) const {
    if (!pointerAsked_) {
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (!SDL_GetWindowWMInfo(sdl(), &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
        Display* display = wm.info.x11.display;
        const ::Window xwindow = wm.info.x11.window;
        bool same = false;
        CallWaitingOnServer([&] {
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0;
            unsigned int buttons = 0;
            same =
                XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &askedX_, &askedY_, &buttons);
        });
        // On another screen the server gives no place within the window.
        if (!same) return false;
        pointerAsked_ = true;
    }
    x = askedX_;
    y = askedY_;
    return true;
}

void SdlWindow::SetCursorPos(int x, int y) {
    PointerStale();
    if (sdl()) SDL_WarpMouseInWindow(sdl(), x, y);
}

void SdlWindow::SetIcon(const uint32_t* argb, int width, int height) {
    if (!sdl() || !argb || width <= 0 || height <= 0) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(sdl(), icon);
    SDL_FreeSurface(icon);
}

void SdlWindow::OnDispatched(const Message& message, bool reachedDefault) {
    if (!sdl()) return;
    // The window was maximised before anyone was asked: a hook that took the request
    // (the application turns it into full screen) wants the window back as it was.
    const SysCommandKind command = message.As<SysCommandArgs>().command;
    if (message.kind == Msg::SysCommand && command == kScMaximize && !reachedDefault && IsMaximized())
        SDL_RestoreWindow(sdl());
    // A lone Alt released and left to the default procedure opens the menu, as F10 does.
    if (message.kind == Msg::SysKeyUp && message.As<KeyArgs>().vk == vk::kMenu && reachedDefault &&
        message.As<KeyArgs>().loneAlt)
        Post(Message{Msg::SysCommand, SysCommandArgs{kScKeyMenu}});
    // A letter or digit with Alt, left to the default procedure, opens the bar's menu it marks;
    // with Ctrl as well it is a character of the keyboard's third level, no menu's.
    const KeyArgs& key = message.As<KeyArgs>();
    const bool accessKey = ((key.vk >= 'A' && key.vk <= 'Z') || (key.vk >= '0' && key.vk <= '9')) &&
                           !platform().Keys().IsDown(vk::kControl);
    if (message.kind == Msg::SysKeyDown && accessKey && !key.repeat && reachedDefault)
        Post(Message{Msg::SysCommand, SysCommandArgs{kScKeyMenu, key.vk}});
    if (message.kind == Msg::SysCommand && command == kScKeyMenu && reachedDefault)
        overlay_.EnterMenuBar(message.As<SysCommandArgs>().key);
}

void SdlWindow::OnCaptureChanged(bool captured) {
    if (sdl()) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::OnCursorChanged() { static_cast<SdlPlatform&>(platform()).ApplyCursor(); }

// ---- platform ----

SdlPlatform::SdlPlatform() = default;

SdlPlatform::~SdlPlatform() {
    soundAside_.reset();
    AwaitSdlAudioEnd();
    if (started_ && !IsServerConnectionLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlPlatform::Init() {
    if (started_) return true;
    // The last window's close button must reach the engine, which may keep it open.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that brings the window to the front also acts on what it hits.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The desktop groups the program's windows by their class, which the X11 driver reads
    // from this variable when it starts; one the user set stays.
    if (!ApplicationId().empty()) SetOwnEnvironment("SDL_VIDEO_X11_WMCLASS", ApplicationId());
    TakeServerHold();
    // From the first call on: the video's start asks the window system too.
    XSetIOErrorHandler(OnConnectionLost);
    int failed = -1;
    if (!CallWaitingOnServer([&failed] { failed = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); })) return false;
    if (failed != 0) {
        std::fprintf(stderr, "SDL: %s\nno display: set DISPLAY, or run under xvfb-run\n", SDL_GetError());
        return false;
    }
    // Over SDL's own, which it set while starting.
    if (!g_previousErrorHandler) g_previousErrorHandler = XSetErrorHandler(OnRequestError);
    // Drivers without a screen would run the game invisibly: only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        std::fprintf(stderr, "no display: set DISPLAY, or run under xvfb-run\n");
        return false;
    }
    // A closed terminal or session, or the session's request to end, ends the game as a close
    // would, settings written, with nobody left to answer a box (over SDL's own for SIGTERM,
    // which only asked to quit).
    struct sigaction ending {};
    ending.sa_handler = [](int) {
        g_hangUp = true;
        NoteSessionEnding();
    };
    sigemptyset(&ending.sa_mask);
    sigaction(SIGHUP, &ending, nullptr);
    sigaction(SIGTERM, &ending, nullptr);
    // A write to a server gone would end the game at once, unsaved: it fails instead, and the
    // loss is handled as when a read finds it. One the user set to be handled stays.
    struct sigaction brokenPipe {};
    if (sigaction(SIGPIPE, nullptr, &brokenPipe) == 0 && brokenPipe.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    // Keys are read as keys; text input comes with its own dialogs.
    SDL_StopTextInput();
    started_ = true;
    return true;
}

std::unique_ptr<Window> SdlPlatform::CreateWindow(const WindowDesc& desc) {
    if (!started_) return nullptr;
    // Made hidden and shown once black, so no white area shows before the first frame.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    const std::string title = Cp932ToUtf8(desc.titleSjis);
    SDL_Window* w = nullptr;
    const bool alive = CallWaitingOnServer([&] {
        w = SDL_CreateWindow(title.c_str(), desc.x, desc.y, desc.width, desc.height, flags);
        if (w) PrepareX11Window(w);
    });
    // A window system lost meanwhile still leaves the program a window, closed to it, that
    // takes the quit.
    if (!alive) return Adopt(nullptr);
    if (!w) {
        SayOnStderr(std::string("SDL: ") + SDL_GetError() + "\n");
        return nullptr;
    }
    if (desc.visible) {
        CallWaitingOnMap(w, [w] { SDL_ShowWindow(w); });
        // The caller keeps the whole window, frame included, on the screen.
        AwaitWindowFrame(w, std::chrono::milliseconds(200));
    }
    return Adopt(w);
}

std::unique_ptr<Window> SdlPlatform::Adopt(SDL_Window* w) {
    auto window = std::make_unique<SdlWindow>(*this, w);
    windows_.push_back(window.get());
    return window;
}

void SdlPlatform::PrepareX11Window(SDL_Window* w) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(w, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    Display* display = wm.info.x11.display;
    XSetWindowBackground(display, wm.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, wm.info.x11.window);
    // A loss seen outside a waiting call returns to that call, which returns to the program:
    // Xlib must not end the process on its way out.
    XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
    WatchServerConnection(ConnectionNumber(display));
    XFlush(display);
    display_ = display;
}

std::unique_ptr<Presenter> SdlPlatform::CreatePresenter(Window& window) {
    auto* w = dynamic_cast<SdlWindow*>(&window);
    if (!w || !w->sdl()) return nullptr;
    return std::make_unique<SdlRendererPresenter>(*this, *w);
}

std::unique_ptr<Presenter> SdlPlatform::CreateSoftwarePresenter(Window& window) {
    auto* w = dynamic_cast<SdlWindow*>(&window);
    if (!w || !w->sdl()) return nullptr;
    return std::make_unique<SdlSurfacePresenter>(*this, *w);
}

std::vector<DisplayMode> SdlPlatform::DisplayModes() const {
    std::vector<DisplayMode> modes;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0)
        modes.push_back(DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i)
        if (SDL_GetDisplayMode(0, i, &m) == 0)
            modes.push_back(DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    return modes;
}

Rect SdlPlatform::ScreenBounds() const {
    Rect all{};
    bool any = false;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        Rect b{r.x, r.y, r.x + r.w, r.y + r.h};
        if (!any) all = b;
        else all = Rect{std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
                        std::max(all.bottom, b.bottom)};
        any = true;
    }
    return any ? all : Platform::ScreenBounds();
}

void SdlPlatform::AddPresenter(SdlPresenterBase* presenter) { presenters_.push_back(presenter); }

void SdlPlatform::RemovePresenter(SdlPresenterBase* presenter) { std::erase(presenters_, presenter); }

SdlPresenterBase* SdlPlatform::OverlayPresenter(const SdlWindow& window) const {
    for (SdlPresenterBase* p : presenters_)
        if (p->window() == &window && p->DrawsOverlay()) return p;
    return nullptr;
}

void SdlPlatform::ApplyCursor() {
    if (IsServerConnectionLost()) return;
    SDL_Window* focus = SDL_GetMouseFocus();
    bool shown = CursorCount() >= 0;
    for (SdlWindow* w : windows_)
        if (w->sdl() == focus) shown = CursorShownOver(*w);
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::OnWindowGone(Window& window) {
    for (SdlPresenterBase* p : presenters_)
        if (p->window() == &window) p->OnWindowGone();
    // Also called from the base destructor, when the object is no SdlWindow any more:
    // compared as windows, never cast down.
    std::erase_if(windows_, [&window](SdlWindow* w) { return static_cast<Window*>(w) == &window; });
}

SdlWindow* SdlPlatform::FindWindow(uint32_t id) const {
    for (SdlWindow* w : windows_)
        if (w->id() == id) return w;
    return nullptr;
}

void SdlPlatform::TranslateKey(SdlWindow& window, const SDL_Event& e, bool post) {
    const bool down = e.type == SDL_KEYDOWN;
    const int sided = VirtualKey(e.key.keysym.scancode);
    if (sided == 0) return;
    const int code = GenericKey(sided);
    if (down && code != vk::kMenu) window.loneAlt = false;
    // A key the menu bar or a dialog took is not the game's, neither pressed nor held;
    // its release is, so that nothing stays down.
    if (!post && down) return;
    if (code != sided) {
        Keys().SetDown(sided, down);
        // The generic key is held while either side is.
        const int other = sided == vk::kLShift ? vk::kRShift : sided == vk::kRShift ? vk::kLShift
                        : sided == vk::kLControl ? vk::kRControl : sided == vk::kRControl ? vk::kLControl
                        : sided == vk::kLMenu ? vk::kRMenu : vk::kLMenu;
        Keys().SetDown(code, down || Keys().IsDown(other));
    } else {
        Keys().SetDown(code, down);
    }
    // Keys while Alt is held, Alt itself and F10 are system keys.
    const bool alt = Keys().IsDown(vk::kMenu);
    const bool system = alt || code == vk::kMenu || code == vk::kF10;
    KeyArgs key{code, down && e.key.repeat != 0, false};
    if (code == vk::kMenu) {
        if (down && !e.key.repeat) window.loneAlt = !window.altHeldOnArrival;
        if (!down) window.altHeldOnArrival = false;
        // SDL lets go of the keys still held as the keyboard leaves the window: Alt let go
        // elsewhere opens no menu of a window no longer in front.
        if (!down) key.loneAlt = window.loneAlt && SDL_GetKeyboardFocus() == window.sdl();
        if (!down) window.loneAlt = false;
    }
    if (!post) return;
    Msg kind = system ? (down ? Msg::SysKeyDown : Msg::SysKeyUp) : (down ? Msg::KeyDown : Msg::KeyUp);
    window.Post(Message{kind, key});
}

void SdlPlatform::Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        if (!windows_.empty()) windows_.front()->Post(Message{Msg::Quit});
        return;
    case SDL_DISPLAYEVENT:
        for (SdlPresenterBase* p : presenters_) p->ForgetRefresh();
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        for (SdlPresenterBase* p : presenters_) p->OnReset(e.type == SDL_RENDER_DEVICE_RESET);
        return;
    default:
        break;
    }

    SdlWindow* w = nullptr;
    switch (e.type) {
    case SDL_WINDOWEVENT: w = FindWindow(e.window.windowID); break;
    case SDL_KEYDOWN: case SDL_KEYUP: w = FindWindow(e.key.windowID); break;
    case SDL_MOUSEMOTION: w = FindWindow(e.motion.windowID); break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: w = FindWindow(e.button.windowID); break;
    case SDL_MOUSEWHEEL: w = FindWindow(e.wheel.windowID); break;
    // Typed text (an input method's committed text too) is for the dialogs' edit boxes.
    case SDL_TEXTINPUT: w = FindWindow(e.text.windowID); break;
    case SDL_TEXTEDITING: w = FindWindow(e.edit.windowID); break;
    default: return;
    }
    if (!w) return;
    // A held key repeats for whoever had its press: a box's press held on after the box went
    // is no press of the game's (which would answer what the box's answer led to), and the
    // repeats of the game's press that opened a box are none of the box's (whose toolkit
    // would take the first it sees for a press of its default button).
    const bool repeat = e.type == SDL_KEYDOWN && e.key.repeat;
    static_assert(SDL_NUM_SCANCODES <= std::tuple_size_v<decltype(keyOwners_)>);
    KeyOwner* owner = (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) ? &keyOwners_[e.key.keysym.scancode] : nullptr;
    const bool gamesRepeat = repeat && *owner == KeyOwner::Game;
    if (gamesRepeat && w->overlay().TakesKeys()) return;
    // What the menu bar or a box takes never reaches the game.
    const bool taken = !gamesRepeat && w->overlay().TakeEvent(e);
    if (repeat && *owner == KeyOwner::Overlay && !taken) return;
    if (owner && !repeat) *owner = e.type == SDL_KEYUP ? KeyOwner::Nobody : taken ? KeyOwner::Overlay : KeyOwner::Game;
    // Alt+F4 asks to close whatever has the keyboard, as a window manager's binding of it does
    // (its close request comes the same over a dialog or the bar).
    if (taken && e.type == SDL_KEYDOWN && !repeat && e.key.keysym.scancode == SDL_SCANCODE_F4 &&
        (e.key.keysym.mod & KMOD_ALT))
        w->Post(Message{Msg::SysCommand, SysCommandArgs{kScClose}});
    if (e.type == SDL_MOUSEMOTION) {
        w->pointerTracked_ = true;
        w->pointerAsked_ = false;
    } else if (e.type == SDL_WINDOWEVENT &&
               (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_MOVED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        // A manager that moves the window as it sizes it (one fitting it into a small screen)
        // moves its own frame: SDL hears of the size alone.
        w->PointerStale();
    }

    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
         e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        for (SdlPresenterBase* p : presenters_)
            if (p->window() == w) p->ForgetRefresh();

    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: w->Post(Message{Msg::Close}); break;
        case SDL_WINDOWEVENT_MOVED:
            // Alt held as the window moves is a manager's Alt and drag, whose click the game
            // never sees: no lone Alt.
            w->loneAlt = false;
            w->Post(Message{Msg::Move, MoveArgs{{e.window.data1, e.window.data2}}});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            w->Post(Message{Msg::Size, SizeArgs{w->IsMaximized() ? kSizeMaximized : kSizeRestored, e.window.data1,
                                                e.window.data2}});
            break;
        case SDL_WINDOWEVENT_MINIMIZED: w->Post(Message{Msg::Size, SizeArgs{kSizeMinimized}}); break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Asked after the fact: a hook that takes the request gets the window restored.
            if (!w->IsFullScreen()) w->Post(Message{Msg::SysCommand, SysCommandArgs{kScMaximize}});
            break;
        case SDL_WINDOWEVENT_RESTORED: {
            int cw = 0, ch = 0;
            w->GetClientSize(cw, ch);
            w->Post(Message{Msg::Size, SizeArgs{kSizeRestored, cw, ch}});
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            // SDL presses the modifiers held elsewhere right as the keyboard comes: Alt held
            // so was pressed elsewhere, and its release here opens no menu.
            const Uint8* held = SDL_GetKeyboardState(nullptr);
            w->altHeldOnArrival = held[SDL_SCANCODE_LALT] || held[SDL_SCANCODE_RALT];
            if (!std::exchange(w->focusReturning, false)) w->Post(Message{Msg::Activate, ActivateArgs{true}});
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released elsewhere never come back to us.
            Keys().ReleaseAll();
            keyOwners_.fill(KeyOwner::Nobody);
            w->loneAlt = false;
            if (w->HasCapture()) w->ReleaseCapture();
            // A manager framing the window anew (some do as it goes full screen) takes the
            // keyboard and gives it back at once; the game would leave full screen for it.
            w->focusReturning = FocusComesBack(w->id());
            if (!w->focusReturning) w->Post(Message{Msg::Activate, ActivateArgs{false}});
            break;
        case SDL_WINDOWEVENT_ENTER:
            ApplyCursor();
            w->Post(Message{Msg::SetCursor, SetCursorArgs{kHitClient}});
            break;
        case SDL_WINDOWEVENT_EXPOSED: w->Post(Message{Msg::Paint}); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(*w, e, !taken); break;
    case SDL_MOUSEMOTION:
        if (taken) break;
        w->Post(Message{Msg::MouseMove, MouseMoveArgs{{e.motion.x, e.motion.y}}}); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int b = ButtonIndex(e.button.button);
        if (b < 0) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        Keys().SetDown(kButtonKeys[b], down);
        w->loneAlt = false;
        if (taken) break;
        // Each click of a double click is a press: the game acts on presses alone.
        const Msg kind = down ? Msg::ButtonDown : Msg::ButtonUp;
        // SDL gives a press the place of the last motion.
        Point at{e.button.x, e.button.y};
        if (!w->pointerTracked_) w->GetCursorPos(at.x, at.y);
        PostButton(*w, b, Message{kind, ButtonArgs{b, at}});
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (taken) break;
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0) w->Post(Message{Msg::Wheel, WheelArgs{notches * 120}});
        break;
    }
    default: break;
    }
}

void SdlPlatform::PostButton(SdlWindow& window, int button, const Message& message) {
    const unsigned bit = 1u << button;
    if (!heldButtons_.empty() || (buttonsChanged_ & bit)) {
        heldButtons_.push_back(HeldButton{window.id(), button, message});
        return;
    }
    buttonsChanged_ |= bit;
    window.Post(message);
}

void SdlPlatform::PostHeldButtons() {
    buttonsChanged_ = 0;
    while (!heldButtons_.empty() && !(buttonsChanged_ & (1u << heldButtons_.front().button))) {
        const HeldButton& held = heldButtons_.front();
        buttonsChanged_ |= 1u << held.button;
        if (SdlWindow* w = FindWindow(held.window)) w->Post(held.message);
        heldButtons_.pop_front();
    }
}

void SdlPlatform::WaitUntil(uint32_t deadlineMs, uint32_t restUntilMs) {
    SDL_Event e;
    // Each wait is one frame of the game's.
    PostHeldButtons();
    if (!TimeReached(restUntilMs, deadlineMs)) restUntilMs = deadlineMs;
    bool heard = false;
    for (;;) {
        // One look at the display connection per pass: the wait itself reads what arrived,
        // and the rest is taken from SDL's queue without asking the connection again.
        const uint32_t now = CurrentClock().NowMs();
        const uint32_t end = heard ? deadlineMs : restUntilMs;
        uint32_t wake = end, due = 0;
        // A window timer due before the end ends the wait early.
        if (NextTimerDue(due) && static_cast<int32_t>(due - now) < static_cast<int32_t>(end - now))
            wake = due;
        const int timeout = TimeReached(now, wake) ? 0 : static_cast<int>(wake - now);
        int got = 0;
        // Once the connection is gone SDL would find the closed socket readable at once and
        // spin until the deadline: without the window system the wait is a plain one.
        if (IsServerConnectionLost()) SDL_Delay(static_cast<uint32_t>(timeout));
        else if (!display_) got = SDL_WaitEventTimeout(&e, timeout);
        else if (ServerCallsForPump(timeout)) {
            // Not only a read: SDL asks the server about some events it takes (the keyboard's
            // coming, which keys and modifiers are held) and would go on with answers that never came.
            CallWaitingOnServer([] { SDL_PumpEvents(); });
            lastPump_ = CurrentClock().NowMs();
        }
        if (got) Translate(e);
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(e);
        // A loss is seen once, whichever call saw it.
        const bool lost = IsServerConnectionLost() && !lossSeen_;
        lossSeen_ = lossSeen_ || lost;
        if ((g_hangUp.exchange(false) || lost) && !windows_.empty()) windows_.front()->Post(Message{Msg::Quit});
        PostDueTimers(CurrentClock().NowMs());
        AskForSwallowedMaps();
        // Every frame hands the queue over at least once, also when the deadline has passed.
        heard = DispatchQueued() > 0 || heard;
        if (TimeReached(CurrentClock().NowMs(), heard ? deadlineMs : restUntilMs)) return;
    }
}

bool SdlPlatform::ServerCallsForPump(int timeoutMs) {
    auto* display = static_cast<Display*>(display_);
    // Text typed through an input method comes on that method's own connection, which SDL
    // reads as it reads the window system's.
    if (SDL_IsTextInputActive()) {
        CallWaitingOnServer([timeoutMs] { SDL_WaitEventTimeout(nullptr, timeoutMs); });
        return false;
    }
    // What an earlier call read (the reply a present waited for may bring events along) is
    // in Xlib's queue, where the socket does not show it. Requests still buffered go out.
    bool heard = XEventsQueued(display, QueuedAfterFlush) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const uint32_t now = CurrentClock().NowMs(), pumpDue = lastPump_ + 1000;
    if (!heard && timeoutMs > 0) {
        // SDL reads at least once a second for what it does on its own time (the screen
        // saver held off, a quit asked for by a signal the poll did not see).
        const int rest = TimeReached(now, pumpDue) ? 0 : static_cast<int>(pumpDue - now);
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        // Readable, closed, or ended by a signal: SDL looks.
        heard = poll(&socket, 1, std::min(timeoutMs, rest)) != 0;
    }
    return heard || TimeReached(CurrentClock().NowMs(), pumpDue);
}

// ---- message boxes ----

MessageBoxResult SdlMessageSink::Show(const MessageBoxRequest& request) {
    MessageBoxResult answer = MessageBoxResult::Ok;
    // Once the session asked the program to end, the box goes to stderr, also from a box
    // standing then: nothing of the window's is needed for that, the platform perhaps gone.
    if (SessionEnding()) return SayAndDismiss(request);
    // The box's window starts SDL's video again, which must not meet the sound's start.
    platform_.AwaitPcmOutputAside();
    // Without the window system the box goes to stderr: a window of its own would wait on it.
    if (IsServerConnectionLost() || !ShowBoxWindow(request, answer)) return StderrMessageSink().Show(request);
    return SessionEnding() ? SayAndDismiss(request) : answer;
}

}  // namespace plat
