#include "platform/sdl/window_frame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/sdl/server_wait.h"
#include "platform/sdl/xcb_reply.h"

namespace plat {

namespace {

// The window the property on window names, or none (also when window is gone).
xcb_window_t NamedWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    auto reply =
        TakeReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), &error));
    std::free(error);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool FrameExtentsSet(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
    auto reply =
        TakeReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) == 16;
}

}  // namespace

bool WindowManagerRuns(xcb_connection_t* c) {
    const xcb_atom_t check = InternAtom(c, "_NET_SUPPORTING_WM_CHECK", true);
    if (check == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t manager = NamedWindow(c, root, check);
    return manager != XCB_WINDOW_NONE && NamedWindow(c, manager, check) == manager;
}

void AwaitWindowFrame(SDL_Window* window, std::chrono::milliseconds bound) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (IsServerConnectionLost() || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    Display* display = wm.info.x11.display;
    // A connection of its own: a manager gone meanwhile answers here with an error that
    // never reaches Xlib's handlers.
    xcb_connection_t* c = xcb_connect(DisplayString(display), nullptr);
    if (!xcb_connection_has_error(c) && WindowManagerRuns(c)) {
        const xcb_atom_t extents = InternAtom(c, "_NET_FRAME_EXTENTS", false);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (extents != XCB_ATOM_NONE && !FrameExtentsSet(c, wm.info.x11.window, extents) &&
               std::chrono::steady_clock::now() < end && !xcb_connection_has_error(c))
            SDL_Delay(5);
        // The manager's change reaches SDL on the window's own connection.
        CallWaitingOnServer([display] {
            XSync(display, False);
            SDL_PumpEvents();
        });
    }
    xcb_disconnect(c);
}

}  // namespace plat
