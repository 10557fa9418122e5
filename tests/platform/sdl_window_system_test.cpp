// The SDL backend against a real window system: a private Xvfb that dies under the calls
// that make the window and its renderer, window managers that never grant a map, the
// pointer and the clicks as the server hands them over. Each case runs in a child of its
// own (the loss is for the whole process), bounded by an alarm: a call that waits for ever
// kills the child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/sdl/map_bound.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/server_wait.h"
#include "platform/sdl/window_frame.h"
#include "platform/ui_dialog.h"

// Last: X11's macros ("None") would reach the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Our server's screen: a size no other server on the machine is likely to have.
constexpr uint16_t kScreenWidth = 1016, kScreenHeight = 760;

class SdlWindowSystem : public testing::Test {
protected:
    void SetUp() override {
        if (!FreshServer()) GTEST_SKIP() << "no Xvfb of our own to run the window system on";
    }

    // Xvfb takes a free display and names it once it takes connections. Servers of other
    // programs may share the machine's socket names: a number a starting server took can still
    // lead to another one. Such a server of ours is kept while the next starts, so that the
    // next takes another number. A busy machine starts a server slowly: the bound is long.
    bool FreshServer() {
        StopServer();
        display_.clear();
        std::vector<pid_t> elsewhere;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (display_.empty() && elsewhere.size() < 20 && std::chrono::steady_clock::now() < end) {
            const std::string display = StartServer(end);
            if (server_ <= 0) break;
            if (!display.empty() && Ours(display, end)) {
                display_ = display;
            } else {
                elsewhere.push_back(server_);
                server_ = -1;
            }
        }
        for (const pid_t other : elsewhere) Stop(other);
        return !display_.empty();
    }

    void TearDown() override { StopServer(); }

    // The display the started server named, or empty where it named none before end.
    std::string StartServer(std::chrono::steady_clock::time_point end) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return {};
        server_ = fork();
        if (server_ == 0) {
            dup2(fds[1], 3);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            // It writes its number again at each reset, after its last client left: never.
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                   nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        while (server_ > 0 && number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{fds[0], POLLIN, 0};
            if (left.count() <= 0 || (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) break;
            char got[16];
            const ssize_t n = read(fds[0], got, sizeof got);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
            if (n > 0) number.append(got, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return {};
        return ":" + number.substr(0, number.find('\n'));
    }

    // Whether the display leads to a server with our screen. The first connection is tried
    // again until end while our server runs: it named its number as it began to listen.
    bool Ours(const std::string& display, std::chrono::steady_clock::time_point end) const {
        for (;;) {
            xcb_connection_t* c = Connect(display);
            const bool connected = !xcb_connection_has_error(c);
            bool ours = false;
            if (connected) {
                const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
                ours = screen->width_in_pixels == kScreenWidth && screen->height_in_pixels == kScreenHeight;
            }
            xcb_disconnect(c);
            if (connected || std::chrono::steady_clock::now() >= end || waitpid(server_, nullptr, WNOHANG) != 0)
                return ours;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // A server that goes while we greet it closes the socket under the greeting (one of
    // another test program, stopping, can still answer to the number): the write that finds
    // it gone must not end this program as SIGPIPE. Blocked meanwhile, and taken if raised.
    static xcb_connection_t* Connect(const std::string& display) {
        sigset_t brokenPipe, before;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const timespec now{};
        while (sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return c;
    }

    static void Stop(pid_t server) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

    void StopServer() {
        if (server_ > 0) Stop(server_);
        server_ = -1;
    }

    // In the child: the game's backend on our server.
    void UseServer() const {
        alarm(60);
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    // In the child: kills the server and waits until its socket is closed.
    void KillServer() const {
        kill(server_, SIGKILL);
        for (;;) {
            xcb_connection_t* c = Connect(display_);
            const bool gone = xcb_connection_has_error(c) != 0;
            xcb_disconnect(c);
            if (gone) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t server_ = -1;
    std::string display_;
};

// A display of its own in front of a real server, passing everything on both ways, that
// closes a connection at the very point of a call: once cut is armed, the next bytes a
// client sends after its connection setup close that connection (the server side too),
// as a server that dies on that request would. It counts the connections made through it,
// and the questions for one property the clients ask. Runs on a thread of the child that
// uses it.
class CuttingProxy {
public:
    explicit CuttingProxy(const std::string& serverDisplay) : server_("/tmp/.X11-unix/X" + serverDisplay.substr(1)) {
        // A free number in the abstract namespace, which Xlib tries first; far above those
        // servers take.
        for (int number = 7000 + getpid() % 1000; number < 9000 && listener_ < 0; ++number) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
                listener_ = fd;
                display_ = ":" + std::to_string(number);
            } else {
                close(fd);
            }
        }
        if (listener_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const std::string& display() const { return display_; }
    void CutAtNextRequest() { cut_ = true; }
    // Closes the connection that sends a request with this major opcode, before the server
    // sees it.
    void CutAtRequest(uint8_t opcode) { cutOpcode_ = opcode; }
    // Every connection, once ms have passed.
    void CutAfter(int ms) { cutAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }
    bool Cut() const { return cutDone_; }
    int Connections() const { return connections_; }
    // From now on, counts the questions for the property (GetProperty) on any window.
    void CountQuestionsFor(xcb_atom_t property) { asked_ = property; }
    int Questions() const { return questions_; }

private:
    struct Pair {
        int client, server;
        bool setUp = false;  // the server has answered the connection setup
        std::string sent{};  // what the client sent that is not yet read as whole requests
        bool greeted = false;  // the client's connection setup is read
    };

    void Run() {
        std::vector<Pair> pairs;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            const auto cutAt = cutAt_.load();
            if (cutAt != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() >= cutAt) {
                for (const Pair& p : pairs) close(p.client), close(p.server);
                pairs.clear();
                cutDone_ = true;
                cutAt_ = std::chrono::steady_clock::time_point{};
            }
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
            // Only the pairs polled: one accepted now is polled from the next round.
            const size_t polled = std::min(pairs.size(), (fds.size() - 1) / 2);
            if (fds[0].revents & POLLIN) Accept(pairs);
            for (size_t i = 0; i < polled; ++i) {
                Pair& p = pairs[i];
                const bool fromClient = fds[1 + 2 * i].revents != 0, fromServer = fds[2 + 2 * i].revents != 0;
                if ((fromClient && !Pass(p, p.client, p.server, p.setUp && cut_.exchange(false))) ||
                    (fromServer && !Pass(p, p.server, p.client, false))) {
                    close(p.client);
                    close(p.server);
                    p.client = p.server = -1;
                }
                if (fromServer) p.setUp = true;
            }
            std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
        }
        for (const Pair& p : pairs) close(p.client), close(p.server);
        close(listener_);
    }

    void Accept(std::vector<Pair>& pairs) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server_.c_str(), sizeof address.sun_path - 1);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        pairs.push_back({client, server});
        ++connections_;
    }

    // Reads the client's whole requests from what it sent (its byte order is the machine's).
    // True when one of them is the request to cut at.
    bool Read(Pair& p) {
        auto word = [&p](size_t at) {
            uint16_t v;
            std::memcpy(&v, p.sent.data() + at, 2);
            return size_t{v};
        };
        if (!p.greeted) {
            if (p.sent.size() < 12) return false;
            const size_t whole = 12 + (word(6) + 3) / 4 * 4 + (word(8) + 3) / 4 * 4;
            if (p.sent.size() < whole) return false;
            p.sent.erase(0, whole);
            p.greeted = true;
        }
        bool cut = false;
        for (;;) {
            if (p.sent.size() < 4) return cut;
            size_t length = word(2) * 4;
            // A big request's length follows its header.
            if (length == 0) {
                if (p.sent.size() < 8) return cut;
                uint32_t big;
                std::memcpy(&big, p.sent.data() + 4, 4);
                length = size_t{big} * 4;
            }
            if (length < 4 || p.sent.size() < length) return cut;
            cut = cut || static_cast<uint8_t>(p.sent[0]) == cutOpcode_;
            uint32_t property = 0;
            if (static_cast<uint8_t>(p.sent[0]) == XCB_GET_PROPERTY && length >= 12)
                std::memcpy(&property, p.sent.data() + 8, 4);
            if (property != XCB_ATOM_NONE && property == asked_) ++questions_;
            p.sent.erase(0, length);
        }
    }

    // False when the connection ends here.
    bool Pass(Pair& p, int from, int to, bool cut) {
        if (cut) {
            cutDone_ = true;
            return false;
        }
        char buffer[65536];
        const ssize_t n = recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        if (from == p.client) {
            p.sent.append(buffer, static_cast<size_t>(n));
            if (Read(p)) {
                cutDone_ = true;
                return false;
            }
        }
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t m = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (m <= 0) return false;
            sent += m;
        }
        return true;
    }

    std::string server_;
    std::string display_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    // 0 is no request's opcode.
    std::atomic<uint8_t> cutOpcode_{0};
    std::atomic<bool> cutDone_{false};
    std::atomic<int> connections_{0};
    std::atomic<uint32_t> asked_{XCB_ATOM_NONE};
    std::atomic<int> questions_{0};
    std::atomic<std::chrono::steady_clock::time_point> cutAt_{};
    std::thread thread_;
};

// Returns once the server has done what was asked before.
void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A window manager that takes every map request and grants none; named, it announces
// itself as managers do. Answered only once the redirect stands.
xcb_connection_t* HoldingManager(const std::string& display, const char* name) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    if (name) {
        const xcb_window_t check = xcb_generate_id(c);
        xcb_create_window(c, 0, check, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        const xcb_atom_t supporting = Atom(c, "_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                            static_cast<uint32_t>(std::strlen(name)), name);
    }
    Sync(c);
    return c;
}

// A window manager that maps what it is asked to, from once it holds the redirect on.
void GrantingManager(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // The one before may not have left yet.
    while (xcb_generic_error_t* refused = xcb_request_check(
               c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect))) {
        free(refused);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread([c] {
        while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_MAP_REQUEST) {
                xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(e)->window);
                xcb_flush(c);
            }
            free(e);
        }
    }).detach();
}

// Our window: the top-level one of this process (SDL names its process on it).
xcb_window_t OurWindow(xcb_connection_t* c) {
    const char pidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof pidName - 1, pidName), nullptr);
    const xcb_atom_t pid = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(atom);
    xcb_window_t found = XCB_WINDOW_NONE;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
        c, xcb_query_tree(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root), nullptr);
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        const xcb_window_t w = xcb_query_tree_children(tree)[i];
        xcb_get_property_reply_t* owner =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (owner && xcb_get_property_value_length(owner) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == static_cast<uint32_t>(getpid()))
            found = w;
        free(owner);
    }
    free(tree);
    return found;
}

bool Mapped(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return mapped;
}

// A press (or a release) of a button (1 left, 3 right) on window w at (x, y), as the server
// sends one.
void SendButton(xcb_connection_t* c, xcb_window_t w, int16_t x, int16_t y, bool press = true, uint8_t button = 1) {
    xcb_button_press_event_t event{};
    event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    event.detail = button;
    event.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    event.event = w;
    event.same_screen = 1;
    event.event_x = x;
    event.event_y = y;
    // The event is 32 bytes on the wire, as xcb_send_event expects.
    char wire[32] = {};
    std::memcpy(wire, &event, sizeof event);
    xcb_send_event(c, 0, w, press ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE, wire);
}

// The keycode the server's keyboard gives a key symbol, or 0.
xcb_keycode_t KeycodeOf(xcb_connection_t* c, xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
        const int perKey = map->keysyms_per_keycode;
        for (int i = 0; i < count * perKey && found == 0; ++i)
            if (symbols[i] == symbol) found = static_cast<xcb_keycode_t>(first + i / perKey);
    }
    free(map);
    return found;
}

