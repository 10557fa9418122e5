// The process-wide display. It runs one frame of the root job when asked, gathers the
// changed area of the back buffer and shows it. It switches between window and full
// screen (a request that the next Present applies) and tells the root job where the
// picture lies in the window, for mouse mapping.
//
// Made through the registry (CLSID_GearDisplayDx9); the application makes it, publishes
// it under IID_IGDisplay and holds it. The display owns its root job; what its getters
// hand out is borrowed.
#pragma once

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "engine/frame/i_window.h"
#include "engine/image/i_bg.h"
#include "engine/image/i_draw_target.h"
#include "engine/display/i_scene_fader.h"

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
    // The scene fader of the current buffer; null before the first Present.
    virtual IGSceneFader* GetSceneFader() = 0;
    // The clock's millisecond from which the next present may go out, and whether a change
    // drawn meanwhile waits for it. False before the first present.
    virtual bool NextPresentMs(uint32_t* dueMs, bool* changeHeld) {
        (void)dueMs;
        (void)changeHeld;
        return false;
    }
};
