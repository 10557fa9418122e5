// GearMenubarMng: the job that shows the window's menu bar while the cursor stays near
// the window's top edge and hides it once the cursor has left. The cursor must stay in
// the band for more than the show delay before the bar comes, and away for more than the
// hide delay before it goes. While the cursor is in the band the frame's input is
// ignored, so what works the menu does not also act on the game.
//
// IGWindow::SetMenubar publishes it (IID_GearMenubarMng) and adds it to the root job.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/job/job.h"
#include "engine/registry/counter.h"
#include "platform/window.h"

class GearMenubar;

class GearMenubarMng : public GearJob {
public:
    GearMenubarMng();
    ~GearMenubarMng() override;

    void Step() override;
    // The bar shows after the pointer has stayed in the band for a while and hides after it
    // has left it for a while.
    GearFrameDue FrameDue() override;
    void SetDelays(int showDelay, int hideDelay) {
        showDelay_ = showDelay;
        hideDelay_ = hideDelay;
    }

    int ShowDelay() const { return showDelay_; }
    int HideDelay() const { return hideDelay_; }

private:
    void UpdateVisibility(GearMenubar* bar, bool want, plat::Window* window);

    ref_ptr<GearTimeCounter> timer_;  // phase 1: counting towards showing, 0: towards hiding
    int showDelay_ = 150;
    int hideDelay_ = 200;
    int bandAbove_ = 40;  // pixels above the client area's top
    int bandBelow_ = 20;  // pixels below it
    int bandSide_ = 40;   // pixels beyond the left and right edges
};