// Input made by the server's test extension, as its own devices make it: type an event's
// type, detail its key, button or (for motion) 0, at (x, y) on the root for motion.
void FakeInput(xcb_connection_t* c, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
    static xcb_extension_t test{"XTEST", 0};
    struct {
        uint8_t major = 0, minor = 0;  // the header, which xcb fills in
        uint16_t length = 0;
        uint8_t type = 0, detail = 0;
        uint16_t pad0 = 0;
        uint32_t time = 0, root = 0, pad1[2] = {};
        int16_t rootX = 0, rootY = 0;
        uint8_t pad2[7] = {}, device = 0;
    } request;
    static_assert(sizeof request == 36);
    request.type = type;
    request.detail = detail;
    request.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    request.rootX = x;
    request.rootY = y;
    // xcb wants two parts of its own before the request's.
    iovec parts[3] = {{}, {}, {&request, sizeof request}};
    const xcb_protocol_request_t fakeInput{1, &test, 2, 1};
    xcb_send_request(c, 0, parts + 2, &fakeInput);
}

// A key pressed (or let go) on the server's own keyboard: the server then holds it down
// wherever its keyboard goes, as under a player's hand.
void FakeKey(xcb_connection_t* c, xcb_keycode_t key, bool press) {
    FakeInput(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key);
}

// The keyboard coming to window w (in), or leaving it for another window.
void SendFocus(xcb_connection_t* c, xcb_window_t w, bool in) {
    xcb_focus_in_event_t event{};
    event.response_type = in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
    event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.event = w;
    event.mode = XCB_NOTIFY_MODE_NORMAL;
    char wire[32] = {};
    std::memcpy(wire, &event, sizeof event);
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_FOCUS_CHANGE, wire);
}

plat::WindowDesc GameWindow() {
    plat::WindowDesc desc;
    desc.titleSjis = "game";
    desc.width = 800;
    desc.height = 600;
    desc.visible = true;
    return desc;
}

// In a child: the platform started and the game's window made, or the child ends (2, 3).
std::unique_ptr<plat::Window> OpenGameWindow(plat::SdlPlatform& platform) {
    if (!platform.Init()) _exit(2);
    auto window = platform.CreateWindow(GameWindow());
    if (!window) _exit(3);
    return window;
}

// Runs short frames, a hundred at most, until done answers true.
void FramesUntil(plat::SdlPlatform& platform, const std::function<bool()>& done) {
    for (int frame = 0; frame < 100 && !done(); ++frame) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
}

// Where the window's first press came, (-1, -1) until one does.
std::shared_ptr<plat::Point> FirstPressPlace(plat::Window& window) {
    auto pressed = std::make_shared<plat::Point>(plat::Point{-1, -1});
    window.SetHandler([pressed](plat::Window&, const plat::Message& m) -> intptr_t {
        if (m.kind == plat::Msg::ButtonDown && pressed->x < 0) *pressed = m.As<plat::ButtonArgs>().at;
        return 0;
    });
    return pressed;
}

// Counts the window's presses into presses, then lets it settle for ten short frames.
void CountPressesOnceSettled(plat::SdlPlatform& platform, plat::Window& window, int& presses) {
    window.SetHandler([&presses](plat::Window&, const plat::Message& m) -> intptr_t {
        presses += m.kind == plat::Msg::ButtonDown;
        return 0;
    });
    for (int frame = 0; frame < 10; ++frame) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
}

// The wait ends at the bound, saying what it found; the map is asked for again, so that the
// manager that follows the one that held it maps the window.
TEST_F(SdlWindowSystem, AMapTheWindowManagerNeverGrantsEndsAfterTheBoundAndTheNextManagerMapsTheWindow) {
    const struct {
        const char* holder;
        const char* said;
    } cases[] = {
        {nullptr, "not mapped within 300 ms: it was asked to be shown, and nothing showed it"},
        {"Holder", "not mapped within 300 ms, and the window manager \"Holder\" has not mapped it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ASSERT_TRUE(c.holder == nullptr || FreshServer());
        const auto run = [this, &c] {
            UseServer();
            xcb_connection_t* holder = HoldingManager(display_, c.holder);
            plat::SdlPlatform platform;
            plat::SetMapBound(std::chrono::milliseconds(300));
            if (!platform.Init()) _exit(2);
            auto window = platform.CreateWindow(GameWindow());
            auto presenter = window ? platform.CreatePresenter(*window) : nullptr;
            const bool drawn = presenter && presenter->Init(800, 600);
            xcb_connection_t* look = xcb_connect(display_.c_str(), nullptr);
            const xcb_window_t w = OurWindow(look);
            const bool mappedHeld = Mapped(look, w);
            xcb_disconnect(holder);
            GrantingManager(display_);
            bool mapped = false;
            for (int frame = 0; frame < 300 && !mapped; ++frame) {
                platform.WaitUntil(plat::CurrentClock().NowMs() + 20);
                mapped = Mapped(look, w);
            }
            std::fprintf(stderr, "window=%d drawn=%d lost=%d held=%d mapped=%d\n", window != nullptr, drawn,
                         plat::IsServerConnectionLost(), mappedHeld, mapped);
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                    std::string(c.said) + "(.|\n)*window=1 drawn=1 lost=0 held=0 mapped=1");
    }
}

// SDL's place of the pointer follows motion alone. A window moved under a pointer at rest
// (a manager framing it, or the game keeping it on the screen) reads the pointer where it
// now is over the window, and a click there without a motion acts there, also when the
// motion that brought the pointer was not yet read when the game moved the window.
TEST_F(SdlWindowSystem, APointerAtRestReadsWhereItIsOverAWindowMovedUnderIt) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        const std::shared_ptr<plat::Point> pressed = FirstPressPlace(*window);
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(player)).data->root;
        xcb_warp_pointer(player, XCB_WINDOW_NONE, root, 0, 0, 0, 0, 200, 150);
        xcb_flush(player);
        int x = 0, y = 0;
        // Asked of the server without a frame: the warp's motion waits unread as the game moves.
        for (int ask = 0; ask < 1000 && !(x == 200 && y == 150); ++ask) window->GetCursorPos(x, y);
        window->SetPos(37, 21);
        FramesUntil(platform, [&] {
            window->GetClientPos(x, y);
            return x == 37 && y == 21;
        });
        window->GetCursorPos(x, y);
        SendButton(player, OurWindow(player), 163, 129);
        xcb_flush(player);
        FramesUntil(platform, [&pressed] { return pressed->x >= 0; });
        std::fprintf(stderr, "at %d,%d pressed at %d,%d\n", x, y, pressed->x, pressed->y);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "at 163,129 pressed at 163,129");
}

// Another program holds the pointer (a drag it began, a menu of its own) while the window
// is hidden and shown again under it: the map brings the window no crossing, and the motion
// goes to the holder. A pointer at rest reads where it now is over the window.
TEST_F(SdlWindowSystem, APointerAtRestReadsWhereItIsOverAWindowShownUnderItWhileAnotherProgramHoldsIt) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(player)).data->root;
        int left = 0, top = 0, x = 0, y = 0;
        window->GetClientPos(left, top);
        xcb_warp_pointer(player, XCB_WINDOW_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(left + 100),
                         static_cast<int16_t>(top + 100));
        xcb_flush(player);
        FramesUntil(platform, [&] {
            window->GetCursorPos(x, y);
            return x == 100 && y == 100;
        });
        if (x != 100 || y != 100) _exit(4);
        xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(
            player, xcb_grab_pointer(player, 0, root, XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        free(grab);
        FramesUntil(platform, [] { return false; });
        window->Show(false);
        xcb_warp_pointer(player, XCB_WINDOW_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(left + 300),
                         static_cast<int16_t>(top + 250));
        Sync(player);
        window->Show(true);
        FramesUntil(platform, [&] {
            window->GetCursorPos(x, y);
            return x == 300 && y == 250;
        });
        std::fprintf(stderr, "grabbed=%d at %d,%d\n", grabbed, x, y);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "grabbed=1 at 300,250");
}

// A manager fitting the window into a small screen frames it and, later, moves its frame
// and sizes the window at once, the window landing where the game had asked for it. Where
// the manager names its frame, SDL's own idea of the place is already the one granted, and
// the window hears of its new size alone. A pointer at rest reads where it now is over the
// window, and a click there without a motion acts there.
TEST_F(SdlWindowSystem, APointerAtRestReadsWhereItIsOverAWindowAManagerMovedAsItSizedIt) {
    for (const bool namesFrame : {true, false}) {
        SCOPED_TRACE(namesFrame ? "a manager that names its frame" : "one that names none");
        ASSERT_TRUE(FreshServer());
        const auto run = [this, namesFrame] {
            UseServer();
            xcb_connection_t* manager = HoldingManager(display_, "Fitter");
            plat::SdlPlatform platform;
            plat::SetMapBound(std::chrono::milliseconds(100));
            auto window = OpenGameWindow(platform);
            const std::shared_ptr<plat::Point> pressed = FirstPressPlace(*window);
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
            const xcb_window_t ours = OurWindow(manager), frame = xcb_generate_id(manager);
            const uint32_t held = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
            xcb_create_window(manager, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, 802, 621, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &held);
            if (namesFrame) {
                const uint32_t extents[] = {1, 1, 20, 1};  // left, right, top, bottom
                xcb_change_property(manager, XCB_PROP_MODE_REPLACE, ours, Atom(manager, "_NET_FRAME_EXTENTS"),
                                    XCB_ATOM_CARDINAL, 32, 4, extents);
            }
            xcb_reparent_window(manager, ours, frame, 1, 20);
            xcb_map_window(manager, ours);
            xcb_map_window(manager, frame);
            xcb_warp_pointer(manager, XCB_WINDOW_NONE, screen->root, 0, 0, 0, 0, 200, 150);
            xcb_flush(manager);
            int x = 0, y = 0;
            const auto framed = [&] {
                int top = 0;
                window->GetCursorPos(x, y);
                SDL_GetWindowBordersSize(static_cast<plat::SdlWindow&>(*window).sdl(), &top, nullptr, nullptr, nullptr);
                return x == 199 && y == 130 && top == (namesFrame ? 20 : 0);
            };
            FramesUntil(platform, framed);
            if (!framed()) _exit(4);
            // The game asks for its place; the manager holds the request and grants it later.
            window->SetPos(namesFrame ? 38 : 39, namesFrame ? 0 : 20);
            window->GetCursorPos(x, y);
            const uint32_t place[] = {38, 0}, size[] = {640, 480};
            xcb_configure_window(manager, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            xcb_configure_window(manager, ours, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_flush(manager);
            FramesUntil(platform, [&] {
                window->GetClientSize(x, y);
                return x == 640 && y == 480;
            });
            window->GetCursorPos(x, y);
            SendButton(manager, ours, 161, 130);
            xcb_flush(manager);
            FramesUntil(platform, [&pressed] { return pressed->x >= 0; });
            std::fprintf(stderr, "at %d,%d pressed at %d,%d\n", x, y, pressed->x, pressed->y);
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "at 161,130 pressed at 161,130");
    }
}

// The click that gives the window the focus (a manager hands the focus over just before it
// lets the press through) reaches the game.
TEST_F(SdlWindowSystem, TheClickThatGivesTheWindowTheFocusReachesTheGame) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        int presses = 0;
        CountPressesOnceSettled(platform, *window, presses);
        xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t w = OurWindow(manager);
        // The focus, then the press, handed over together.
        SendFocus(manager, w, true);
        SendButton(manager, w, 100, 100);
        xcb_flush(manager);
        for (int frame = 0; frame < 50 && presses == 0; ++frame)
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        std::fprintf(stderr, "presses=%d\n", presses);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "presses=1");
}

