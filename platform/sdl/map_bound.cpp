#include "platform/sdl/map_bound.h"

#include <unistd.h>

#include <cstring>

#include "platform/sdl/xcb_reply.h"

namespace plat {

namespace {

// Sends MapNotify to every unmapped top-level window of this process (by its _NET_WM_PID,
// which SDL sets), as the server would once it maps one. Xlib's wait looks only at the
// event's type and window, so the one waiting returns.
void TellUnmappedWindows(xcb_connection_t* c) {
    const xcb_atom_t pidAtom = InternAtom(c, "_NET_WM_PID", true);
    if (pidAtom == XCB_ATOM_NONE) return;
    const uint32_t pid = static_cast<uint32_t>(getpid());
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
        auto tree = TakeReply(xcb_query_tree_reply(c, xcb_query_tree(c, s.data->root), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            auto owner = TakeReply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
                *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != pid)
                continue;
            auto attributes = TakeReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED) continue;
            xcb_map_notify_event_t mapped{};
            mapped.response_type = XCB_MAP_NOTIFY;
            mapped.event = w;
            mapped.window = w;
            // The event is 32 bytes on the wire, as xcb_send_event expects.
            char event[32] = {};
            std::memcpy(event, &mapped, sizeof mapped);
            xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, event);
        }
    }
    xcb_flush(c);
}

}  // namespace

MapBound::MapBound(const std::string& display, std::chrono::milliseconds bound)
    : watch_([this, display, bound] { Watch(display, bound); }) {}

MapBound::~MapBound() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    watch_.join();
}

bool MapBound::Passed() const {
    std::lock_guard lock(mutex_);
    return passed_;
}

void MapBound::Watch(std::string display, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, bound, [this] { return done_; })) return;
    passed_ = true;
    lock.unlock();
    // A connection of its own: the waiting call holds the program's, and what goes wrong
    // here (a server gone meanwhile) never reaches Xlib's handlers.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // Told again now and then: a window remade for GL while the watch runs is a new window.
    lock.lock();
    while (!done_) {
        if (!xcb_connection_has_error(c)) {
            lock.unlock();
            TellUnmappedWindows(c);
            lock.lock();
        }
        wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; });
    }
    lock.unlock();
    xcb_disconnect(c);
}

}  // namespace plat
