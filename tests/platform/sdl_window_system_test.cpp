// The SDL backend against a real window system: a private Xvfb that dies under the calls
// that make the window and its renderer, window managers that never grant a map, the
// pointer and the clicks as the server hands them over. Each case runs in a child of its
// own (the loss is for the whole process), bounded by an alarm: a call that waits for ever
// kills the child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/server_wait.h"

namespace {

// Our server's screen: a size no other server on the machine is likely to have.
constexpr uint16_t kScreenWidth = 1016, kScreenHeight = 760;

class SdlWindowSystem : public testing::Test {
protected:
    void SetUp() override {
        if (!FreshServer()) GTEST_SKIP() << "no Xvfb of our own to run the window system on";
    }

    // Servers of other programs may share the machine's socket names: a display whose
    // number a starting server took can still lead to another one. Tried again.
    bool FreshServer() {
        StopServer();
        display_.clear();
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) StartServer();
        return !display_.empty();
    }

    void TearDown() override { StopServer(); }

    void StartServer() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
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
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        const std::string display =
            got > 0 ? ":" + std::string(number, number + got - (number[got - 1] == '\n' ? 1 : 0)) : std::string();
        if (!display.empty() && Ours(display)) {
            display_ = display;
            return;
        }
        StopServer();
    }

    static bool Ours(const std::string& display) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        bool ours = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            ours = screen->width_in_pixels == kScreenWidth && screen->height_in_pixels == kScreenHeight;
        }
        xcb_disconnect(c);
        return ours;
    }

    void StopServer() {
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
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
            xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
            const bool gone = xcb_connection_has_error(c) != 0;
            xcb_disconnect(c);
            if (gone) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t server_ = -1;
    std::string display_;
};

// A window manager that takes every map request and grants none; named, it announces
// itself as managers do. Answered only once the redirect stands.
xcb_connection_t* HoldingManager(const std::string& display, const char* name) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
    if (name) {
        auto atom = [c](const char* n) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(n)), n), nullptr);
            const xcb_atom_t a = r->atom;
            free(r);
            return a;
        };
        const xcb_window_t check = xcb_generate_id(c);
        xcb_create_window(c, 0, check, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<uint32_t>(std::strlen(name)), name);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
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

// A press of the left button on window w at (x, y), as the server sends one.
void SendPress(xcb_connection_t* c, xcb_window_t w, int16_t x, int16_t y) {
    xcb_button_press_event_t press{};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;
    press.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    press.event = w;
    press.same_screen = 1;
    press.event_x = x;
    press.event_y = y;
    // The event is 32 bytes on the wire, as xcb_send_event expects.
    char event[32] = {};
    std::memcpy(event, &press, sizeof press);
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_BUTTON_PRESS, event);
}

plat::WindowDesc GameWindow() {
    plat::WindowDesc desc;
    desc.titleSjis = "game";
    desc.width = 800;
    desc.height = 600;
    desc.visible = true;
    return desc;
}

// The wait ends at the bound, saying what it found; the map is asked for again, so that the
// manager that follows the one that held it maps the window.
TEST_F(SdlWindowSystem, AMapTheWindowManagerNeverGrantsEndsAfterTheBoundAndTheNextManagerMapsTheWindow) {
    const struct {
        const char* holder;
        const char* said;
    } cases[] = {
        {nullptr, "not mapped within 300 ms, and no window manager was found running"},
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
// now is over the window, and a click there without a motion acts there.
TEST_F(SdlWindowSystem, APointerAtRestReadsWhereItIsOverAWindowMovedUnderIt) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        if (!platform.Init()) _exit(2);
        auto window = platform.CreateWindow(GameWindow());
        if (!window) _exit(3);
        plat::Point pressed{-1, -1};
        window->SetHandler([&pressed](plat::Window&, const plat::Message& m) -> intptr_t {
            if (m.kind == plat::Msg::ButtonDown) pressed = m.As<plat::ButtonArgs>().at;
            return 0;
        });
        xcb_connection_t* player = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(player)).data->root;
        xcb_warp_pointer(player, XCB_WINDOW_NONE, root, 0, 0, 0, 0, 200, 150);
        xcb_flush(player);
        int x = 0, y = 0;
        for (int frame = 0; frame < 100 && !(x == 200 && y == 150); ++frame) {
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
            window->GetCursorPos(x, y);
        }
        window->SetPos(37, 21);
        for (int frame = 0; frame < 100 && !(x == 37 && y == 21); ++frame) {
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
            window->GetClientPos(x, y);
        }
        window->GetCursorPos(x, y);
        SendPress(player, OurWindow(player), 163, 129);
        xcb_flush(player);
        for (int frame = 0; frame < 100 && pressed.x < 0; ++frame)
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        std::fprintf(stderr, "at %d,%d pressed at %d,%d\n", x, y, pressed.x, pressed.y);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "at 163,129 pressed at 163,129");
}

// The click that gives the window the focus (a manager hands the focus over just before it
// lets the press through) reaches the game.
TEST_F(SdlWindowSystem, TheClickThatGivesTheWindowTheFocusReachesTheGame) {
    const auto run = [this] {
        UseServer();
        plat::SdlPlatform platform;
        if (!platform.Init()) _exit(2);
        auto window = platform.CreateWindow(GameWindow());
        if (!window) _exit(3);
        int presses = 0;
        window->SetHandler([&presses](plat::Window&, const plat::Message& m) -> intptr_t {
            presses += m.kind == plat::Msg::ButtonDown;
            return 0;
        });
        for (int frame = 0; frame < 10; ++frame) platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t w = OurWindow(manager);
        // The focus, then the press, handed over together.
        xcb_focus_in_event_t in{};
        in.response_type = XCB_FOCUS_IN;
        in.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        in.event = w;
        in.mode = XCB_NOTIFY_MODE_NORMAL;
        char focus[32] = {};
        std::memcpy(focus, &in, sizeof in);
        xcb_send_event(manager, 0, w, XCB_EVENT_MASK_FOCUS_CHANGE, focus);
        SendPress(manager, w, 100, 100);
        xcb_flush(manager);
        for (int frame = 0; frame < 50 && presses == 0; ++frame)
            platform.WaitUntil(plat::CurrentClock().NowMs() + 10);
        std::fprintf(stderr, "presses=%d\n", presses);
        _exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "presses=1");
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

}  // namespace