// Every click of a double click is a press of its own: the game's buttons and its focus
// take a press, and a second click that came as something else would be lost.
TEST_F(SdlWindowSystem, BothClicksOfADoubleClickArePresses) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        int presses = 0, others = 0;
        window->SetHandler([&](plat::Window&, const plat::Message& m) -> intptr_t {
            presses += m.kind == plat::Msg::ButtonDown;
            others += m.kind == plat::Msg::ButtonDblClk;
            return 0;
        });
        for (int frame = 0; frame < 10; ++frame) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t w = OurWindow(player);
        for (int click = 0; click < 2; ++click) {
            SendButton(player, w, 100, 100);
            SendButton(player, w, 100, 100, false);
        }
        xcb_flush(player);
        for (int frame = 0; frame < 50 && presses + others < 2; ++frame)
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        std::fprintf(stderr, "presses=%d others=%d\n", presses, others);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "presses=2 others=0");
}

// A frame wait while the connection is quiet sleeps on the window system's socket; what a
// call that waited for an answer read along with it (a present does) lies in Xlib's queue,
// where the socket no longer shows it, and comes in the next frame all the same, not when
// the wait would look again on its own.
TEST_F(SdlWindowSystem, AClickReadAlongWithAnAnswerComesInTheNextFrameOfAQuietWait) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        int presses = 0;
        CountPressesOnceSettled(platform, *window, presses);
        // Quiet for longer than the wait keeps reading after the connection spoke.
        platform.WaitUntil(plat::CurrentClock().NowMs() + 1500);
        platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        SendButton(player, OurWindow(player), 100, 100);
        // Once the player's round trip is answered, the server has sent the click on.
        free(xcb_get_input_focus_reply(player, xcb_get_input_focus(player), nullptr));
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (!SDL_GetWindowWMInfo(static_cast<plat::SdlWindow&>(*window).sdl(), &wm)) _exit(4);
        XSync(wm.info.x11.display, False);
        platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        std::fprintf(stderr, "presses=%d\n", presses);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "presses=1");
}

// SDL turns a SIGTERM (or an interrupt) into a quit only as it reads the connection. One
// raised while the game is between waits wakes no wait that sleeps on the quiet socket: the
// wait has SDL read at least once a second, so the quit comes within about that, however
// long a rest the wait was offered (longer than the child's alarm here).
TEST_F(SdlWindowSystem, AQuitRaisedBetweenWaitsEndsALongRest) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        bool quit = false;
        window->SetHandler([&quit](plat::Window&, const plat::Message& m) -> intptr_t {
            quit = quit || m.kind == plat::Msg::Quit;
            return 0;
        });
        // What the window's start brought is read: the socket is quiet.
        FramesUntil(platform, [] { return false; });
        alarm(20);
        raise(SIGTERM);
        const uint32_t now = plat::CurrentClock().NowMs();
        platform.WaitUntil(now, now + 60000);
        std::fprintf(stderr, "quit=%d\n", quit);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "quit=1");
}

// Each step of the start: the server dies before it, and it and every later one end at once,
// the platform knows the loss, and the frame wait asks the game to quit.
TEST_F(SdlWindowSystem, AServerLostDuringTheStartEndsEveryLaterCallAndAsksTheGameToQuit) {
    for (const int killedBefore : {0, 1, 2}) {
        SCOPED_TRACE(killedBefore);
        ASSERT_TRUE(killedBefore == 0 || FreshServer());
        EXPECT_EXIT(
            {
                UseServer();
                plat::SdlPlatform platform;
                if (!platform.Init()) _exit(2);
                if (killedBefore == 0) KillServer();
                auto window = platform.CreateWindow(GameWindow());
                if (killedBefore == 1) KillServer();
                auto presenter = window ? platform.CreatePresenter(*window) : nullptr;
                const bool drawn = presenter && presenter->Init(800, 600);
                if (killedBefore == 2) KillServer();
                const bool presented = presenter && presenter->Present(nullptr);
                bool quit = false;
                if (window) {
                    window->SetHandler([&quit](plat::Window&, const plat::Message& m) -> intptr_t {
                        quit = quit || m.kind == plat::Msg::Quit;
                        return 0;
                    });
                    platform.WaitUntil(plat::CurrentClock().NowMs() + 20);
                }
                presenter.reset();
                window.reset();
                std::fprintf(stderr, "drawn=%d presented=%d lost=%d quit=%d\n", drawn, presented,
                             plat::IsServerConnectionLost(), quit);
                _exit(0);
            },
            testing::ExitedWithCode(0),
            killedBefore == 2 ? "was lost(.|\n)*drawn=1 presented=0 lost=1 quit=1"
                              : "was lost(.|\n)*drawn=0 presented=0 lost=1 quit=1");
    }
}

// The server goes at the very point of one call: the video's start; a present through a GL
// renderer (which the user may ask for by name, and which a desktop with a graphics card
// gives); the window's surface made for the first present without the renderer, and its
// update (both GL underneath where SDL draws the surface with it, as on such a desktop);
// the event wait; the keyboard's coming handled in the wait, where SDL asks the server which
// keys and modifiers are held. Each call ends where it stands and the game is asked to quit.
// Without the guard the first ends the program from inside Xlib, the surface's making waits
// for ever, the GL presents end the program on an X error, and SDL goes on from the
// modifiers' question with the answer that never came, a null it reads.
enum class CutIn { Start, GlPresent, SurfaceMade, SurfaceUpdate, Wait, KeyboardCame };

// In the child: prints what the platform saw.
void PlayWithTheServerCutIn(const std::string& serverDisplay, CutIn cutIn) {
    CuttingProxy proxy(serverDisplay);
    if (proxy.display().empty()) _exit(3);
    setenv("DISPLAY", proxy.display().c_str(), 1);
    const bool surface = cutIn == CutIn::SurfaceMade || cutIn == CutIn::SurfaceUpdate;
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "opengl", 1);
    plat::SdlPlatform platform;
    if (cutIn == CutIn::Start) proxy.CutAtNextRequest();
    const bool started = platform.Init();
    std::unique_ptr<plat::Window> window;
    std::unique_ptr<plat::Presenter> presenter;
    bool presented = false;
    bool quit = false;
    if (started) {
        window = platform.CreateWindow(GameWindow());
        if (window) presenter = surface ? platform.CreateSoftwarePresenter(*window) : platform.CreatePresenter(*window);
        if (!presenter || !presenter->Init(800, 600)) _exit(4);
        presenter->TakeContentLost();
        // Nothing changed yet: the surface is made and nothing is sent.
        if (cutIn == CutIn::SurfaceUpdate) presenter->Present(nullptr);
        const std::vector<uint32_t> frame(800 * 600, 0xff336699u);
        presenter->Upload(frame.data(), 800, plat::Rect{0, 0, 800, 600});
        window->SetHandler([&quit](plat::Window&, const plat::Message& m) -> intptr_t {
            quit = quit || m.kind == plat::Msg::Quit;
            return 0;
        });
        const bool inWait = cutIn == CutIn::Wait || cutIn == CutIn::KeyboardCame;
        if (!inWait) proxy.CutAtNextRequest();
        presented = presenter->Present(nullptr);
        // Well inside the wait, which asks nothing of the server.
        if (cutIn == CutIn::Wait) proxy.CutAfter(100);
        if (cutIn == CutIn::KeyboardCame) {
            // Straight to the server: the events come to the game through the proxy.
            xcb_connection_t* manager = xcb_connect(serverDisplay.c_str(), nullptr);
            const xcb_window_t w = OurWindow(manager);
            proxy.CutAtRequest(XCB_GET_MODIFIER_MAPPING);
            SendFocus(manager, w, false);
            SendFocus(manager, w, true);
            Sync(manager);
        }
        // SDL may take the keyboard's coming at its next look, up to a second later.
        const uint32_t end = plat::CurrentClock().NowMs() + (cutIn == CutIn::KeyboardCame ? 2500 : 500);
        while (!quit && !plat::TimeReached(plat::CurrentClock().NowMs(), end)) platform.WaitUntil(end);
    }
    std::fprintf(stderr, "cut=%d started=%d presented=%d lost=%d quit=%d\n", proxy.Cut(), started, presented,
                 plat::IsServerConnectionLost(), quit);
    _exit(0);
}

TEST_F(SdlWindowSystem, AServerLostInsideACallEndsThatCallAndAsksTheGameToQuit) {
    struct Case {
        CutIn cutIn;
        const char* name;
        const char* seen;
    };
    for (const Case& c : {Case{CutIn::Start, "start", "cut=1 started=0 presented=0 lost=1 quit=0"},
                          Case{CutIn::GlPresent, "GL present", "cut=1 started=1 presented=0 lost=1 quit=1"},
                          Case{CutIn::SurfaceMade, "surface made", "cut=1 started=1 presented=0 lost=1 quit=1"},
                          Case{CutIn::SurfaceUpdate, "surface update", "cut=1 started=1 presented=0 lost=1 quit=1"},
                          Case{CutIn::Wait, "wait", "cut=1 started=1 presented=1 lost=1 quit=1"},
                          Case{CutIn::KeyboardCame, "keyboard came", "cut=1 started=1 presented=1 lost=1 quit=1"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                UseServer();
                PlayWithTheServerCutIn(display_, c.cutIn);
            },
            testing::ExitedWithCode(0), std::string("was lost(.|\n)*") + c.seen);
    }
}

void SetWindowProperty(xcb_connection_t* c, xcb_window_t on, const char* name, xcb_window_t value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, Atom(c, name), XCB_ATOM_WINDOW, 32, 1, &value);
}

// The check window a manager names on the root (_NET_SUPPORTING_WM_CHECK): a child of the root.
xcb_window_t CheckWindow(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
}

TEST_F(SdlWindowSystem, AWindowManagerRunsWhileTheRootNamesALiveWindowThatNamesItself) {
    xcb_connection_t* game = xcb_connect(display_.c_str(), nullptr);
    xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(game) || xcb_connection_has_error(manager));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    EXPECT_FALSE(plat::WindowManagerRuns(game)) << "nothing named";

    const xcb_window_t check = CheckWindow(manager);
    SetWindowProperty(manager, root, "_NET_SUPPORTING_WM_CHECK", check);
    Sync(manager);
    EXPECT_FALSE(plat::WindowManagerRuns(game)) << "the window does not name itself";

    SetWindowProperty(manager, check, "_NET_SUPPORTING_WM_CHECK", check);
    Sync(manager);
    EXPECT_TRUE(plat::WindowManagerRuns(game)) << "a manager";

    xcb_destroy_window(manager, check);
    Sync(manager);
    EXPECT_FALSE(plat::WindowManagerRuns(game)) << "the manager gone, the root still naming its window";
    EXPECT_FALSE(xcb_connection_has_error(game));
    xcb_disconnect(manager);
    xcb_disconnect(game);
}

// Whether window w is told it was mapped within the timeout. Reads events as Xlib's wait
// for the map does, but without sleeping between them: the word is seen the moment it
// comes, before the one who sent it can go on.
bool ToldMapped(xcb_connection_t* c, xcb_window_t w, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end && !xcb_connection_has_error(c))
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                reinterpret_cast<xcb_map_notify_event_t*>(e)->window == w;
            std::free(e);
            if (mapped) return true;
        }
    return false;
}

