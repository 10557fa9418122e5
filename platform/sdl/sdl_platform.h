// The play backend over SDL2: windows, their events turned into plat::Message values,
// the frame wait as a blocking wait for events with a deadline, presenters over SDL's
// renderer (a streaming texture scaled into the client area) or over the window's own
// surface, and message boxes. Only this folder sees SDL.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/window.h"

struct SDL_Window;
union SDL_Event;

namespace plat {

class SdlPresenterBase;
class SdlPcmOutputAside;

// A call waiting on the window system (server_wait.h) that may wait for a window manager to
// map window (or the window SDL makes anew in its place): that wait ends after the map
// bound, saying once what it found, and the program goes on with the window unmapped until
// a manager maps it. False when the window system is lost.
bool CallWaitingOnMap(SDL_Window* window, const std::function<void()>& call);
// How long a map is waited for (five seconds); tests shorten it.
void SetMapBound(std::chrono::milliseconds bound);
// Asks again, once a second, for the map of each shown window whose map a manager left
// undone past the bound: the manager may have ended since, and the next one takes over only
// windows that are mapped or ask to be. Each frame loop calls it.
void AskForSwallowedMaps();

class SdlWindow final : public Window {
public:
    SdlWindow(Platform& platform, SDL_Window* window);
    ~SdlWindow() override;

    bool IsOpen() const override { return window_ != nullptr; }
    void Destroy() override;
    void SetTitle(const std::string& sjis) override;
    std::string GetTitle() const override;
    void GetPos(int& x, int& y) const override;
    void GetClientPos(int& x, int& y) const override;
    void SetPos(int x, int y) override;
    void GetClientSize(int& width, int& height) const override;
    void SetClientSize(int width, int height) override;
    void GetSize(int& width, int& height) const override;
    void Show(bool visible) override;
    bool IsVisible() const override;
    bool IsForeground() const override;
    bool IsMinimized() const override;
    bool IsMaximized() const override;
    void Maximize() override;
    void Restore() override;
    void SetResizable(bool resizable) override;
    void SetTopMost(bool topMost) override;
    void Raise() override;
    void SetFullScreen(bool fullScreen) override;
    bool IsFullScreen() const override;
    bool GetCursorPos(int& x, int& y) const override;
    void SetCursorPos(int x, int y) override;
    void SetIcon(const uint32_t* argb, int width, int height) override;
    ui::Overlay* Ui() override { return &overlay_; }
    SdlOverlay& overlay() { return overlay_; }

    // The SDL window, or null once destroyed or once the window system is gone.
    SDL_Window* sdl() const;
    uint32_t id() const { return id_; }
    // Alt went down with no other key since: its release opens the menu.
    bool loneAlt = false;
    // Alt was held elsewhere as the keyboard came to the window, and is not let go yet.
    bool altHeldOnArrival = false;
    // The keyboard left and is already on its way back: neither move is the game's news.
    bool focusReturning = false;

protected:
    void OnDispatched(const Message& message, bool reachedDefault) override;
    void OnCaptureChanged(bool captured) override;
    void OnCursorChanged() override;

private:
    // Where the pointer is over the window. SDL moves its own idea of it with motion only:
    // a crossing into the window (after the first) or a move of the window under a still
    // pointer leaves it stale, and the server is asked instead, once until the next motion.
    bool AskPointer(int& x, int& y) const;
    void PointerStale();
    // After a move of ours: the motions the server sent before it are placed in the window
    // where it stood, and go unread.
    void DropMotionBeforeMove();
    friend class SdlPlatform;
    bool pointerTracked_ = false;
    mutable bool pointerAsked_ = false;
    mutable int askedX_ = 0, askedY_ = 0;

    SDL_Window* window_;
    uint32_t id_;
    SdlOverlay overlay_{*this};
};

class SdlPlatform final : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;

    // Starts SDL's video; false (with SDL's reason on stderr) when there is no display.
    bool Init();

    std::unique_ptr<Window> CreateWindow(const WindowDesc& desc) override;
    std::unique_ptr<Presenter> CreatePresenter(Window& window) override;
    std::unique_ptr<Presenter> CreateSoftwarePresenter(Window& window) override;
    std::vector<DisplayMode> DisplayModes() const override;
    using Platform::WaitUntil;
    void WaitUntil(uint32_t deadlineMs, uint32_t restUntilMs) override;
    Rect ScreenBounds() const override;
    // Takes the output OpenPcmOutputAside began to open, else opens one.
    std::unique_ptr<PcmOutput> OpenPcmOutput() override;
    // Begins opening the sound output on a thread of its own, while the program makes its
    // window and renderer; after Init, before any other sound is opened.
    void OpenPcmOutputAside();
    // Waits for that open to end, the output kept for OpenPcmOutput.
    void AwaitPcmOutputAside();

    // Presenters register themselves so that device resets and window loss reach them.
    void AddPresenter(SdlPresenterBase* presenter);
    void RemovePresenter(SdlPresenterBase* presenter);
    // The presenter of window that draws its overlay (a renderer one), or null.
    SdlPresenterBase* OverlayPresenter(const SdlWindow& window) const;

protected:
    void ApplyCursor() override;
    void OnWindowGone(Window& window) override;

private:
    friend class SdlWindow;
    void Translate(const SDL_Event& event);
    // The key table follows every key; post false: the overlay took it, no message.
    void TranslateKey(SdlWindow& window, const SDL_Event& event, bool post);
    // A button of the game's changes at most once a frame: the engine reads a press and its
    // release in the frames they came in, and a button pressed and let go within one frame (a
    // quick click, a tap on a touchpad) would be left pressed. What comes after a second
    // change waits, in order, for the next frames.
    void PostButton(SdlWindow& window, int button, const Message& message);
    void PostHeldButtons();
    // A pass of the frame wait on the window system's socket, up to timeoutMs: true when SDL
    // should read the connection now (something came, or a second passed since it last
    // did). SDL's own wait reads the connection many times over at each wake.
    bool ServerCallsForPump(int timeoutMs);
    SdlWindow* FindWindow(uint32_t id) const;
    std::unique_ptr<Window> Adopt(SDL_Window* window);
    void PrepareX11Window(SDL_Window* window);

    bool started_ = false;
    std::unique_ptr<SdlPcmOutputAside> soundAside_;
    bool lossSeen_ = false;  // the quit for a lost window system is posted
    void* display_ = nullptr;  // Xlib's display of the windows; null on other drivers
    uint32_t lastPump_ = 0;    // when SDL last read the connection
    std::vector<SdlWindow*> windows_;
    std::vector<SdlPresenterBase*> presenters_;
    struct HeldButton {
        uint32_t window;  // SDL's id: the window may go meanwhile
        int button;
        Message message;
    };
    // Who had the press of each key still held, by SDL's scan code.
    enum class KeyOwner : uint8_t { Nobody, Game, Overlay };
    std::array<KeyOwner, 512> keyOwners_{};
    std::deque<HeldButton> heldButtons_;
    unsigned buttonsChanged_ = 0;  // a bit for each button that changed in this frame
};

// Message boxes in a small window of their own: for errors before the game's window exists
// (later boxes are drawn inside it, plat::ui::WindowMessageSink).
class SdlMessageSink final : public MessageSink {
public:
    explicit SdlMessageSink(SdlPlatform& platform) : platform_(platform) {}
    MessageBoxResult Show(const MessageBoxRequest& request) override;

private:
    SdlPlatform& platform_;
};

}  // namespace plat
