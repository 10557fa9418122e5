#include "platform/sdl/map_bound.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/xcb_reply.h"

namespace plat {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) { return InternAtom(c, name, true); }

bool Unmapped(xcb_connection_t* c, xcb_window_t w) {
    auto attributes = TakeReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED;
}

// Whether a window manager runs on the screen: one holds the screen's manager selection, or
// announces itself by a check window that names itself (then its name, when it gives one).
void FindManager(xcb_connection_t* c, int screen, const xcb_screen_t* s, MapBound::Sight& seen) {
    const std::string selection = "WM_S" + std::to_string(screen);
    if (const xcb_atom_t atom = Atom(c, selection.c_str()); atom != XCB_ATOM_NONE) {
        auto owner = TakeReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
        seen.manager = seen.manager || (owner && owner->owner != XCB_WINDOW_NONE);
    }
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return;
    auto named = [c, check](xcb_window_t w) -> xcb_window_t {
        auto reply =
            TakeReply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) return XCB_WINDOW_NONE;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    };
    // A manager that ended leaves its root property naming a window that is gone.
    const xcb_window_t w = named(s->root);
    if (w == XCB_WINDOW_NONE || named(w) != w) return;
    seen.manager = true;
    const xcb_atom_t name = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    auto reply = TakeReply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 64), nullptr));
    if (reply)
        seen.managerName.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

// The unmapped top-level windows of this process (by its _NET_WM_PID, which SDL sets).
std::vector<xcb_window_t> UnmappedWindows(xcb_connection_t* c) {
    std::vector<xcb_window_t> unmapped;
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE) return unmapped;
    const uint32_t pid = static_cast<uint32_t>(getpid());
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
        auto tree = TakeReply(xcb_query_tree_reply(c, xcb_query_tree(c, s.data->root), nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            auto owner = TakeReply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid && Unmapped(c, w))
                unmapped.push_back(w);
        }
    }
    return unmapped;
}

// Sends each window MapNotify, as the server would once it maps one. Xlib's wait looks
// only at the event's type and window, so the one waiting returns.
void TellMapped(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    for (const xcb_window_t w : windows) {
        xcb_map_notify_event_t mapped{};
        mapped.response_type = XCB_MAP_NOTIFY;
        mapped.event = w;
        mapped.window = w;
        // The event is 32 bytes on the wire, as xcb_send_event expects.
        char event[32] = {};
        std::memcpy(event, &mapped, sizeof mapped);
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, event);
    }
    xcb_flush(c);
}

}  // namespace

MapBound::MapBound(const std::string& display, uint32_t window, std::chrono::milliseconds bound)
    : watch_([this, display, window, bound] { Watch(display, window, bound); }) {}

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

MapBound::Sight MapBound::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void MapBound::Watch(std::string display, uint32_t window, std::chrono::milliseconds bound) {
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, bound, [this] { return done_; })) return;
    }
    // A connection of its own: the waiting call holds the program's, and what goes wrong
    // here (a server gone meanwhile) never reaches Xlib's handlers.
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    Sight seen;
    std::vector<xcb_window_t> unmapped;
    if (!xcb_connection_has_error(c)) {
        // The window waited for may lie in a manager's frame, where the look for our
        // top-level windows does not find it.
        seen.unmapped = Unmapped(c, window);
        xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && s.rem; ++i) xcb_screen_next(&s);
        if (s.rem) FindManager(c, screen, s.data, seen);
        unmapped = UnmappedWindows(c);
        seen.unmapped = seen.unmapped || !unmapped.empty();
    }
    {
        std::lock_guard lock(mutex_);
        passed_ = true;
        seen_ = seen;
    }
    // Only once the bound stands passed: the call told returns at once and asks.
    TellMapped(c, unmapped);
    std::unique_lock lock(mutex_);
    // Told again now and then: a window remade for GL while the watch runs is a new window.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; })) {
        if (xcb_connection_has_error(c)) continue;
        lock.unlock();
        TellMapped(c, UnmappedWindows(c));
        lock.lock();
    }
    lock.unlock();
    xcb_disconnect(c);
}

}  // namespace plat
