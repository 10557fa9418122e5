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

// Returns once the manager has framed the shown window, and SDL knows the frame; at once
// without a manager or on another window system; after bound at the latest.
void AwaitWindowFrame(SDL_Window* window, std::chrono::milliseconds bound);

}  // namespace plat
