/*
 * Collects mouse input from the window through a hook and publishes it once a frame. ButtonHook
 * runs per message and only fills pending_ and wheelAccumulator_. Update, called once a frame,
 * copies them into buttons_ and wheel_, clears them, and follows the real cursor or steps an
 * ongoing glide. GetPos and MoveCursor convert between client and view coordinates with the rects
 * from SetViewRects. The nested MouseMng job asks HasMoved each step to restart its idle time
 * before it hides the cursor.
 */
#include "engine/frame/mouse.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/window.h"
#include "engine/registry/service.h"
#include "engine/job/root_job.h"

GearMouse::GearMouse() {
    if (auto window = GearFindService<IGWindow>(IID_IGWindow); window.Get()) Attach(window.Get());
    POINT p;
    // All three start at the real cursor, so the first Update sees no movement.
    if (ReadCursor(p)) current_ = previous_ = glideStart_ = p;
    glideTimer_ = std::make_unique<GearTimeCounter>();
    hideJob_ = ref_ptr<MouseMng>(new MouseMng(this));
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get())
        root->AddChild(hideJob_.Get(), 0);
}

GearMouse::~GearMouse() {
    Attach(nullptr);
    // Forget clears the job's pointer so its Step stops asking this mouse HasMoved; Detach then
    // takes the job out of its parent.
    if (MouseMng* job = hideJob_.Get()) {
        job->Forget();
        job->Detach();
    }
    hideJob_.Release();
}

HRESULT GearMouse::Attach(IGWindow* window) {
    // The hook leaves the old window, so one mouse never hears two windows.
    if (window_.Get() && hook_.Get()) window_->RemoveHook(hook_.Get());
    hook_.Release();
    window_.Release();
    // Null only detaches: Handle then answers null, and position reads and moves do nothing.
    if (!window) return S_OK;
    window_ = ref_ptr<IGWindow>(window);
    hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearMouse::ButtonHook));
    window->AddHook(hook_.Get());
    return S_OK;
}

// Each button still held gets GEAR_MOUSE_CANCEL and loses its hold, so the next Update publishes a
// cancel instead of HELD, and a later ButtonUp adds no UP.
void GearMouse::CancelCaptured() {
    for (Pending& p : pending_) {
        if (!p.captured) continue;
        p.bits |= GEAR_MOUSE_CANCEL;
        p.captured = false;
    }
}

intptr_t GearMouse::ButtonHook(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo&) {
    const int button = message.As<plat::ButtonArgs>().button;
    // Only buttons 0 to 2 are tracked; b falls back to 0 so indexing stays in range, while the
    // button cases below drop unknown buttons.
    const bool known = button >= 0 && button < 3;
    const size_t b = known ? static_cast<size_t>(button) : 0;
    switch (message.kind) {
    case plat::Msg::ButtonDown:
    case plat::Msg::ButtonDblClk: {
        if (!known) break;
        if (!pending_[b].captured) {
            if (window) window->SetCapture();
            pending_[b].bits |= message.kind == plat::Msg::ButtonDown ? GEAR_MOUSE_DOWN : GEAR_MOUSE_DBLCLK;
            pending_[b].captured = true;
        } else {
            if (window) window->ReleaseCapture();
            CancelCaptured();
        }
        break;
    }
    case plat::Msg::ButtonUp:
        // A release with no captured press before it, as after a cancel, is ignored.
        if (!known || !pending_[b].captured) break;
        pending_[b].captured = false;
        if (window) window->ReleaseCapture();
        pending_[b].bits |= GEAR_MOUSE_UP;
        break;
    case plat::Msg::Wheel:
        wheelAccumulator_ += message.As<plat::WheelArgs>().delta;
        break;
    case plat::Msg::CaptureChanged:
        CancelCaptured();
        break;
    default:
        break;
    }
    // Answering 0 without setting handled lets later hooks and the default handler see every mouse
    // message too.
    return 0;
}

