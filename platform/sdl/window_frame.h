// The frame a window manager puts around a top-level window. Its size is known once the
// manager has framed the window and said so (_NET_FRAME_EXTENTS); until then SDL answers no
// borders at all, and a caller keeping the whole window on the screen would place it wrong.
// Without a manager there is no frame to wait for.
#pragma once
#include <chrono>

struct SDL_Window;
struct xcb_connection_t;

namespace plat {

// Whether a window manager runs on the connection's display: the root window names a window
// of the manager's (_NET_SUPPORTING_WM_CHECK) that exists and names itself. A manager gone
// leaves the root naming a window that is no more.
bool WindowManagerRuns(xcb_connection_t* connection);

// Whether a window manager runs that makes a window full screen when asked to: it names
// _NET_WM_STATE_FULLSCREEN among what it supports.
bool WindowManagerMakesFullScreen(xcb_connection_t* connection);

// SDL asks the window manager for full screen and takes the window for the display's size
// at once. Without a manager that grants it the window stays as it was, and a picture made
// for the display's size shows cut: the window is laid over the display here instead.
void CoverDisplayWithoutManager(SDL_Window* window);

// Returns once the manager has framed the shown window, and SDL knows the frame and where the
// manager put the window; at once without a manager or on another window system; after bound
// at the latest.
void AwaitWindowFrame(SDL_Window* window, std::chrono::milliseconds bound);

// A manager may frame the window without naming the frame (no _NET_FRAME_EXTENTS); the window
// tree shows it, the outermost window around ours below the root. Such a manager places a new
// window's frame by its outer corner, where the window asked to be.
struct UnnamedFrame {
    int x = 0, y = 0;           // the outer corner on the screen
    int width = 0, height = 0;  // the border included
};

// The frame as the server has it now (SDL hears of a manager's placing later). False where
// the manager named the frame, where the window's parent is the root, or where the tree could
// not be read (a frame gone meanwhile).
bool FindUnnamedFrame(SDL_Window* window, UnnamedFrame& frame);

}  // namespace plat
