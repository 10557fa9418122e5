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

#include "engine/base/ref_ptr.h"
#include "engine/frame/i_window.h"
#include "engine/job/input_devices.h"
#include "engine/job/job.h"
#include "engine/registry/counter.h"

class GearMouse final : public GearUnknownImpl<IGMouse> {
public:
    // Hides the cursor after the mouse has been idle, blinking it before it goes.
    class MouseMng final : public GearJob {
    public:
        explicit MouseMng(GearMouse* mouse);
        void OnAttach() override;
        void Step() override;
        // The cursor hides (blinking first) once the mouse has rested for the delay.
        GearFrameDue FrameDue() override;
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
    const POINT* GetPos() override;
    bool HasMoved() override { return !(current_ == previous_); }
    void ForceMoved() override { forceMoved_ = true; }
    void SetHideDelay(int32_t ms) override;
    void ResetHideTimer() override;
    void Update(bool active) override;
    void ClearViewRects() override { viewSet_ = false; }
    void SetViewRects(const RECT& screen, const RECT& view) override;

    MouseMng* HideJob() { return hideJob_.Get(); }

private:
    intptr_t ButtonHook(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info);
    void CancelCaptured();
    plat::Window* Handle() { return window_.Get() ? window_->GetHWND() : nullptr; }
    bool ReadCursor(POINT& p);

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
    RECT screenRect_{};
    RECT viewRect_{};
    POINT pos_{};
    bool glide_ = false;
    POINT current_{};
    POINT previous_{};
    POINT glideStart_{};
    POINT glideLast_{};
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
