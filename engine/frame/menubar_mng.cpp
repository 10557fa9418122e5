#include "engine/frame/menubar_mng.h"

#include "engine/frame/i_window.h"
#include "engine/frame/menubar.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"

GearMenubarMng::GearMenubarMng() = default;
GearMenubarMng::~GearMenubarMng() = default;

void GearMenubarMng::Step() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    if (!window.Get()) return;
    GearMenubar* bar = window->GetMenubar();
    plat::Window* hwnd = window->GetHWND();
    if (!bar || !hwnd) return;
    // Made on first use: the frame clock it runs on is published by then.
    if (!timer_.Get()) timer_ = ref_ptr<GearTimeCounter>(new GearTimeCounter());

    int x = 0, y = 0, originX = 0, originY = 0, width = 0, height = 0;
    if (!hwnd->GetCursorPos(x, y)) return;
    hwnd->GetClientPos(originX, originY);
    hwnd->GetClientSize(width, height);
    const int screenX = originX + x, screenY = originY + y;

    const bool shown = bar->IsShown();
    GearMenubarStatus status;
    bar->GetStatus(&status);
    // The bar covers the top rows of the window: the client area proper begins below it,
    // and the band, measured from the client area's top, moves up by as much.
    const int barHeight = shown ? status.barHeight : 0;
    const int clientY = y - barHeight;
    const int left = -bandSide_, right = width + bandSide_;
    const int top = -bandAbove_ - barHeight, bottom = bandBelow_ - barHeight;
    bool inBand = x >= left && x < right && clientY >= top && clientY < bottom;
    // An open popup keeps the bar, and so does a cursor that has not moved since the bar
    // came (other than upwards): the key that opened it left the cursor where it was.
    if (!inBand && shown) inBand = status.popupOpen || (screenX == status.cursorX && screenY <= status.cursorY);

    if (inBand) {
        if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get()) input->IgnoreThisFrame();
    }
    UpdateVisibility(bar, inBand, hwnd);
}

GearFrameDue GearMenubarMng::FrameDue() {
    if (!timer_.Get()) return GearFrameDue::None();  // no bar to show
    const int t = timer_->GetTime();
    const int wait = timer_->GetPhase() == 1 ? showDelay_ : hideDelay_;
    return t > wait ? GearFrameDue::None() : GearFrameDue::After(static_cast<uint32_t>(wait - t + 1));
}

void GearMenubarMng::UpdateVisibility(GearMenubar* bar, bool want, plat::Window* window) {
    const int phase = timer_->GetPhase();
    if (want) {
        if (phase == 0) timer_->Set(0, 1);
        // Every frame while the cursor stays: a bar already shown answers false, one whose
        // items changed is built again.
        else if (timer_->GetTime() > showDelay_) bar->Show(true, window);
    } else {
        if (phase == 1) timer_->Set(0, 0);
        else if (timer_->GetTime() > hideDelay_ && bar->IsShown()) bar->Show(false, window);
    }
}
