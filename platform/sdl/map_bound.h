// A bound on the wait for a window manager to map one of our windows. Xlib's map waits
// (SDL's show, and the show inside a renderer's window remade for GL) read events until the
// window's MapNotify comes, and a window manager that is slow to start, or holds the
// request, keeps them waiting without end. Once the bound has passed, a watch on a
// connection of its own tells each of our top-level windows that is still unmapped that it
// was mapped: the waiting call returns, and the window shows whenever a manager maps it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

class MapBound {
public:
    // Watches from now on; display names the server the windows live on, window (an X
    // window id) the one waited for.
    MapBound(const std::string& display, uint32_t window, std::chrono::milliseconds bound);
    // Ends the watch; the call it bounded has returned.
    ~MapBound();
    MapBound(const MapBound&) = delete;
    MapBound& operator=(const MapBound&) = delete;

    // Whether the bound passed before the call returned.
    bool Passed() const;

    // What the watch found on the server when the bound passed: whether a window of ours
    // stood unmapped, and whether a window manager runs on the screen (its name when it
    // gives one).
    struct Sight {
        bool unmapped = false;
        bool manager = false;
        std::string managerName;
    };
    Sight Seen() const;

private:
    void Watch(std::string display, uint32_t window, std::chrono::milliseconds bound);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool passed_ = false;
    Sight seen_;
    std::thread watch_;
};

}  // namespace plat