// The wait the bound ends returns at the watch's word and asks at once whether the bound
// passed: only then is the map, which nobody granted, asked for again. The answer stands
// before the word is sent (were it a moment late, a busy machine would show it).
TEST_F(SdlWindowSystem, AWaitTheBoundEndsFindsItPassedWhenItReturns) {
    xcb_connection_t* game = xcb_connect(display_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(game));
    const xcb_atom_t pidAtom = Atom(game, "_NET_WM_PID");
    const uint32_t pid = static_cast<uint32_t>(getpid());
    int early = 0;
    for (int round = 0; round < 200; ++round) {
        // A window of its own each round: a watch slow to end may tell the last one again.
        const xcb_window_t w = xcb_generate_id(game);
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(game, XCB_COPY_FROM_PARENT, w, xcb_setup_roots_iterator(xcb_get_setup(game)).data->root,
                          0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        xcb_change_property(game, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        Sync(game);
        {
            plat::MapBound bound(display_, w, std::chrono::milliseconds(0));
            ASSERT_TRUE(ToldMapped(game, w, std::chrono::seconds(10))) << round;
            early += !bound.Passed();
        }
        xcb_destroy_window(game, w);
    }
    EXPECT_EQ(early, 0) << "of 200 waits, found the bound not yet passed when told";
    xcb_disconnect(game);
}

// A manager that frames each window it is asked to map: the frame's size on the window
// (left 3, right 4, top 20, bottom 5), there before the map or a moment after it; or one that
// maps it and never says a frame.
constexpr std::chrono::milliseconds kNeverFramed{-1};

void RunFramingManager(const std::string& display, std::chrono::milliseconds extentsAfterMap) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    const xcb_window_t check = CheckWindow(c);
    SetWindowProperty(c, check, "_NET_SUPPORTING_WM_CHECK", check);
    SetWindowProperty(c, root, "_NET_SUPPORTING_WM_CHECK", check);
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_MAP_REQUEST) {
            const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            const uint32_t frame[4] = {3, 4, 20, 5};
            if (extentsAfterMap == kNeverFramed) {
                xcb_map_window(c, w);
                xcb_flush(c);
                std::free(event);
                continue;
            }
            if (extentsAfterMap.count() > 0) {
                xcb_map_window(c, w);
                xcb_flush(c);
                std::this_thread::sleep_for(extentsAfterMap);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, extents, XCB_ATOM_CARDINAL, 32, 4, frame);
            xcb_map_window(c, w);
            xcb_flush(c);
        }
        std::free(event);
    }
}

// In the child: the manager runs, its check standing before the game looks for it.
void StartFramingManager(const std::string& display, std::chrono::milliseconds extentsAfterMap) {
    std::thread(RunFramingManager, display, extentsAfterMap).detach();
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    while (!plat::WindowManagerRuns(c)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    xcb_disconnect(c);
}

void SayFrame(plat::SdlWindow& window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window.sdl(), &top, &left, &bottom, &right);
    std::fprintf(stderr, "frame=%d %d %d %d\n", left, right, top, bottom);
}

bool KnowsAFrame(plat::SdlWindow& window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window.sdl(), &top, &left, &bottom, &right);
    return top != 0 || left != 0 || bottom != 0 || right != 0;
}

// The game waits this long at most for the manager's frame as it shows a window.
constexpr std::chrono::milliseconds kFrameWaitBound{200};

// In the child, for a window shown under a manager that names a frame, made from `asked` on:
// the game's wait returned with the frame known, or at its bound. A busy machine may keep the
// manager past that bound: then the frame is waited for here, frames running until SDL hears
// of it. A wait that returned before its bound without the frame says so.
void AwaitTheManagersFrame(plat::SdlPlatform& platform, plat::SdlWindow& window,
                           std::chrono::steady_clock::time_point asked) {
    if (KnowsAFrame(window)) return;
    if (std::chrono::steady_clock::now() - asked < kFrameWaitBound) {
        std::fprintf(stderr, "the frame wait returned before its bound without the frame\n");
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!KnowsAFrame(window) && std::chrono::steady_clock::now() < end)
        platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
}

// The wait for a frame that never comes ends at its bound, the window without borders.
TEST_F(SdlWindowSystem, AShownWindowKnowsTheFrameItsWindowManagerPutAroundIt) {
    const struct {
        std::chrono::milliseconds after;
        const char* frame;
    } cases[] = {{std::chrono::milliseconds(0), "frame=3 4 20 5"},
                 {std::chrono::milliseconds(30), "frame=3 4 20 5"},
                 {kNeverFramed, "frame=0 0 0 0"}};
    for (const auto& [after, frame] : cases) {
        SCOPED_TRACE(after.count());
        ASSERT_TRUE(after.count() == 0 || FreshServer());
        EXPECT_EXIT(
            {
                UseServer();
                StartFramingManager(display_, after);
                plat::SdlPlatform platform;
                if (!platform.Init()) _exit(2);
                const auto asked = std::chrono::steady_clock::now();
                auto window = platform.CreateWindow(GameWindow());
                if (!window) _exit(3);
                auto& shown = static_cast<plat::SdlWindow&>(*window);
                if (after != kNeverFramed) AwaitTheManagersFrame(platform, shown, asked);
                SayFrame(shown);
                _exit(0);
            },
            testing::ExitedWithCode(0), frame);
    }
}

// The wait asks on the window's own connection, without a second one's handshake; while the
// manager takes its time, it asks again only once the server has said something, never on a
// sleep's end (were it to ask every few milliseconds, it would ask some thirty times).
TEST_F(SdlWindowSystem, TheFrameWaitAsksOnTheWindowsConnectionAndAgainOnlyWhenTheServerSaysSomething) {
    EXPECT_EXIT(
        {
            UseServer();
            StartFramingManager(display_, std::chrono::milliseconds(150));
            xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
            const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
            xcb_disconnect(c);
            CuttingProxy proxy(display_);
            if (proxy.display().empty()) _exit(4);
            setenv("DISPLAY", proxy.display().c_str(), 1);
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            const int connections = proxy.Connections();
            proxy.CountQuestionsFor(extents);
            const auto asked = std::chrono::steady_clock::now();
            auto window = platform.CreateWindow(GameWindow());
            if (!window) _exit(3);
            auto& shown = static_cast<plat::SdlWindow&>(*window);
            AwaitTheManagersFrame(platform, shown, asked);
            SayFrame(shown);
            const int questions = proxy.Questions();
            std::fprintf(stderr, "connections=%d questions=%s\n", proxy.Connections() - connections,
                         questions <= 5 ? "few" : std::to_string(questions).c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0), "frame=3 4 20 5\nconnections=0 questions=few");
}

// A manager that ended leaves the root naming its check window, which is gone: no frame is
// waited for, and the question about the gone window, asked on the window's own connection,
// brings Xlib's handlers no error (SDL's would say it on stderr).
TEST_F(SdlWindowSystem, AManagerGoneLeavesNoFrameToWaitForAndXlibNoError) {
    EXPECT_EXIT(
        {
            UseServer();
            xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
            const xcb_window_t check = CheckWindow(manager);
            SetWindowProperty(manager, check, "_NET_SUPPORTING_WM_CHECK", check);
            SetWindowProperty(manager, root, "_NET_SUPPORTING_WM_CHECK", check);
            xcb_destroy_window(manager, check);
            Sync(manager);
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            static int errors = 0;
            XSetErrorHandler([](Display*, XErrorEvent*) { return ++errors, 0; });
            auto window = platform.CreateWindow(GameWindow());
            if (!window) _exit(3);
            SayFrame(static_cast<plat::SdlWindow&>(*window));
            // An error waiting among the events is handled as they are read.
            platform.WaitUntil(plat::CurrentClock().NowMs() + 20);
            std::fprintf(stderr, "errors=%d\n", errors);
            _exit(0);
        },
        testing::ExitedWithCode(0), "frame=0 0 0 0\nerrors=0");
}

// Without a window manager nothing will frame the window: the wait for its frame returns at
// once, however long its bound (the child's alarm ends a wait that outlasts it).
TEST_F(SdlWindowSystem, WithoutAWindowManagerTheWaitForAFrameReturnsAtOnce) {
    EXPECT_EXIT(
        {
            UseServer();
            plat::SdlPlatform platform;
            auto window = OpenGameWindow(platform);
            plat::AwaitWindowFrame(static_cast<plat::SdlWindow&>(*window).sdl(), std::chrono::hours(1));
            std::fprintf(stderr, "returned\n");
            _exit(0);
        },
        testing::ExitedWithCode(0), "returned");
}

// A manager that frames the window it is asked to map, then moves it within its frame and
// puts it into a new frame, the old one destroyed, for rounds rounds: what a manager ending
// or starting does to a window that stays, at the pace of a busy one. Each move is one the
// window is told of while its frame may already be gone.
void RunReframingManager(const std::string& display, int rounds, std::atomic<bool>& done) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    xcb_flush(c);
    xcb_window_t w = XCB_WINDOW_NONE;
    while (w == XCB_WINDOW_NONE) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event) break;
        if ((event->response_type & 0x7f) == XCB_MAP_REQUEST)
            w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
        std::free(event);
    }
    xcb_window_t frame = XCB_WINDOW_NONE;
    for (int round = 0; round < rounds && w != XCB_WINDOW_NONE; ++round) {
        const xcb_window_t next = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, next, root, 10, 10, 820, 640, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_reparent_window(c, w, next, 5, 20);
        xcb_map_window(c, w);
        xcb_map_window(c, next);
        if (frame != XCB_WINDOW_NONE) xcb_destroy_window(c, frame);
        frame = next;
        const uint32_t place[2] = {static_cast<uint32_t>(round % 2), 20};
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        Sync(c);
    }
    done = true;
}

// A frame gone while SDL asks through it where the window lies is no fault of the game's:
// the game goes on, and the window is where the server last put it.
TEST_F(SdlWindowSystem, AWindowManagersFrameGoneUnderAMoveLeavesTheGameGoing) {
    const auto run = [this] {
        UseServer();
        std::atomic<bool> done{false};
        std::thread(RunReframingManager, display_, 500, std::ref(done)).detach();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        // However slowly a busy machine lets either run, within a bound far beyond that.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (!done && std::chrono::steady_clock::now() < bound) platform.WaitUntil(plat::CurrentClock().NowMs() + 1);
        // What the last rounds brought.
        FramesUntil(platform, [] { return false; });
        int x = 0, y = 0;
        window->GetClientPos(x, y);
        std::fprintf(stderr, "done=%d lost=%d at=%d,%d\n", done.load(), plat::IsServerConnectionLost(), x, y);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "done=1 lost=0 at=11,30");
}

// A manager of the oldest kind: it maps and places windows as asked, and names nothing it
// supports. Holds the redirect on return.
void StartPlainManager(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    Sync(c);
    std::thread([c] {
        while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_REQUEST)
                xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(e)->window);
            if ((e->response_type & 0x7f) == XCB_CONFIGURE_REQUEST) {
                // What was asked, and nothing else: a raise names no place.
                const auto* asked = reinterpret_cast<xcb_configure_request_event_t*>(e);
                const uint16_t mask = asked->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                           XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
                const uint32_t all[4] = {static_cast<uint32_t>(asked->x), static_cast<uint32_t>(asked->y),
                                         asked->width, asked->height};
                std::vector<uint32_t> values;
                for (int bit = 0; bit < 4; ++bit)
                    if (mask & (1 << bit)) values.push_back(all[bit]);
                xcb_configure_window(c, asked->window, mask, values.data());
            }
            xcb_flush(c);
            std::free(e);
        }
    }).detach();
}

// Where the server has window w on the screen: "WxH+X+Y".
std::string ServerPlace(xcb_connection_t* c, xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    auto* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0), nullptr);
    const std::string place = g && at ? std::to_string(g->width) + "x" + std::to_string(g->height) + "+" +
                                            std::to_string(at->dst_x) + "+" + std::to_string(at->dst_y)
                                      : "?";
    std::free(g);
    std::free(at);
    return place;
}

xcb_window_t XWindowOf(plat::Window& window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(static_cast<plat::SdlWindow&>(window).sdl(), &wm)) return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(wm.info.x11.window);
}

enum class FrameNamed { Never, BeforeMap, ThenPlaced };
void StartFramingParentManager(const std::string& display, FrameNamed named);

