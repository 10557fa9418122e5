#include "platform/sdl/window_frame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/sdl/server_wait.h"
#include "platform/sdl/xcb_reply.h"

namespace plat {

namespace {

// Questions are sent before any answer is waited for, so that those asked together share
// one round trip. Each is a checked request: an error (a window gone meanwhile) comes back
// with its answer, never to Xlib's handlers, also on SDL's own connection.
xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    return xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t AtomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t asked) {
    auto reply = TakeReply(xcb_intern_atom_reply(c, asked, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_get_property_cookie_t AskNamedWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    return xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
}

// The window the property names, or none (also when the window asked is gone).
xcb_window_t NamedWindow(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
    xcb_generic_error_t* error = nullptr;
    auto reply = TakeReply(xcb_get_property_reply(c, asked, &error));
    std::free(error);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A manager's check window names itself; one the root names after its manager ended is gone.
bool NamesItself(xcb_connection_t* c, xcb_window_t named, xcb_atom_t check) {
    return named != XCB_WINDOW_NONE && NamedWindow(c, AskNamedWindow(c, named, check)) == named;
}

xcb_get_property_cookie_t AskFrameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
    return xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
}

bool FrameExtentsSet(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
    auto reply = TakeReply(xcb_get_property_reply(c, asked, nullptr));
    return reply && xcb_get_property_value_length(reply.get()) == 16;
}

xcb_window_t RootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The events read so far, moved into Xlib's queue; its length. Nothing takes them out
// until SDL's next pump.
int QueuedEvents(Display* display) {
    int queued = 0;
    CallWaitingOnServer([display, &queued] { queued = XEventsQueued(display, QueuedAfterReading); });
    return queued;
}

// Returns once the server has said something since the last question (queued: the events read
// before it, counted anew here), at once where that came along with its answer; false once end
// has passed.
bool AwaitNews(Display* display, xcb_connection_t* c, int& queued, std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c) || IsServerConnectionLost()) return false;
    const int before = queued;
    queued = QueuedEvents(display);
    if (queued == before) {
        pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&socket, 1, static_cast<int>(left.count()) + 1);
        queued = QueuedEvents(display);
    }
    return true;
}

struct ServerPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the server has the window on the screen; false where it cannot say (the window gone
// meanwhile).
bool AskServerPlace(xcb_connection_t* c, xcb_window_t w, ServerPlace& place) {
    const xcb_get_geometry_cookie_t sizeAsked = xcb_get_geometry(c, w);
    xcb_generic_error_t* error = nullptr;
    auto at = TakeReply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, RootOf(c), 0, 0), &error));
    std::free(error);
    error = nullptr;
    auto size = TakeReply(xcb_get_geometry_reply(c, sizeAsked, &error));
    std::free(error);
    if (!at || !size) return false;
    place = ServerPlace{at->dst_x, at->dst_y, size->width, size->height};
    return true;
}

// Whether the server has the window elsewhere on the screen than SDL says; not when it cannot
// say.
bool SdlPlaceBehind(xcb_connection_t* c, SDL_Window* window, xcb_window_t w) {
    ServerPlace at;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    return AskServerPlace(c, w, at) && (at.x != x || at.y != y);
}

}  // namespace

bool WindowManagerRuns(xcb_connection_t* c) {
    const xcb_atom_t check = AtomOf(c, AskAtom(c, "_NET_SUPPORTING_WM_CHECK", true));
    if (check == XCB_ATOM_NONE) return false;
    return NamesItself(c, NamedWindow(c, AskNamedWindow(c, RootOf(c), check)), check);
}

bool WindowManagerMakesFullScreen(xcb_connection_t* c) {
    const xcb_intern_atom_cookie_t supportedAsked = AskAtom(c, "_NET_SUPPORTED", true);
    const xcb_atom_t fullScreen = AtomOf(c, AskAtom(c, "_NET_WM_STATE_FULLSCREEN", true));
    const xcb_atom_t supported = AtomOf(c, supportedAsked);
    if (supported == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE || !WindowManagerRuns(c)) return false;
    auto reply = TakeReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, RootOf(c), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, fullScreen) != atoms + count;
}

