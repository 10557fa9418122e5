// GearDisplayDx9: the display (IGDisplay). It shows the picture through the accelerated
// presenter (GD3D9) or, without one, through the window's own surface.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/base/win_types.h"
#include "engine/display/accelerated_presenter.h"
#include "engine/display/i_display.h"

struct GearScreenMode {
    int width = 0, height = 0, bpp = 0;
    bool fullScreen = false;
    int windowX = 0, windowY = 0;
};

class GearDisplayDx9 final : public GearUnknownImpl<IGDisplay> {
public:
    GearDisplayDx9();
    ~GearDisplayDx9() override;

    HRESULT Init(IGWindow* window, int width, int height, int bpp, bool fullScreen, int bufferWidth, int bufferHeight,
                 int bufferBpp, int renderType) override;
    HRESULT Restore() override;
    HRESULT SetScreenMode(int width, int height, int bpp, bool fullScreen) override;
    HRESULT SetBufferSize(int width, int height, int bpp) override;
    HRESULT SetViewRect(const RECT* rect) override;
    HRESULT GetViewRect(RECT* rect) override;
    HRESULT GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) override;
    HRESULT GetBufferSize(int* width, int* height, int* bpp) override;
    HRESULT Invalidate(const RECT* rect) override;
    IGWindow* GetWindow() override { return window_.Get(); }
    HRESULT Capture(IGBg* out) override;
    HRESULT Present(bool drawFrame) override;
    GearRootJob* GetRootJob() override { return rootJob_.Get(); }
    IGDrawTarget* GetDrawTarget() override;
    IGSceneFader* GetSceneFader() override { return fader_.Get(); }
    bool NextPresentMs(uint32_t* dueMs, bool* changeHeld) override;

    // For tests and the application: what is in force.
    const GearScreenMode& CurrentMode() const { return current_; }
    GD3D9* Presenter() const { return presenter_.get(); }
    const RECT& ScreenRect() const { return screenRect_; }
    bool ModeChangePending() const { return modeChangePending_; }

private:
    struct Buffer {
        int width = 0, height = 0, bpp = 0;
        friend bool operator==(const Buffer&, const Buffer&) = default;
    };

    intptr_t WindowHook(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info);
    HRESULT ChangeScreenMode(const GearScreenMode& requested, const GearScreenMode& current);
    RECT FittedRect(int menuHeight);
    // Whether a frame's changes go to the screen now: at most once per refresh.
    bool PresentDue();
    uint64_t PeriodUs() const;
    // Puts area of the picture (screen coordinates) into the presenter.
    void Draw(IGBg* picture, const RECT& area, bool stretched, const std::function<void(const uint32_t*, int,
                                                                                      const RECT&)>& upload);

    GearScreenMode current_;
    GearScreenMode requested_;
    bool modeChangePending_ = false;
    Buffer buffer_;
    Buffer requestedBuffer_;
    RECT view_{};
    RECT requestedView_{};
    ref_ptr<IGWindowHook> hook_;
    ref_ptr<GearRootJob> rootJob_;
    ref_ptr<IGSceneFader> fader_;
    bool anyInvalid_ = false;
    bool allInvalid_ = false;
    RECT invalidBounds_{};
    ref_ptr<IGWindow> window_;
    uint32_t savedStyle_ = 0;
    std::unique_ptr<GD3D9> presenter_;
    bool borderlessFullScreen_ = false;
    // Without the accelerated presenter: the window's own surface.
    std::unique_ptr<plat::Presenter> surface_;
    RECT screenRect_{};
    std::vector<uint32_t> screen_;  // the screen picture when the view is not the buffer 1:1
    bool overlayShown_ = false;     // the last present showed the window's menu bar or a box
    static constexpr int kUnknownRefreshHz = 60;
    bool presentedOnce_ = false;
    uint64_t lastPresentUs_ = 0;
    uint64_t lateUs_ = 0;
    bool heldBack_ = false;  // the last frame's change waits for the next present
};