int32_t GearMouse::GetButton(int index) {
    if (index < 0 || index > 2 || ignoreButtons_) return 0;
    return buttons_[static_cast<size_t>(index)].bits;
}

bool GearMouse::ReadCursor(POINT& p) {
    plat::Window* w = Handle();
    int x = 0, y = 0;
    if (!w || !w->GetCursorPos(x, y)) return false;
    p = POINT{x, y};
    return true;
}

void GearMouse::Update(bool) {
    ignoreButtons_ = false;
    for (size_t i = 0; i < 3; ++i) {
        // Pending bits are the events since the last Update, and a button still captured adds
        // GEAR_MOUSE_HELD: a press and release within one frame publishes DOWN and UP without
        // HELD.
        buttons_[i].bits = pending_[i].bits | (pending_[i].captured ? GEAR_MOUSE_HELD : 0);
        buttons_[i].down = pending_[i].captured;
        pending_[i].bits = 0;
    }
    wheel_ = wheelAccumulator_;
    wheelAccumulator_ = 0;
    previous_ = current_;
    // ForceMoved puts previous_ one pixel off current_, so HasMoved answers true for this frame
    // only.
    if (forceMoved_) previous_.x = current_.x + 1;

    POINT cursor;
    if (ReadCursor(cursor)) {
        if (glide_) {
            // The glide goes on only while the real cursor is where the last step put it.
            if (cursor == glideLast_) {
                const int32_t t = std::clamp(glideTimer_->GetTime(), 0, 200);
                // u runs from -1 at the start to 0 after 200 ms, and w = 1 - u*u eases from 0 to
                // 1, fast first: at t = 100, u = -0.5 and w = 0.75, three quarters of the way from
                // glideStart_ to current_.
                const float u = (static_cast<float>(t) - 200.0f) / 200.0f;
                const float w = 1.0f - u * u;
                POINT step{static_cast<int32_t>((1.0f - w) * static_cast<float>(glideStart_.x) +
                                                    w * static_cast<float>(current_.x)),
                               static_cast<int32_t>((1.0f - w) * static_cast<float>(glideStart_.y) +
                                                    w * static_cast<float>(current_.y))};
                Handle()->SetCursorPos(step.x, step.y);
                glideLast_ = step;
                if (t >= 200) glide_ = false;
            } else {
                glide_ = false;  // the user took over
            }
        } else if (!(cursor == current_)) {
            // previous_ still holds last frame's spot, so HasMoved turns true for this frame.
            current_ = glideStart_ = cursor;
        }
    }
    forceMoved_ = false;
}

const POINT* GearMouse::GetPos() {
    pos_ = POINT{};
    if (!Handle()) return &pos_;
    // While gliding, the target counts as where the mouse is.
    float x = static_cast<float>(current_.x), y = static_cast<float>(current_.y);
    if (viewSet_) {
        // screenRect_ maps linearly onto viewRect_ with truncation: screen 0 to 640 onto view 0 to
        // 320 turns x = 300 into 150. An axis of zero size stays unmapped.
        if (screenRect_.Width() != 0)
            x = std::trunc((x - static_cast<float>(screenRect_.left)) / static_cast<float>(screenRect_.Width()) *
                           static_cast<float>(viewRect_.Width())) +
                static_cast<float>(viewRect_.left);
        if (screenRect_.Height() != 0)
            y = std::trunc((y - static_cast<float>(screenRect_.top)) / static_cast<float>(screenRect_.Height()) *
                           static_cast<float>(viewRect_.Height())) +
                static_cast<float>(viewRect_.top);
    }
    pos_ = POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return &pos_;
}