void CoverDisplayWithoutManager(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    SDL_Rect bounds;
    if (IsServerConnectionLost() || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11 ||
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0)
        return;
    Display* display = wm.info.x11.display;
    xcb_connection_t* c = XGetXCBConnection(display);
    if (!c || xcb_connection_has_error(c) || WindowManagerMakesFullScreen(c)) return;
    const ::Window xwindow = wm.info.x11.window;
    int queued = QueuedEvents(display);
    CallWaitingOnServer([&] {
        XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                          static_cast<unsigned>(bounds.h));
        XRaiseWindow(display, xwindow);
        XSync(display, False);
    });
    // A manager that frames the window keeps its frame around it, the window the frame's top
    // and left off the screen's corner: once placed, it is asked again by what it missed, the
    // frame's edges off the screen.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    ServerPlace at;
    for (;;) {
        if (!AskServerPlace(c, static_cast<xcb_window_t>(xwindow), at)) return;
        if (at.width == bounds.w && at.height == bounds.h) break;
        if (!AwaitNews(display, c, queued, end)) return;
    }
    if (at.x == bounds.x && at.y == bounds.y) return;
    CallWaitingOnServer([&] {
        XMoveWindow(display, xwindow, 2 * bounds.x - at.x, 2 * bounds.y - at.y);
        XSync(display, False);
    });
}

void AwaitWindowFrame(SDL_Window* window, std::chrono::milliseconds bound) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (IsServerConnectionLost() || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    Display* display = wm.info.x11.display;
    const xcb_window_t w = static_cast<xcb_window_t>(wm.info.x11.window);
    // SDL's own connection: no second connection's handshake, and the manager's change comes
    // in the same stream as the answers.
    xcb_connection_t* c = XGetXCBConnection(display);
    if (!c || xcb_connection_has_error(c)) return;
    const auto end = std::chrono::steady_clock::now() + bound;
    const xcb_intern_atom_cookie_t checkAsked = AskAtom(c, "_NET_SUPPORTING_WM_CHECK", true);
    const xcb_atom_t extents = AtomOf(c, AskAtom(c, "_NET_FRAME_EXTENTS", false));
    const xcb_atom_t check = AtomOf(c, checkAsked);
    if (extents == XCB_ATOM_NONE) return;
    // Each event that comes after a question may be the manager's change: asked again then,
    // never sooner. Counted in Xlib's queue, where what came along with an answer lies
    // already, out of the socket's sight.
    int queued = QueuedEvents(display);
    const xcb_get_property_cookie_t framedAsked = AskFrameExtents(c, w, extents);
    std::optional<xcb_get_property_cookie_t> rootAsked;
    if (check != XCB_ATOM_NONE) rootAsked = AskNamedWindow(c, RootOf(c), check);
    bool framed = FrameExtentsSet(c, framedAsked);
    const xcb_window_t named = rootAsked ? NamedWindow(c, *rootAsked) : xcb_window_t{XCB_WINDOW_NONE};
    // Framed already (a manager says so before it maps the window, as a rule), or no manager
    // to wait for.
    if (!framed && !NamesItself(c, named, check)) return;
    const auto takeEvents = [display] {
        CallWaitingOnServer([display] {
            XEventsQueued(display, QueuedAfterReading);
            SDL_PumpEvents();
        });
    };
    for (;;) {
        if (framed) {
            // The change's event came before the answer that saw it: SDL reads the frame from
            // it. A manager may place the window only after it named the frame, and until SDL
            // hears of that, its place is the one the window asked for.
            takeEvents();
            queued = QueuedEvents(display);
            if (!SdlPlaceBehind(c, window, w)) return;
        }
        if (!AwaitNews(display, c, queued, end)) break;
        if (!framed) framed = FrameExtentsSet(c, AskFrameExtents(c, w, extents));
    }
    takeEvents();
}

bool FindUnnamedFrame(SDL_Window* window, UnnamedFrame& found) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (IsServerConnectionLost() || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    xcb_connection_t* c = XGetXCBConnection(wm.info.x11.display);
    if (!c || xcb_connection_has_error(c)) return false;
    const xcb_window_t client = static_cast<xcb_window_t>(wm.info.x11.window);
    const xcb_intern_atom_cookie_t extentsAsked = AskAtom(c, "_NET_FRAME_EXTENTS", true);
    xcb_query_tree_cookie_t treeAsked = xcb_query_tree(c, client);
    if (const xcb_atom_t extents = AtomOf(c, extentsAsked);
        extents != XCB_ATOM_NONE && FrameExtentsSet(c, AskFrameExtents(c, client, extents))) {
        std::free(xcb_query_tree_reply(c, treeAsked, nullptr));
        return false;
    }
    xcb_window_t frame = client;
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        auto tree = TakeReply(xcb_query_tree_reply(c, treeAsked, &error));
        std::free(error);
        if (!tree) return false;
        if (tree->parent == tree->root) break;
        frame = tree->parent;
        treeAsked = xcb_query_tree(c, frame);
    }
    if (frame == client) return false;
    xcb_generic_error_t* error = nullptr;
    auto outer = TakeReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), &error));
    std::free(error);
    if (!outer) return false;
    // A child of the root: its place is the outer corner's on the screen.
    found = UnnamedFrame{outer->x, outer->y, outer->width + 2 * outer->border_width,
                         outer->height + 2 * outer->border_width};
    return true;
}

}  // namespace plat