// Full screen is the window manager's to grant; where none runs, or one that does not know
// it, the window still covers the screen, also out of a frame that one keeps around it, and
// the picture made for the screen's size shows whole. Back in a window it takes the size it
// is given.
TEST_F(SdlWindowSystem, FullScreenCoversTheScreenWithoutAManagerThatGrantsIt) {
    enum class Manager { Absent, Plain, Framing };
    for (const Manager manager : {Manager::Absent, Manager::Plain, Manager::Framing}) {
        SCOPED_TRACE(static_cast<int>(manager));
        ASSERT_TRUE(manager == Manager::Absent || FreshServer());
        const auto run = [this, manager] {
            UseServer();
            if (manager == Manager::Plain) StartPlainManager(display_);
            if (manager == Manager::Framing) StartFramingParentManager(display_, FrameNamed::Never);
            plat::SdlPlatform platform;
            auto window = OpenGameWindow(platform);
            xcb_connection_t* look = xcb_connect(display_.c_str(), nullptr);
            const xcb_window_t w = XWindowOf(*window);
            window->SetFullScreen(true);
            FramesUntil(platform, [&] { return ServerPlace(look, w) == "1016x760+0+0"; });
            int width = 0, height = 0;
            window->GetClientSize(width, height);
            std::fprintf(stderr, "full=%s sdl=%dx%d\n", ServerPlace(look, w).c_str(), width, height);
            window->SetFullScreen(false);
            window->SetClientSize(800, 600);
            FramesUntil(platform, [&] { return ServerPlace(look, w).starts_with("800x600"); });
            std::fprintf(stderr, "back=%s\n", ServerPlace(look, w).c_str());
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "full=1016x760\\+0\\+0 sdl=1016x760\nback=800x600");
    }
}

// A manager that puts each window it maps into a frame of its own: a title above the window
// and a border around both, the frame's outer corner where a new window asks to be. One of
// the older kind names no frame, and takes a move's place for the frame's origin, its border
// outside; one that names the frame (_NET_FRAME_EXTENTS) places moves as maps, and names it
// before the map, or after it and places the frame only a moment later. The window is told
// where it stands, as managers must tell it.
void StartFramingParentManager(const std::string& display, FrameNamed named) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    Sync(c);
    std::thread([c, root, named, extents, redirect] {
        constexpr int kTitle = 20, kBorder = 2;
        const int moveShift = named == FrameNamed::Never ? 0 : kBorder;
        struct Framed {
            xcb_window_t window, frame;
            int x, y, width, height;  // the frame's origin, the window's size
        };
        std::vector<Framed> framed;
        const auto place = [c](const Framed& f) {
            const uint32_t frame[4] = {static_cast<uint32_t>(f.x - kBorder), static_cast<uint32_t>(f.y - kBorder),
                                       static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height + kTitle)};
            xcb_configure_window(c, f.frame,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 frame);
            const uint32_t size[2] = {static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height)};
            xcb_configure_window(c, f.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_configure_notify_event_t told{};
            told.response_type = XCB_CONFIGURE_NOTIFY;
            told.event = told.window = f.window;
            told.x = static_cast<int16_t>(f.x);
            told.y = static_cast<int16_t>(f.y + kTitle);
            told.width = static_cast<uint16_t>(f.width);
            told.height = static_cast<uint16_t>(f.height);
            char wire[32] = {};
            std::memcpy(wire, &told, sizeof told);
            xcb_send_event(c, 0, f.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire);
        };
        while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_REQUEST) {
                const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(e)->window;
                auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
                Framed f{w, xcb_generate_id(c), g->x + kBorder, g->y + kBorder, g->width, g->height};
                std::free(g);
                const uint32_t frame[4] = {kBorder, kBorder, kTitle + kBorder, kBorder};
                const auto nameFrame = [&] {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, extents, XCB_ATOM_CARDINAL, 32, 4, frame);
                };
                if (named == FrameNamed::BeforeMap) nameFrame();
                // The window's own requests come to the manager from within the frame too.
                xcb_create_window(c, XCB_COPY_FROM_PARENT, f.frame, root, 0, 0, 1, 1, kBorder,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &redirect);
                xcb_reparent_window(c, w, f.frame, 0, kTitle);
                if (named != FrameNamed::ThenPlaced) place(f);
                xcb_map_window(c, w);
                xcb_map_window(c, f.frame);
                if (named == FrameNamed::ThenPlaced) {
                    nameFrame();
                    xcb_flush(c);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    place(f);
                }
                framed.push_back(f);
            }
            if ((e->response_type & 0x7f) == XCB_CONFIGURE_REQUEST) {
                const auto* asked = reinterpret_cast<xcb_configure_request_event_t*>(e);
                auto f = std::ranges::find(framed, asked->window, &Framed::window);
                if (f != framed.end()) {
                    if (asked->value_mask & XCB_CONFIG_WINDOW_X) f->x = asked->x + moveShift;
                    if (asked->value_mask & XCB_CONFIG_WINDOW_Y) f->y = asked->y + moveShift;
                    if (asked->value_mask & XCB_CONFIG_WINDOW_WIDTH) f->width = asked->width;
                    if (asked->value_mask & XCB_CONFIG_WINDOW_HEIGHT) f->height = asked->height;
                    place(*f);
                }
            }
            xcb_flush(c);
            std::free(e);
        }
    }).detach();
}

// The place the game keeps for its window (the frame's corner) brings the window back there
// at the next start, read as the game reads it, at once, and asked for again as the game does
// on its start; a move to a kept place puts the window there. So whether or not the manager
// names its frame, and when it places the frame: one it leaves unnamed, or places after naming
// it, is no reason to creep at each start. The outer size is the frame's.
TEST_F(SdlWindowSystem, AFramedWindowsKeptPlaceBringsItBackThereAtTheNextStart) {
    for (const FrameNamed named : {FrameNamed::Never, FrameNamed::BeforeMap, FrameNamed::ThenPlaced}) {
        SCOPED_TRACE(static_cast<int>(named));
        ASSERT_TRUE(named == FrameNamed::Never || FreshServer());
        const auto run = [this, named] {
            UseServer();
            StartFramingParentManager(display_, named);
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            xcb_connection_t* look = xcb_connect(display_.c_str(), nullptr);
            plat::Point kept{120, 90};
            const auto keep = [&](const std::string& when, plat::Window& window) {
                window.GetPos(kept.x, kept.y);
                int width = 0, height = 0;
                window.GetSize(width, height);
                std::fprintf(stderr, "%s: kept=%d,%d size=%dx%d at=%s\n", when.c_str(), kept.x, kept.y, width, height,
                             ServerPlace(look, XWindowOf(window)).c_str());
            };
            for (int start = 1; start <= 2; ++start) {
                plat::WindowDesc desc = GameWindow();
                desc.x = kept.x;
                desc.y = kept.y;
                auto window = platform.CreateWindow(desc);
                if (!window) _exit(3);
                window->GetPos(kept.x, kept.y);
                window->SetPos(kept.x, kept.y);
                FramesUntil(platform, [n = 0]() mutable { return ++n > 5; });
                keep("start " + std::to_string(start), *window);
                if (start < 2) continue;
                window->SetPos(200, 150);
                FramesUntil(platform, [n = 0]() mutable { return ++n > 5; });
                keep("moved", *window);
            }
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                    "start 1: kept=120,90 size=804x624 at=800x600\\+122\\+112\n"
                    "start 2: kept=120,90 size=804x624 at=800x600\\+122\\+112\n"
                    "moved: kept=200,150 size=804x624 at=800x600\\+202\\+172");
    }
}

// A manager that frames the window anew (as some do when it goes full screen) takes the
// keyboard from it and gives it back at once: the game, which leaves full screen when it
// is no longer in front, hears of no change. The keyboard taken for good is a change.
TEST_F(SdlWindowSystem, TheKeyboardTakenAndGivenBackAtOnceLeavesTheWindowInFront) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back);
        ASSERT_TRUE(back || FreshServer());
        const auto run = [this, back] {
            UseServer();
            plat::SdlPlatform platform;
            auto window = OpenGameWindow(platform);
            xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
            const xcb_window_t w = OurWindow(manager);
            SendFocus(manager, w, true);
            Sync(manager);
            FramesUntil(platform, [&] { return window->IsForeground(); });
            std::string heard;
            window->SetHandler([&heard](plat::Window&, const plat::Message& m) -> intptr_t {
                if (m.kind == plat::Msg::Activate) heard += m.As<plat::ActivateArgs>().active ? "+" : "-";
                return 0;
            });
            SendFocus(manager, w, false);
            if (back) SendFocus(manager, w, true);
            Sync(manager);
            FramesUntil(platform, [&] { return false; });
            std::fprintf(stderr, "heard=[%s] front=%d\n", heard.c_str(), window->IsForeground());
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), back ? "heard=\\[\\] front=1" : "heard=\\[-\\] front=0");
    }
}

// A library of GL (or of its drivers) this process has loaded, or empty.
std::string LoadedGlLibrary() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        for (const char* library : {"libGL", "libEGL", "_dri.so", "libLLVM"})
            if (line.find(library) != std::string::npos) return line.substr(line.rfind('/') + 1);
    return {};
}

// In the child: the game's window on platform (started here) and its presenter, whose
// texture's first content is the upload that comes with the first present.
std::pair<std::unique_ptr<plat::Window>, std::unique_ptr<plat::Presenter>> PresentedWindow(
    plat::SdlPlatform& platform) {
    if (!platform.Init()) _exit(2);
    auto window = platform.CreateWindow(GameWindow());
    auto presenter = window ? platform.CreatePresenter(*window) : nullptr;
    if (!presenter || !presenter->Init(800, 600)) _exit(3);
    presenter->TakeContentLost();
    return {std::move(window), std::move(presenter)};
}

