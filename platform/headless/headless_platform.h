// The test backend: windows that only keep state, messages scripted for given times of
// the virtual clock, a key table set by the test, and a presenter that keeps the last
// frame. Nothing is drawn and nothing sleeps.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "platform/window.h"

namespace plat {

class HeadlessPcmOutput;

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(Platform& platform, const WindowDesc& desc);

    bool IsOpen() const override { return open_; }
    void Destroy() override;
    void SetTitle(const std::string& sjis) override { title_ = sjis; }
    std::string GetTitle() const override { return title_; }
    void GetPos(int& x, int& y) const override { x = x_, y = y_; }
    void SetPos(int x, int y) override { x_ = x, y_ = y; }
    void GetClientSize(int& width, int& height) const override { width = width_, height = height_; }
    void GetSize(int& width, int& height) const override {
        width = width_ + frameWidth, height = height_ + frameHeight;
    }
    void SetClientSize(int width, int height) override { width_ = width, height_ = height; }
    void Show(bool visible) override {
        visible_ = visible;
        ++showCalls;
    }
    bool IsVisible() const override { return visible_; }
    bool IsForeground() const override { return foreground_; }
    bool IsMinimized() const override { return minimized_; }
    bool IsMaximized() const override { return maximized_; }
    void Maximize() override { maximized_ = true; }
    void Restore() override { maximized_ = minimized_ = false; }
    void SetResizable(bool resizable) override { resizable_ = resizable; }
    void SetTopMost(bool topMost) override { topMost_ = topMost; }
    void Raise() override { ++raises; }
    void SetFullScreen(bool fullScreen) override { fullScreen_ = fullScreen; }
    bool IsFullScreen() const override { return fullScreen_; }
    bool GetCursorPos(int& x, int& y) const override {
        x = cursorX_, y = cursorY_;
        return true;
    }
    void SetCursorPos(int x, int y) override {
        cursorX_ = x, cursorY_ = y;
        ++cursorMoves;
    }
    void SetIcon(const uint32_t* argb, int width, int height) override {
        icon.assign(argb, argb ? argb + static_cast<size_t>(width) * static_cast<size_t>(height) : argb);
        iconWidth = argb ? width : 0;
        iconHeight = argb ? height : 0;
    }
    ui::Overlay* Ui() override { return &overlay; }

    // Test controls: what the user or the system would do.
    void SetForeground(bool foreground) { foreground_ = foreground; }
    void MoveCursorByUser(int x, int y) { cursorX_ = x, cursorY_ = y; }
    const std::string& title() const { return title_; }
    bool resizable() const { return resizable_; }
    bool topMost() const { return topMost_; }
    int raises = 0;

    int frameWidth = 0, frameHeight = 0;  // what the frame adds to the client area
    int showCalls = 0;
    int cursorMoves = 0;
    std::vector<uint32_t> icon;
    int iconWidth = 0, iconHeight = 0;
    HeadlessOverlay overlay{*this};

private:
    bool open_ = true;
    std::string title_;
    int x_, y_, width_, height_;
    bool visible_, resizable_;
    bool foreground_ = true, minimized_ = false, maximized_ = false, topMost_ = false, fullScreen_ = false;
    int cursorX_ = 0, cursorY_ = 0;
};

// Keeps what it was given; the frame can be read back by the test.
class HeadlessPresenter final : public Presenter {
public:
    bool Init(int frameWidth, int frameHeight) override;
    void Upload(const uint32_t* frame, int pitchPixels, const Rect& area) override;
    bool Present(const Rect* dest) override;
    int RefreshHz() const override { return refreshHz; }

    int refreshHz = 0;  // unknown, as on a screen that does not say
    int width = 0, height = 0;
    std::vector<uint32_t> frame;      // the last uploaded picture, width × height
    std::vector<Rect> uploads;        // areas uploaded since the last present
    std::vector<Rect> presentedUploads;  // what the last present had been given
    int presents = 0;
    int64_t uploadedPixels = 0;       // every upload since the start
    Rect lastDest{};
};

class HeadlessPlatform final : public Platform {
public:
    std::unique_ptr<Window> CreateWindow(const WindowDesc& desc) override;
    std::unique_ptr<Presenter> CreatePresenter(Window& window) override;
    // Delivers the scripted messages and window timers that fall due up to the deadline,
    // each at its own time, then moves a virtual clock to the deadline (or, resting, to the
    // first message after it). On the real clock it does not wait.
    using Platform::WaitUntil;
    void WaitUntil(uint32_t deadlineMs, uint32_t restUntilMs) override;
    Rect ScreenBounds() const override { return screen; }

    // Queues message for window when the clock reaches atMs (equal times keep their order).
    void Script(Window& window, uint32_t atMs, const Message& message);
    // A key as the keyboard reports it: the key table changes now, the message is queued.
    void PressKey(Window& window, int vk, bool down);
    size_t ScriptedCount() const { return script_.size(); }

    // A sound output the tests render by hand; none while soundAvailable is false.
    std::unique_ptr<PcmOutput> OpenPcmOutput() override;

    // The preview inbox's twin: each scripted message is delivered by the first Take
    // once the clock has reached its time.
    void ScriptPreviewMessage(uint32_t atMs, std::string bytes);
    std::unique_ptr<PreviewInbox> OpenPreviewInbox(const std::string& name, std::string* why = nullptr) override;
    bool previewAvailable = true;
    std::string previewUnavailableWhy = "no inbox in this test";  // Shift-JIS
    int previewOpens = 0;
    bool previewOpen = false;  // while an inbox made here lives
    std::vector<std::string> previewBusyAnswered;  // messages answered "busy", not taken
    std::string previewName;

    Rect screen{0, 0, 1920, 1080};
    int frameWidth = 0, frameHeight = 0;  // of the windows it makes
    int waits = 0;
    bool soundAvailable = true;
    int pcmOpens = 0;
    HeadlessPcmOutput* pcmOutput = nullptr;  // the last one opened, while it lives

private:
    void OnWindowGone(Window& window) override;

    struct Scripted {
        Window* window;
        Message message;
    };
    std::multimap<uint32_t, Scripted> script_;  // by due time, relative ordering kept
    friend class HeadlessPreviewInbox;
    std::multimap<uint32_t, std::string> previewScript_;
};

}  // namespace plat