void GearMouse::MoveCursor(int x, int y, bool glide) {
    // The inverse of GetPos in integer arithmetic: view x = 150 with a view 320 wide and a screen
    // 640 wide from 0 gives 300.
    if (viewSet_ && viewRect_.Width() != 0 && viewRect_.Height() != 0) {
        x = screenRect_.left + (screenRect_.Width() * (x - viewRect_.left)) / viewRect_.Width();
        y = screenRect_.top + (screenRect_.Height() * (y - viewRect_.top)) / viewRect_.Height();
    }
    plat::Window* w = Handle();
    // A mouse the user moved this frame wins and the request is dropped; so are targets outside
    // the client area or off the platform's screen bounds.
    if (!w || HasMoved()) return;
    int cw = 0, ch = 0;
    w->GetClientSize(cw, ch);
    if (x < 0 || y < 0 || x >= cw || y >= ch) return;
    int wx = 0, wy = 0;
    w->GetClientPos(wx, wy);
    const plat::Rect screen = w->platform().ScreenBounds();
    if (wx + x < screen.left || wy + y < screen.top || wx + x >= screen.right || wy + y >= screen.bottom) return;
    const POINT target{x, y};
    if (target == current_) return;
    glideStart_ = glideLast_ = current_;
    // previous_ follows current_, so the program's own move is not reported by HasMoved and does
    // not restart the hide timer.
    current_ = previous_ = target;
    glide_ = glide;
    if (glide) {
        POINT cursor;
        // glideLast_ takes the real cursor so the next Update finds it unchanged and starts
        // stepping.
        if (ReadCursor(cursor)) glideLast_ = cursor;
    } else {
        w->SetCursorPos(x, y);
    }
    glideTimer_->Set(0, 0);
}

void GearMouse::SetHideDelay(int32_t ms) {
    if (MouseMng* job = hideJob_.Get()) job->SetHideDelay(ms);
}

void GearMouse::ResetHideTimer() {
    if (MouseMng* job = hideJob_.Get()) job->RestartIdle();
}

void GearMouse::SetViewRects(const RECT& screen, const RECT& view) {
    screenRect_ = screen;
    viewRect_ = view;
    viewSet_ = true;
}

GearMouse::MouseMng::MouseMng(GearMouse* mouse) : mouse_(mouse) {}

void GearMouse::MouseMng::OnAttach() { RestartIdle(); }

void GearMouse::MouseMng::SetHideDelay(int32_t ms) {
    if (ms == hideDelay_) return;
    hideDelay_ = ms;
    RestartIdle();
}

void GearMouse::MouseMng::Step() {
    // A move restarts the idle time, so the cursor shows again in the same step.
    if (mouse_ && mouse_->HasMoved()) RestartIdle();
    if (hideDelay_ <= 0) {
        ShowCursor(true);
        return;
    }
    const int32_t e = idle_.GetTime();
    if (e <= hideDelay_) {
        ShowCursor(true);
        return;
    }
    const int32_t over = e - hideDelay_;
    // Blinks in 150 ms steps for 600 ms past the delay, hidden from 150 to 299 and from 450 to
    // 599, then hidden for good.
    if (over < 600) ShowCursor((over / 150) % 2 == 0);
    else ShowCursor(false);
}

GearFrameDue GearMouse::MouseMng::FrameDue() {
    if (hideDelay_ <= 0) return GearFrameDue::None();
    const int32_t e = idle_.GetTime();
    // Wakes one millisecond after the delay runs out: a delay of 5000 with 4800 idle asks for a
    // frame after 201.
    if (e <= hideDelay_) return GearFrameDue::After(static_cast<uint32_t>(hideDelay_ - e + 1));
    return e - hideDelay_ < 600 ? GearFrameDue::EveryFrame() : GearFrameDue::None();
}

void GearMouse::MouseMng::ShowCursor(bool show) {
    if (show == shown_) return;
    if (show) {
        // plat::ShowCursor answers a display count: calls repeat until it crosses zero, however
        // far other show or hide calls had moved it.
        while (plat::ShowCursor(true) < 0) {}
    } else {
        while (plat::ShowCursor(false) >= 0) {}
    }
    shown_ = show;
}
