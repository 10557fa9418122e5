// The mouse: buttons and wheel collected from the window's messages through a hook and
// published once a frame as per-frame events, the cursor position mapped into the
// coordinates of the logical picture, cursor moves (at once or in a short glide), and a
// job that hides the cursor after the mouse has been idle for a while.
//
// Positions are client coordinates of the window: the platform reports and moves the
// cursor relative to the window, so "screen" positions of the classic design are client
// positions here.
#pragma once
#include <array>
#include <memory>

#include "engine/app/input.h"
#include "engine/app/window.h"
#include "engine/core/counter.h"
#include "engine/core/ref_ptr.h"
#include "engine/job/job.h"

inline constexpr GUID IID_IGMouse = MakeGUID("{4C33C518-A2FC-4ABE-AC3F-E203A017E051}");

// Button event bits of one frame.
enum GEAR_MOUSE_EVENT : int32_t {
    GEAR_MOUSE_DOWN = 0x1,
    GEAR_MOUSE_UP = 0x2,
    GEAR_MOUSE_DBLCLK = 0x4,
    GEAR_MOUSE_HELD = 0x8,
    GEAR_MOUSE_CANCEL = 0x10,  // the capture was lost while down
};

struct IGMouse : IUnknown {
    virtual HRESULT Attach(IGWindow* window) = 0;
    virtual bool SetCursorObject(intptr_t object) = 0;
    virtual void SetFlag(bool flag) = 0;
    virtual uint8_t GetFlag2() = 0;
    virtual bool GetFlag() = 0;
    // x, y in view coordinates.
    virtual void MoveCursor(int x, int y, bool glide) = 0;
    virtual void IgnoreButtons() = 0;
    virtual int32_t GetButton(int index) = 0;
    virtual int32_t GetWheel() = 0;
    virtual const GearPoint* GetPos() = 0;
    virtual bool HasMoved() = 0;
    virtual void ForceMoved() = 0;
    virtual void SetHideDelay(int32_t ms) = 0;
    virtual void ResetHideTimer() = 0;
    virtual void Update(bool active) = 0;
    virtual void ClearViewRects() = 0;
    virtual void SetViewRects(const plat::Rect& screen, const plat::Rect& view) = 0;
};

class GearMouse final : public GearUnknownImpl<IGMouse> {
public:
    // Hides the cursor after the mouse has been idle, blinking it before it goes.
    class MouseMng final : public GearJob {
    public:
        explicit MouseMng(GearMouse* mouse);
        void OnAttach() override;
        void Step() override;
        void SetHideDelay(int32_t ms);
        void RestartIdle() { idle_.Set(0, 0); }
        bool CursorShown() const { return shown_; }
        void Forget() { mouse_ = nullptr; }

    private:
        void ShowCursor(bool show);
        GearTimeCounter idle_;
        int32_t hideDelay_ = 5000;
        bool shown_ = true;
        GearMouse* mouse_;
    };

    // Hangs on the published window and puts its hide job under the published root job.
    GearMouse();
    ~GearMouse() override;

    HRESULT Attach(IGWindow* window) override;
    bool SetCursorObject(intptr_t object) override {
        cursorObject_ = object;
        return true;
    }
    void SetFlag(bool flag) override { flag_ = flag; }
    uint8_t GetFlag2() override { return 0; }
    bool GetFlag() override { return flag_; }
    void MoveCursor(int x, int y, bool glide) override;
    void IgnoreButtons() override { ignoreButtons_ = true; }
    int32_t GetButton(int index) override;
    int32_t GetWheel() override { return wheel_; }
    const GearPoint* GetPos() override;
    bool HasMoved() override { return !(current_ == previous_); }
    void ForceMoved() override { forceMoved_ = true; }
    void SetHideDelay(int32_t ms) override;
    void ResetHideTimer() override;
    void Update(bool active) override;
    void ClearViewRects() override { viewSet_ = false; }
    void SetViewRects(const plat::Rect& screen, const plat::Rect& view) override;

    MouseMng* HideJob() { return hideJob_.Get(); }

private:
    intptr_t ButtonHook(plat::Window*, plat::Msg kind, uintptr_t wparam, intptr_t lparam,
                        GearWindowCallbackInfo& info);
    void CancelCaptured();
    plat::Window* Handle() { return window_.Get() ? window_->GetHWND() : nullptr; }
    bool ReadCursor(GearPoint& p);

    bool flag_ = true;
    struct Published {
        int32_t bits = 0;
        bool down = false;
    };
    struct Pending {
        int32_t bits = 0;
        bool captured = false;
    };
    std::array<Published, 3> buttons_{};
    int32_t wheel_ = 0;
    bool viewSet_ = false;
    plat::Rect screenRect_{};
    plat::Rect viewRect_{};
    GearPoint pos_{};
    bool glide_ = false;
    GearPoint current_{};
    GearPoint previous_{};
    GearPoint glideStart_{};
    GearPoint glideLast_{};
    bool forceMoved_ = false;
    std::unique_ptr<GearTimeCounter> glideTimer_;
    ref_ptr<MouseMng> hideJob_;
    ref_ptr<IGWindow> window_;
    ref_ptr<IGWindowHook> hook_;
    intptr_t cursorObject_ = 0;
    std::array<Pending, 3> pending_{};
    int32_t wheelAccumulator_ = 0;
    bool ignoreButtons_ = false;
};