// Xvfb has no graphics card: the renderer draws on the processor, and GL's libraries, its
// threads and the window remade for it were never needed.
TEST_F(SdlWindowSystem, WithoutAGraphicsCardThePresenterDrawsInSoftwareWithoutLoadingGl) {
    EXPECT_EXIT(
        {
            UseServer();
            unsetenv("SDL_RENDER_DRIVER");
            plat::SdlPlatform platform;
            const auto shown = PresentedWindow(platform);
            const bool drawn = shown.second->Present(nullptr);
            std::fprintf(stderr, "drawn=%d gl=[%s]\n", drawn, LoadedGlLibrary().c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0), "drawn=1 gl=\\[\\]");
}

// What the server shows of the window at (x, y), as 0xRRGGBB.
uint32_t ShownPixel(plat::Window& window, int x, int y) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(static_cast<plat::SdlWindow&>(window).sdl(), &wm)) return 0xFFFFFFFFu;
    XImage* image = XGetImage(wm.info.x11.display, wm.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

// The software renderer sends only what changed: each change shows with the present after
// it, beside what stayed, also after the whole picture went out elsewhere (scaled) between,
// and whatever the alpha byte the engine's blends leave in the frame.
TEST_F(SdlWindowSystem, EachChangedRectangleShowsWithThePresentAfterItBesideWhatStayed) {
    const auto run = [this] {
        UseServer();
        setenv("SDL_RENDER_DRIVER", "software", 1);
        plat::SdlPlatform platform;
        auto [window, presenter] = PresentedWindow(platform);
        std::vector<uint32_t> frame(800 * 600, 0xff336699u);
        presenter->Upload(frame.data(), 800, plat::Rect{0, 0, 800, 600});
        presenter->Present(nullptr);
        const struct {
            plat::Rect changed;
            uint32_t colour;
            bool scaledBefore;  // the whole picture went out scaled before the change
        } steps[] = {
            {{10, 20, 34, 45}, 0x00ffcc00u, false},
            {{100, 100, 130, 125}, 0xff11aa22u, false},
            {{12, 22, 20, 30}, 0x00445566u, true},
            {{700, 500, 800, 600}, 0x80abcdefu, false},
        };
        int wrong = 0;
        for (const auto& step : steps) {
            if (step.scaledBefore) {
                const plat::Rect half{0, 0, 400, 300};
                presenter->Present(&half);
            }
            for (int y = step.changed.top; y < step.changed.bottom; ++y)
                std::fill_n(frame.begin() + y * 800 + step.changed.left, step.changed.Width(), step.colour);
            presenter->Upload(frame.data(), 800, step.changed);
            presenter->Present(nullptr);
            // Corners of every change so far and a point that never changed.
            for (const auto& seen : steps) {
                for (const auto& [x, y] : {std::pair{seen.changed.left, seen.changed.top},
                                           std::pair{seen.changed.right - 1, seen.changed.bottom - 1}})
                    wrong += ShownPixel(*window, x, y) != (frame[y * 800 + x] & 0xFFFFFFu);
                if (&seen == &step) break;
            }
            wrong += ShownPixel(*window, 400, 300) != 0x336699u;
        }
        std::fprintf(stderr, "wrong=%d\n", wrong);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "wrong=0");
}

// Clicks quicker than a frame (a tap on a touchpad, a click a program makes): each frame
// hands the game one change of a button, the press in one and its release in the next, so
// that the game sees every click; what a second change holds back keeps its order.
TEST_F(SdlWindowSystem, AButtonChangesAtMostOnceAFrameAndEveryChangeComesInOrder) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        std::string frame, frames;
        window->SetHandler([&frame](plat::Window&, const plat::Message& m) -> intptr_t {
            const bool down = m.kind == plat::Msg::ButtonDown || m.kind == plat::Msg::ButtonDblClk;
            if (down || m.kind == plat::Msg::ButtonUp)
                frame += std::string(frame.empty() ? "" : " ") + (down ? "D" : "U") +
                         std::to_string(m.As<plat::ButtonArgs>().button);
            return 0;
        });
        for (int i = 0; i < 10; ++i) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t w = OurWindow(player);
        // Two clicks of the left button and a press of the right, handed over together.
        SendButton(player, w, 100, 100, true);
        SendButton(player, w, 100, 100, false);
        SendButton(player, w, 100, 100, true);
        SendButton(player, w, 100, 100, false);
        SendButton(player, w, 100, 100, true, 3);
        xcb_flush(player);
        for (int i = 0; i < 100 && std::count(frames.begin(), frames.end(), '|') < 4; ++i) {
            frame.clear();
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
            if (!frame.empty()) frames += (frames.empty() ? "" : "|") + frame;
        }
        std::fprintf(stderr, "frames=[%s]\n", frames.c_str());
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "frames=\\[D0\\|U0\\|D0\\|U0 D1\\]");
}

// A key as SDL hands it to the window: down (a repeat of a held key when repeat is set) or up.
void PushKey(plat::Window& window, SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = static_cast<plat::SdlWindow&>(window).id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
}

// In a child: the game's window with its overlay, drawn by the software renderer; each frame
// waits for events, presents the picture with the overlay over it, then runs afterEach.
struct OverlaidWindow {
    OverlaidWindow() {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        std::tie(window, presenter) = PresentedWindow(platform);
    }
    plat::SdlOverlay& overlay() { return static_cast<plat::SdlWindow&>(*window).overlay(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
            presenter->Present(nullptr);
            if (afterEach) afterEach();
        }
    }
    plat::SdlPlatform platform;
    std::unique_ptr<plat::Window> window;
    std::unique_ptr<plat::Presenter> presenter;
    std::function<void()> afterEach;
};

// A player's hands on the overlaid window's keyboard: the keyboard given to the window, and
// each key pressed or let go on the server's own keyboard, six frames following.
struct PlayerKeys {
    PlayerKeys(const std::string& display, OverlaidWindow& shown) : shown(shown) {
        player = xcb_connect(display.c_str(), nullptr);
        xcb_set_input_focus(player, XCB_INPUT_FOCUS_NONE, OurWindow(player), XCB_CURRENT_TIME);
        xcb_flush(player);
        for (int i = 0; i < 100 && !shown.window->IsForeground(); ++i) shown.Frames(1);
    }
    void Press(xcb_keysym_t symbol, bool down) {
        FakeKey(player, KeycodeOf(player, symbol), down);
        xcb_flush(player);
        shown.Frames(6);
    }
    // Pressed and let go at once: a key held over slow frames would repeat.
    void Tap(xcb_keysym_t symbol) {
        FakeKey(player, KeycodeOf(player, symbol), true);
        FakeKey(player, KeycodeOf(player, symbol), false);
        xcb_flush(player);
        shown.Frames(6);
    }
    OverlaidWindow& shown;
    xcb_connection_t* player = nullptr;
};

// A key held down repeats for whoever had its press. The press a box took, held on after
// the box went (Escape or Enter held a little long to answer it), is no press of the game's:
// it would open the game's menu or answer the question the box's answer led to. The same
// for a press of the game's that opened a box: its repeats are no press of the box's, which
// would take its default button before the player saw it. Each release reaches the game's
// key table (a message only where the box is gone), so that no key stays down.
TEST_F(SdlWindowSystem, AHeldKeyRepeatsOnlyForWhoeverHadItsPress) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::SdlOverlay& overlay = shown.overlay();
        plat::Window* window = shown.window.get();
        const auto frames = [&shown](int n) { shown.Frames(n); };
        std::string seen;
        window->SetHandler([&seen](plat::Window&, const plat::Message& m) -> intptr_t {
            if (m.kind == plat::Msg::KeyDown || m.kind == plat::Msg::KeyUp)
                seen += std::string(m.kind == plat::Msg::KeyDown ? "D" : "U") + std::to_string(m.As<plat::KeyArgs>().vk) +
                        " ";
            return 0;
        });
        plat::MessageBoxRequest ask;
        ask.text = "quit?";
        ask.buttons = plat::MessageBoxButtons::OkCancel;
        plat::MessageBoxResult answer = plat::MessageBoxResult::Ok;

        // Escape pressed on a box, which closes; held on after it.
        int box = overlay.OpenBox(ask);
        frames(3);
        PushKey(*window, SDL_SCANCODE_ESCAPE, true);
        frames(3);
        overlay.CloseBox(box);
        PushKey(*window, SDL_SCANCODE_ESCAPE, true, true);
        PushKey(*window, SDL_SCANCODE_ESCAPE, true, true);
        frames(3);
        const bool escapeHeld = shown.platform.Keys().IsDown(plat::vk::kEscape);
        PushKey(*window, SDL_SCANCODE_ESCAPE, false);
        frames(2);

        // Enter pressed for the game, which opens a box; held on over it.
        PushKey(*window, SDL_SCANCODE_RETURN, true);
        frames(2);
        box = overlay.OpenBox(ask);
        frames(3);
        PushKey(*window, SDL_SCANCODE_RETURN, true, true);
        PushKey(*window, SDL_SCANCODE_RETURN, true, true);
        frames(5);
        const bool boxAnswered = overlay.TakeAnswer(box, answer);
        PushKey(*window, SDL_SCANCODE_RETURN, false);
        frames(3);
        const bool enterHeld = shown.platform.Keys().IsDown(plat::vk::kReturn);
        std::fprintf(stderr, "escape held=%d box answered=%d enter held=%d seen=[%s]\n", escapeHeld, boxAnswered,
                     enterHeld, seen.c_str());
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "escape held=0 box answered=0 enter held=0 seen=\\[U27 D13 \\]");
}

// Text typed into the window, as SDL hands it over.
void PushText(plat::Window& window, const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = static_cast<plat::SdlWindow&>(window).id();
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

// Enter in an edit box of a dialog whose OK is not to be pressed yet (the name dialog's, a
// field still empty) keeps the keyboard there, as the system's dialogs do: the toolkit let
// go of the edit box, and what was typed after Enter was lost.
TEST_F(SdlWindowSystem, EnterInAnEditBoxKeepsTheKeyboardThere) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::SdlOverlay& overlay = shown.overlay();
        plat::Window* window = shown.window.get();
        using plat::ui::ControlKind;
        plat::ui::PageTemplate page{"", 160, 70, {}};
        page.controls.push_back({ControlKind::EditBox, 1001, "", {7, 18, 60, 15}});
        page.controls.push_back({ControlKind::PushButton, 1, "OK", {47, 48, 50, 14}, true});
        auto dialog = plat::ui::Dialog::MakePlain("name", page, false, nullptr);
        dialog->Open();
        dialog->Find(1)->enabled = false;
        overlay.OpenDialog(*dialog);
        shown.afterEach = [&dialog] { dialog->Pump(); };
        const auto frames = [&shown](int n) { shown.Frames(n); };
        frames(3);
        PushText(*window, "ab");
        frames(3);
        PushKey(*window, SDL_SCANCODE_RETURN, true);
        frames(2);
        PushKey(*window, SDL_SCANCODE_RETURN, false);
        frames(3);
        PushText(*window, "cd");
        frames(3);
        std::fprintf(stderr, "field=[%s]\n", dialog->Find(1001)->text.c_str());
        overlay.CloseDialog(*dialog);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "field=\\[abcd\\]");
}



// Enter chooses a menu-bar item as the toolkit's Space does, and its hold and its release
// stay that Space: the repeats of Enter held on the bar's quit item went to the question
// it opened as a fresh Enter and answered it, ending the game, and Enter let go once the
// menu had closed left the toolkit's Space held, so that the next Enter on the bar chose
// nothing.
// A slider the keyboard took hold of (Space on it) kept every click from the dialog's other
// controls until a key let it go: in the overlay's frames a click lets it go and counts.
TEST_F(SdlWindowSystem, AClickCountsWhileTheKeyboardHoldsADialogsSlider) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::Window* window = shown.window.get();
        using plat::ui::ControlKind;
        plat::ui::PageTemplate page{"", 160, 120, {}};
        page.controls.push_back({ControlKind::TrackBar, 1002, "", {7, 4, 146, 12}});
        // A button over the rest of the dialog, the window's middle among it.
        page.controls.push_back({ControlKind::PushButton, 2, "Cancel", {0, 24, 160, 96}});
        int clicks = 0;
        auto dialog = plat::ui::Dialog::MakePlain("slider", page, false,
                                                  [&clicks](plat::ui::Dialog&, int, int id, uint32_t code) {
                                                      clicks += id == 2 && code == plat::ui::Dialog::kChanged;
                                                      return true;
                                                  });
        dialog->Open();
        shown.overlay().OpenDialog(*dialog);
        shown.afterEach = [&dialog] { dialog->Pump(); };
        shown.Frames(3);
        // Up brings the keyboard to the slider (a first key may only show where it is), and
        // Space takes hold of it.
        for (const SDL_Scancode code : {SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_SPACE}) {
            PushKey(*window, code, true);
            shown.Frames(2);
            PushKey(*window, code, false);
            shown.Frames(2);
        }
        const int byKeys = clicks;
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t ours = OurWindow(player);
        xcb_warp_pointer(player, XCB_WINDOW_NONE, ours, 0, 0, 0, 0, 400, 300);
        xcb_flush(player);
        shown.Frames(3);
        SendButton(player, ours, 400, 300);
        xcb_flush(player);
        shown.Frames(3);
        SendButton(player, ours, 400, 300, false);
        xcb_flush(player);
        shown.Frames(3);
        std::fprintf(stderr, "by keys %d, by the pointer %d\n", byKeys, clicks - byKeys);
        shown.overlay().CloseDialog(*dialog);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "by keys 0, by the pointer 1");
}

