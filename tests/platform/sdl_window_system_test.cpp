// The SDL backend against a real window system that goes wrong at start: a private Xvfb
// that dies under the calls that make the window and its renderer, and a window manager
// that never grants a map. Each case runs in a child of its own (the loss is for the whole
// process), bounded by an alarm: a call that waits for ever kills the child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

plat::WindowDesc GameWindow() {
    plat::WindowDesc desc;
    desc.titleSjis = "game";
    desc.width = 800;
    desc.height = 600;
    desc.visible = true;
    return desc;
}

TEST_F(SdlWindowSystem, AMapTheWindowManagerNeverGrantsEndsAfterTheBoundAndTheGameGoesOn) {
    EXPECT_EXIT(
        {
            UseServer();
            // A window manager that takes every map request and grants none.
            xcb_connection_t* manager = xcb_connect(display_.c_str(), nullptr);
            const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
            xcb_change_window_attributes(manager, xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root,
                                         XCB_CW_EVENT_MASK, &redirect);
            // Answered only once the redirect stands.
            free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
            plat::SdlPlatform platform;
            plat::SetMapBound(std::chrono::milliseconds(300));
            if (!platform.Init()) _exit(2);
            auto window = platform.CreateWindow(GameWindow());
            auto presenter = window ? platform.CreatePresenter(*window) : nullptr;
            const bool drawn = presenter && presenter->Init(800, 600);
            std::fprintf(stderr, "window=%d drawn=%d lost=%d\n", window != nullptr, drawn,
                         plat::IsServerConnectionLost());
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "has not shown the window within 300 ms(.|\n)*window=1 drawn=1 lost=0");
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
