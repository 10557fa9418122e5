// GearDisplayDx9: the process-wide display. It runs one frame of the root job when
// asked, gathers the changed area of the back buffer and shows it, through the
// accelerated presenter (GD3D9) or, without one, through the window's own surface.
// It switches between window and full screen (a request that the next Present applies)
// and tells the root job where the picture lies in the window, for mouse mapping.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/frame/window.h"
#include "engine/base/ref_ptr.h"
#include "engine/display/d3d9_presenter.h"
#include "engine/image/draw_target.h"
#include "engine/base/win_types.h"

inline constexpr GUID CLSID_GearDisplayDx9 = MakeGUID("{DDC2E24B-7AED-4044-B05C-9243E85C34FE}");

class GearRootJob;

inline constexpr GUID IID_IGDisplay = MakeGUID("{35AD5E23-4A74-43C3-8A7F-E92737CCE180}");

struct IGDisplay : IUnknown {
    // renderType: 0 the window's surface, 1 the accelerated presenter, 2 the same with
    // full screen over the unchanged desktop. A null window makes one.
    virtual HRESULT Init(IGWindow* window, int width, int height, int bpp, bool fullScreen, int bufferWidth,
                         int bufferHeight, int bufferBpp, int renderType) = 0;
    // Back to window mode; the presenter is let go.
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetScreenMode(int width, int height, int bpp, bool fullScreen) = 0;
    virtual HRESULT SetBufferSize(int width, int height, int bpp) = 0;
    // Null: the whole requested buffer.
    virtual HRESULT SetViewRect(const RECT* rect) = 0;
    virtual HRESULT GetViewRect(RECT* rect) = 0;
    // The requested mode; null pointers are skipped.
    virtual HRESULT GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) = 0;
    // The applied buffer; null pointers are skipped.
    virtual HRESULT GetBufferSize(int* width, int* height, int* bpp) = 0;
    // Null: everything.
    virtual HRESULT Invalidate(const RECT* rect) = 0;
    virtual IGWindow* GetWindow() = 0;
    // A copy of the back buffer; E_FAIL without one.
    virtual HRESULT Capture(IGBg* out) = 0;
    virtual HRESULT Present(bool drawFrame) = 0;
    virtual GearRootJob* GetRootJob() = 0;
    virtual IGDrawTarget* GetDrawTarget() = 0;
    // The scene fader, once transitions exist; null until then.
    virtual IUnknown* GetSceneFader() = 0;
};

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
    IUnknown* GetSceneFader() override { return nullptr; }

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

    intptr_t WindowHook(plat::Window* hwnd, plat::Msg kind, uintptr_t wparam, intptr_t lparam,
                        GearWindowCallbackInfo& info);
    HRESULT ChangeScreenMode(const GearScreenMode& requested, const GearScreenMode& current);
    RECT FittedRect(int menuHeight);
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
};