// The pointer brought to (x, y) of the window (which stands at the root's corner, without a
// window manager) by the server's own pointer, and a click of its left button there.
void ClickAt(xcb_connection_t* player, int x, int y, OverlaidWindow& shown) {
    FakeInput(player, XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    xcb_flush(player);
    shown.Frames(3);
    for (const bool press : {true, false}) {
        FakeInput(player, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1);
        xcb_flush(player);
        shown.Frames(3);
    }
}

// A sheet of four pages ("page 0" to "page 3") standing in the overlaid window, each page
// with the controls given, and where its tabs are drawn.
struct ShownSheet {
    explicit ShownSheet(OverlaidWindow& shown, const std::vector<plat::ui::ControlTemplate>& controls = {})
        : shown(shown) {
        std::vector<plat::ui::PageTemplate> pages(4);
        for (size_t page = 0; page < pages.size(); ++page) pages[page] = {"page " + std::to_string(page), 160, 80, controls};
        sheet = plat::ui::Dialog::MakeSheet("sheet", std::move(pages), 0, nullptr);
        sheet->Open();
        shown.overlay().OpenDialog(*sheet);
        shown.afterEach = [this] { sheet->Pump(); };
        shown.Frames(3);
        ImGui::SetCurrentContext(shown.overlay().Toolkit());
        bar = ImGui::GetCurrentContext()->TabBars.GetByIndex(0);
    }
    ~ShownSheet() { shown.overlay().CloseDialog(*sheet); }
    // A point of a tab's row, across its width from 0 (its left edge) to 1.
    std::pair<int, int> TabPoint(int page, float across) const {
        const ImGuiTabItem& tab = bar->Tabs[page];
        return {static_cast<int>(bar->BarRect.Min.x + tab.Offset + tab.Width * across),
                static_cast<int>((bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f)};
    }
    // The colour the server shows on a tab's face, beside its left edge.
    uint32_t TabColour(int page) const {
        const auto [x, y] = TabPoint(page, 0.0f);
        return ShownPixel(*shown.window, x + 2, y);
    }
    OverlaidWindow& shown;
    std::unique_ptr<plat::ui::Dialog> sheet;
    const ImGuiTabBar* bar = nullptr;
};

// Ctrl+Tab and Ctrl+Shift+Tab, each pressed and let go, the modifiers held around the Tab.
void CtrlTab(PlayerKeys& keys, bool back) {
    const xcb_keysym_t ctrl = 0xffe3, shift = 0xffe1, tab = 0xff09;
    keys.Press(ctrl, true);
    if (back) keys.Press(shift, true);
    keys.Tap(tab);
    if (back) keys.Press(shift, false);
    keys.Press(ctrl, false);
}

// A click on a tab, the pointer left resting there, then Ctrl+Tab: the tab clicked stayed
// lit beside the tab of the page shown, and kept so at every later Ctrl+Tab. The tabs lit
// are read off the window: an unlit tab shows the colour two tabs or more share.
TEST_F(SdlWindowSystem, CtrlTabAfterAClickOnATabLightsOnlyTheShownPagesTab) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        ShownSheet sheet(shown);
        const auto lit = [&] {
            std::vector<uint32_t> colours;
            for (int page = 0; page < sheet.bar->Tabs.Size; ++page) colours.push_back(sheet.TabColour(page));
            std::string pages;
            for (size_t page = 0; page < colours.size(); ++page)
                if (std::count(colours.begin(), colours.end(), colours[page]) < 2) pages += std::to_string(page);
            return pages + "/" + std::to_string(sheet.sheet->CurrentPage());
        };
        PlayerKeys keys(display_, shown);
        const auto [x, y] = sheet.TabPoint(2, 0.5f);
        ClickAt(keys.player, x, y, shown);
        std::string seen = lit();
        for (const bool back : {false, false, true}) {
            CtrlTab(keys, back);
            seen += " " + lit();
        }
        std::fprintf(stderr, "lit/shown: %s\n", seen.c_str());
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "lit/shown: 2/2 3/3 0/0 3/3\n");
}

// Ctrl+Tab from a page's control left the keyboard on that control of the page gone: the new
// page's tab showed in the colour of a sheet without the keyboard, and the next arrow did not
// move along the tabs. The keyboard goes to the new page's tab, which shows as bright as a
// click leaves a tab under the pointer; Right then turns to the next page, and after
// Ctrl+Shift+Tab, Tab goes on from the tab to the page's button, and the next to its edit box,
// which then takes what is typed.
TEST_F(SdlWindowSystem, CtrlTabTakesTheKeyboardToTheNewPagesTab) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        using plat::ui::ControlKind;
        ShownSheet sheet(shown, {{ControlKind::PushButton, 10, "one", {7, 4, 60, 14}},
                                 {ControlKind::EditBox, 11, "", {7, 30, 60, 12}}});
        PlayerKeys keys(display_, shown);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        std::string pages;
        const auto note = [&] { pages += std::to_string(sheet.sheet->CurrentPage()) + " "; };
        CtrlTab(keys, false);
        note();
        const uint32_t afterCtrlTab = sheet.TabColour(1);
        keys.Tap(0xff53);  // Right
        note();
        CtrlTab(keys, true);
        note();
        const auto typing = [&g] { return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID; };
        keys.Tap(0xff09);  // Tab
        const bool typingOnButton = typing();
        keys.Tap(0xff09);
        const bool typingInEdit = typing();
        // A click on the last tab, the pointer resting there.
        const auto [x, y] = sheet.TabPoint(3, 0.5f);
        ClickAt(keys.player, x, y, shown);
        note();
        const bool clickLook = sheet.TabColour(3) == afterCtrlTab;
        std::fprintf(stderr, "pages %styping %d%d, as a click %d\n", pages.c_str(), typingOnButton, typingInEdit, clickLook);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "pages 1 2 1 3 typing 01, as a click 1\n");
}

// A slider the pointer clicked has the keyboard, and its keys move it as a track bar's do:
// Right and Left a line, Page Down and Page Up a page, Home and End to its ends. They did
// nothing until Space took hold of it, the arrows moving the keyboard to the button beside it.
// While the pointer still holds the knob, the keys are not the slider's: the knob stays under
// the pointer, and its one move ends with the release.
TEST_F(SdlWindowSystem, ASliderClickedTakesItsStepsFromTheKeys) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        using plat::ui::ControlKind;
        plat::ui::PageTemplate page{"", 200, 60, {}};
        // The keyboard starts on the first control, the button below: the click takes it.
        page.controls.push_back({ControlKind::PushButton, 4, "below", {7, 30, 40, 12}});
        page.controls.push_back({ControlKind::TrackBar, 1002, "", {7, 4, 140, 12}});
        page.controls.push_back({ControlKind::PushButton, 3, "other", {150, 4, 40, 12}});
        std::string seen;
        auto dialog = plat::ui::Dialog::MakePlain("slider", page, false,
                                                  [&seen](plat::ui::Dialog& d, int, int id, uint32_t code) {
                                                      if (id == 1002 && code == plat::ui::Dialog::kEndTrack)
                                                          seen += std::to_string(d.Find(1002)->pos) + " ";
                                                      if (id != 1002 && code == plat::ui::Dialog::kChanged)
                                                          seen += "pressed" + std::to_string(id) + " ";
                                                      return true;
                                                  });
        dialog->Open();
        plat::ui::Control& slider = *dialog->Find(1002);
        slider.rangeMax = 100;
        slider.step = 10;
        slider.pos = 50;
        shown.overlay().OpenDialog(*dialog);
        shown.afterEach = [&dialog] { dialog->Pump(); };
        PlayerKeys keys(display_, shown);
        xcb_connection_t* player = keys.player;
        shown.Frames(3);
        // The slider's middle, where the toolkit drew it.
        ImGui::SetCurrentContext(shown.overlay().Toolkit());
        const ImGuiWindow* drawn = ImGui::FindWindowByName("slider###dialog");
        if (!drawn) _exit(4);
        const int x = static_cast<int>(drawn->Pos.x + drawn->WindowPadding.x + 77.0f * 1.75f);
        const int y = static_cast<int>(drawn->Pos.y + drawn->TitleBarHeight() + drawn->WindowPadding.y + 10.0f * 1.75f);
        const xcb_keysym_t right = 0xff53, left = 0xff51, home = 0xff50, end = 0xff57, pageUp = 0xff55,
                           pageDown = 0xff56;
        FakeInput(player, XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        xcb_flush(player);
        shown.Frames(3);
        FakeInput(player, XCB_BUTTON_PRESS, 1);
        xcb_flush(player);
        shown.Frames(3);
        seen = "held: ";
        for (const xcb_keysym_t key : {right, end, pageUp}) keys.Tap(key);
        FakeInput(player, XCB_BUTTON_RELEASE, 1);
        xcb_flush(player);
        shown.Frames(3);
        seen += "| ";
        for (const xcb_keysym_t key : {end, left, left, right, home, pageDown, pageDown, pageUp}) keys.Tap(key);
        std::fprintf(stderr, "seen=[%s]\n", seen.c_str());
        shown.overlay().CloseDialog(*dialog);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "seen=\\[held: 50 \\| 100 90 80 90 0 10 20 10 \\]");
}

// The session asks the game to end (SIGTERM, SIGHUP) while a box stands, one that nothing
// answers: a global save that cannot be written at the end. The box waited for OK, in the
// window or, the window gone, in one of its own, and the game went on running. Each box is
// said on stderr instead and answered at once as Escape answers it.
TEST_F(SdlWindowSystem, AfterTheSessionAsksTheGameToEndBoxesAreSaidOnStderrAndWaitForNobody) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const auto run = [this, signal] {
            UseServer();
            auto shown = std::make_unique<OverlaidWindow>();
            plat::SdlMessageSink boxes(shown->platform);
            plat::SetMessageSink(&boxes);
            std::string answers;
            {
                plat::ui::WindowMessageSink inWindow(*shown->window);
                shown->Frames(3);
                // Sent while the first box stands in the window.
                std::thread([signal] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    kill(getpid(), signal);
                }).detach();
                answers += std::to_string(static_cast<int>(plat::ShowMessageBox("game", "standing"))) + " ";
                answers += std::to_string(static_cast<int>(plat::ShowMessageBox("game", "after it"))) + " ";
            }
            shown.reset();
            answers += std::to_string(static_cast<int>(
                plat::ShowMessageBox("game", "no window", plat::MessageBoxButtons::YesNo)));
            std::fprintf(stderr, "answers %s\n", answers.c_str());
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                    "\\[game\\] standing\n\\[game\\] after it\n\\[game\\] no window\nanswers 1 1 7\n");
    }
}

// Before the game's window is made (settings that cannot be read), a box stands in a window
// of its own. The session's request to end, come while it is shown, ends it as Escape would.
TEST_F(SdlWindowSystem, TheSessionsEndClosesABoxStandingInItsOwnWindow) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const auto run = [this, signal] {
            UseServer();
            plat::SdlPlatform platform;
            if (!platform.Init()) _exit(2);
            plat::SdlMessageSink boxes(platform);
            plat::SetMessageSink(&boxes);
            std::thread([display = display_, signal] {
                xcb_connection_t* look = xcb_connect(display.c_str(), nullptr);
                for (xcb_window_t box = XCB_WINDOW_NONE; box == XCB_WINDOW_NONE || !Mapped(look, box);
                     box = OurWindow(look))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                xcb_disconnect(look);
                kill(getpid(), signal);
            }).detach();
            const plat::MessageBoxResult answer =
                plat::ShowMessageBox("game", "no game window yet", plat::MessageBoxButtons::YesNo);
            std::fprintf(stderr, "answer %d\n", static_cast<int>(answer));
            _exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "\\[game\\] no game window yet\nanswer 7\n");
    }
}

TEST_F(SdlWindowSystem, EnterHeldOnAMenuItemStaysTheMenusPress) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::SdlOverlay& overlay = shown.overlay();
        plat::Window* window = shown.window.get();
        plat::ui::MenuItem quit;
        quit.captionSjis = "&Quit";
        quit.id = 7;
        plat::ui::MenuItem file;
        file.kind = plat::ui::ItemKind::Popup;
        file.captionSjis = "&File";
        file.items = {quit};
        const plat::ui::Menu menu{file};
        overlay.SetMenu(&menu);
        plat::MessageBoxRequest ask;
        ask.text = "quit?";
        ask.buttons = plat::MessageBoxButtons::OkCancel;
        int chosen = 0, box = 0;
        window->SetHandler([&](plat::Window& w, const plat::Message& m) -> intptr_t {
            if (m.kind == plat::Msg::Command && m.As<plat::CommandArgs>().id == 7 && ++chosen == 1)
                box = overlay.OpenBox(ask);
            return w.DefaultProc(m);
        });
        const auto frames = [&shown](int n) { shown.Frames(n); };
        // Quit chosen by the keyboard: Enter pressed on it, repeated as many times, let go.
        const auto chooseQuit = [&](int repeats) {
            overlay.EnterMenuBar();
            frames(2);
            PushKey(*window, SDL_SCANCODE_DOWN, true);
            frames(2);
            PushKey(*window, SDL_SCANCODE_DOWN, false);
            frames(2);
            PushKey(*window, SDL_SCANCODE_RETURN, true);
            frames(3);
            for (int i = 0; i < repeats; ++i) {
                PushKey(*window, SDL_SCANCODE_RETURN, true, true);
                frames(2);
            }
            PushKey(*window, SDL_SCANCODE_RETURN, false);
            frames(3);
        };
        frames(3);
        chooseQuit(3);  // held on over the question it opens
        plat::MessageBoxResult answer = plat::MessageBoxResult::Ok;
        const bool answered = overlay.TakeAnswer(box, answer);
        overlay.CloseBox(box);
        frames(3);
        chooseQuit(0);  // let go after the menu closed
        chooseQuit(0);
        std::fprintf(stderr, "question answered=%d chosen=%d\n", answered, chosen);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "question answered=0 chosen=3");
}



// Alt is a lone Alt, whose release puts the keyboard on the menu bar, only when pressed and
// let go in the window. Held as the keyboard leaves (the player clicks another window) and
// let go there: SDL lets go of the keys held as the keyboard leaves, and that release put the
// keyboard on the bar of a window no longer in front, where the player's keys went on coming
// back. Held elsewhere as the keyboard comes back and let go in the window: SDL presses the
// modifiers held as the keyboard comes, and that press counted. Held as a window manager
// moves the window (Alt and a drag), whose click the game never sees: the release put the
// keyboard on the bar, and the next Enter opened a menu instead of turning the page.
TEST_F(SdlWindowSystem, AltIsALoneAltOnlyWhenPressedAndLetGoInTheWindow) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        auto window = OpenGameWindow(platform);
        int menus = 0;
        window->SetHandler([&menus](plat::Window& w, const plat::Message& m) -> intptr_t {
            menus += m.kind == plat::Msg::SysCommand && m.As<plat::SysCommandArgs>().command == plat::kScKeyMenu;
            return w.DefaultProc(m);
        });
        const auto frames = [&platform](int most, const std::function<bool()>& done) {
            for (int frame = 0; frame < most && !done(); ++frame) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        };
        const auto altHeld = [&platform] { return platform.Keys().IsDown(plat::vk::kMenu); };
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t w = OurWindow(player);
        const xcb_keycode_t alt = KeycodeOf(player, 0xffe9);  // the left Alt
        const auto press = [&](bool down) {
            FakeKey(player, alt, down);
            xcb_flush(player);
        };
        // The keyboard to window to, or to none.
        const auto focus = [&](xcb_window_t to) {
            xcb_set_input_focus(player, XCB_INPUT_FOCUS_NONE, to, XCB_CURRENT_TIME);
            xcb_flush(player);
            frames(100, [&] { return window->IsForeground() == (to == w); });
        };
        std::string seen;
        const auto count = [&](const char* name) {
            frames(10, [] { return false; });
            seen += std::string(name) + "=" + std::to_string(menus) + " ";
            menus = 0;
        };
        focus(w);
        press(true);
        press(false);
        count("in the window");
        press(true);
        frames(100, altHeld);
        focus(XCB_NONE);
        press(false);
        count("let go elsewhere");
        press(true);
        focus(w);
        frames(100, altHeld);
        press(false);
        frames(100, [&] { return !altHeld(); });
        count("pressed elsewhere");
        // Held as a manager moves the window (its Alt and drag), whose press never reaches it.
        press(true);
        frames(100, altHeld);
        int x = 0, y = 0;
        window->GetPos(x, y);
        const uint32_t place[] = {static_cast<uint32_t>(x + 40), static_cast<uint32_t>(y + 30)};
        xcb_configure_window(player, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        xcb_flush(player);
        frames(100, [&] {
            int nx = 0, ny = 0;
            window->GetPos(nx, ny);
            return nx != x || ny != y;
        });
        press(false);
        frames(100, [&] { return !altHeld(); });
        count("moved meanwhile");
        std::fprintf(stderr, "menus: %s\n", seen.c_str());
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "menus: in the window=1 let go elsewhere=0 pressed elsewhere=0 moved meanwhile=0 ");
}

// Alt+F4 asks to close the window while a dialog or the menu bar has the keyboard, as a
// window manager's binding of it does: the overlay took the key, and without a manager the
// game could not be closed until the dialog was done. F4 alone, or its repeats, ask nothing.
TEST_F(SdlWindowSystem, AltF4AsksToCloseWhileADialogOrTheMenuBarHasTheKeyboard) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::SdlOverlay& overlay = shown.overlay();
        plat::Window* window = shown.window.get();
        int closes = 0;
        window->SetHandler([&closes](plat::Window& w, const plat::Message& m) -> intptr_t {
            if (m.kind == plat::Msg::Close) return ++closes, 0;
            return w.DefaultProc(m);
        });
        plat::ui::PageTemplate page{"", 160, 70, {}};
        page.controls.push_back({plat::ui::ControlKind::PushButton, 1, "OK", {47, 48, 50, 14}, true});
        auto dialog = plat::ui::Dialog::MakePlain("sheet", page, false, nullptr);
        dialog->Open();
        overlay.OpenDialog(*dialog);
        shown.afterEach = [&dialog] { dialog->Pump(); };
        PlayerKeys keys(display_, shown);
        const xcb_keysym_t alt = 0xffe9, f4 = 0xffc1;
        const auto press = [&keys](xcb_keysym_t symbol, bool down) { keys.Press(symbol, down); };
        std::string seen;
        const auto note = [&](const char* name) {
            seen += std::string(name) + "=" + std::to_string(closes) + " ";
            closes = 0;
        };
        press(f4, true);
        press(f4, false);
        note("f4");
        press(alt, true);
        press(f4, true);
        press(f4, true);  // held: the server repeats it
        press(f4, false);
        press(alt, false);
        note("dialog");
        overlay.CloseDialog(*dialog);
        shown.afterEach = nullptr;
        plat::ui::MenuItem file;
        file.kind = plat::ui::ItemKind::Popup;
        file.captionSjis = "&File";
        plat::ui::MenuItem quit;
        quit.captionSjis = "&Quit";
        quit.id = 7;
        file.items = {quit};
        const plat::ui::Menu menu{file};
        overlay.SetMenu(&menu);
        overlay.EnterMenuBar();
        shown.Frames(3);
        const bool onBar = overlay.TakesKeys();
        press(alt, true);
        press(f4, true);
        press(f4, false);
        press(alt, false);
        note("bar");
        std::fprintf(stderr, "closes: %son the bar=%d\n", seen.c_str(), onBar);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "closes: f4=0 dialog=1 bar=1 on the bar=1");
}

// The letters the bar's captions mark work as the underline promises: Alt with a title's
// letter opens its menu (a lone Alt, then the letter, too), and in an open menu an item's
// letter chooses it or opens its submenu. Alt with a letter no title marks ends the menu it
// began and reaches the game, a letter no item of the open menu marks leaves it open, and
// keys while no menu is open and Alt is up are the game's. The window's owner shows the bar
// on the key-menu command and takes it away at a choice or when the menu closed, as the game does.
TEST_F(SdlWindowSystem, TheLettersTheMenusMarkOpenAndChooseWhatTheyMark) {
    const auto run = [this] {
        UseServer();
        OverlaidWindow shown;
        plat::SdlOverlay& overlay = shown.overlay();
        plat::Window* window = shown.window.get();
        using plat::ui::ItemKind;
        const auto item = [](ItemKind kind, const char* caption, int id = 0, bool grayed = false,
                             std::vector<plat::ui::MenuItem> items = {}) {
            return plat::ui::MenuItem{kind, caption, id, false, false, grayed, false, std::move(items)};
        };
        const plat::ui::Menu menu{
            item(ItemKind::Popup, "&File", 0, false,
                 {item(ItemKind::Command, "&New", 1), item(ItemKind::Popup, "&Sub", 0, false, {item(ItemKind::Command, "&Deep", 3)}),
                  item(ItemKind::Command, "&Undo", 4, true), item(ItemKind::Command, "&Quit\tAlt+X", 2)}),
            item(ItemKind::Popup, "&Edit", 0, true, {item(ItemKind::Command, "&Copy", 5)}),
        };
        std::string seen;
        window->SetHandler([&](plat::Window& w, const plat::Message& m) -> intptr_t {
            const int vk = m.As<plat::KeyArgs>().vk;
            if (m.kind == plat::Msg::SysCommand && m.As<plat::SysCommandArgs>().command == plat::kScKeyMenu)
                overlay.SetMenu(&menu);
            if (m.kind == plat::Msg::Command) seen += "chose" + std::to_string(m.As<plat::CommandArgs>().id) + " ";
            if (m.kind == plat::Msg::MenuClosed) seen += "closed ";
            if ((m.kind == plat::Msg::KeyDown || m.kind == plat::Msg::SysKeyDown) && vk >= 'A' && vk <= 'Z')
                seen += std::string(m.kind == plat::Msg::SysKeyDown ? "alt+" : "") + static_cast<char>(vk) + " ";
            if (m.kind == plat::Msg::Command || m.kind == plat::Msg::MenuClosed) overlay.SetMenu(nullptr);
            return w.DefaultProc(m);
        });
        PlayerKeys keys(display_, shown);
        const auto press = [&keys](xcb_keysym_t symbol, bool down) { keys.Press(symbol, down); };
        const auto tap = [&](xcb_keysym_t symbol) {
            press(symbol, true);
            press(symbol, false);
        };
        const auto withAlt = [&](xcb_keysym_t symbol) {
            press(0xffe9, true);
            tap(symbol);
            press(0xffe9, false);
        };
        withAlt('f');  // File opens
        tap('q');      // Quit
        tap(0xffe9);   // a lone Alt: the keyboard on the titles
        tap('f');
        tap('n');      // New
        withAlt('f');
        tap('s');      // Sub opens
        tap('d');      // Deep
        seen += "| ";
        withAlt('z');  // no title: the menu ends, the letter is the game's
        withAlt('e');  // a greyed title: the same
        press(0xffe3, true);
        withAlt('f');  // with Ctrl as well: no menu's
        press(0xffe3, false);
        tap('p');      // no menu, no Alt: the game's
        seen += "| ";
        withAlt('f');
        tap('u');      // greyed: nothing
        tap('w');      // no item: nothing
        const bool open = overlay.PopupOpen();
        tap(0xff1b);
        tap(0xff1b);
        std::fprintf(stderr, "seen=[%s] open=%d\n", seen.c_str(), open);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0),
                "seen=\\[alt\\+F chose2 chose1 alt\\+F chose3 \\| alt\\+Z closed alt\\+E closed alt\\+F P \\| alt\\+F closed \\] "
                "open=1");
}

}  // namespace
