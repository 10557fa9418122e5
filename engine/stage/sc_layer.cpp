/*
 * Changes the content sprite of a layer either at once or by cross-fade. SetSprite hangs the
 * incoming sprite under key 0 and restarts the fade clock. Step sets both sprites' alphas each
 * frame while IsFading is true. EndFade makes the incoming sprite current, gives it back its own
 * alpha and detaches the old one. Attaching or detaching the layer also ends a running fade.
 */
#include "engine/stage/sc_layer.h"

#include <algorithm>

#include "engine/fader/ease.h"

namespace {

constexpr int kContentKey = 0;
constexpr int kScreenHeight = 600;
constexpr int kUnitZoom = 4096;

}  // namespace

GearScLayer::GearScLayer() { SetFlags(GEAR_JOB_DRAW); }

HRESULT GearScLayer::SetSprite(IUnknown* sprite, int fadeMs) {
    // Ending a running fade first means the layer never holds more than two sprites.
    EndFade();
    GearSprite* incoming = sprite ? dynamic_cast<GearSprite*>(sprite) : nullptr;
    // The check comes after EndFade, so a sprite that was just promoted counts as the one already
    // shown.
    if (incoming == current_.Peek()) return S_OK;
    // A negative time counts as none.
    fadeTime_ = std::max(fadeMs, 0);
    if (fadeTime_ == 0) {
        EndFade();
        if (current_) current_->Detach();
        current_.Release();
        if (incoming) {
            current_ = ref_ptr<GearSprite>(incoming);
            AddChild(incoming, kContentKey);
        }
    } else {
        fadeTimer_.Set(0, 0);
        if (incoming) {
            next_ = ref_ptr<GearSprite>(incoming);
            AddChild(incoming, kContentKey);  // after the current one: drawn over it
        }
        fading_ = true;
    }
    // These are the sprites' own alphas: the fade-in climbs to nextAlpha_ and the fade-out starts
    // from currentAlpha_.
    currentAlpha_ = current_ ? current_->GetAlpha() : 0;
    nextAlpha_ = next_ ? next_->GetAlpha() : 0;
    return S_OK;
}

HRESULT GearScLayer::EndFade() {
    if (!fading_) return S_OK;
    // Cleared first: a detach below may flush this layer, which steps it again.
    fading_ = false;
    // Setting the clock to the old fade time, before that time is cleared, makes IsFading false
    // from now on.
    fadeTimer_.Set(fadeTime_, fadeTimer_.GetPhase());
    fadeTime_ = 0;
    ref_ptr<GearSprite> old = current_;
    current_ = next_;
    next_.Release();
    if (current_) current_->SetAlpha(nextAlpha_);
    if (old) old->Detach();
    return S_OK;
}

bool GearScLayer::IsFading() { return fadeTimer_.GetTime() < fadeTime_; }

HRESULT GearScLayer::SetPlaneInfo(const ScPlaneInfo& info) {
    planeInfo_ = info;
    if (!current_) return S_OK;
    GearSprite* sprite = current_.Get();
    // The sprite's bottom edge sits at y + 600: a sprite 400 high with y 0 is placed at 200.
    sprite->SetPosition(info.x, info.y + kScreenHeight - sprite->GetSize()[1], 0);
    sprite->SetAlpha(info.alpha);
    // At unit zoom the sprite's matrix is left as it is; any other zoom rebuilds the matrix from
    // scratch.
    if (info.zoomX != kUnitZoom || info.zoomY != kUnitZoom) {
        GearSpriteMatrix& matrix = sprite->MatrixBuilder();
        matrix = GearSpriteMatrix();
        matrix.SetScale(static_cast<float>(info.zoomX) / kUnitZoom, static_cast<float>(info.zoomY) / kUnitZoom);
        matrix.Apply(sprite);
    }
    return S_OK;
}

void GearScLayer::OnAttach() {
    EndFade();
    if (current_ && !current_->HasParent()) AddChild(current_.Get(), kContentKey);
}

// The content sprite leaves the tree with the layer's subtree and comes back with it, so
// the layer keeps it as its child; OnAttach puts it back should it have been taken away.
void GearScLayer::OnDetach() { EndFade(); }

void GearScLayer::Step() {
    if (!IsFading()) {
        EndFade();
        return;
    }
    const unsigned total = static_cast<unsigned>(fadeTime_);
    const int t = fadeTimer_.GetTime();
    if (next_) {
        // With total 1000, the next sprite eases in over 900 ms, and the 1.2 factor makes it reach
        // its alpha early, capped there. The current sprite waits 300 ms, then eases out over 500
        // ms and is at 0 from 800 ms.
        const int fadeIn = static_cast<int>(0.9 * total);
        int alpha = nextAlpha_;
        if (t < fadeIn)
            alpha = std::min<int>(nextAlpha_, static_cast<int>(1.2 * EaseValueInt(EASE_QUAD_OUT, fadeIn, t, 0, nextAlpha_)));
        next_->SetAlpha(static_cast<uint8_t>(alpha));
    }
    if (current_) {
        const int wait = static_cast<int>(0.3 * total);
        const int fadeOut = static_cast<int>(0.5 * total);
        if (t >= wait + fadeOut)
            current_->SetAlpha(0);
        else if (t >= wait)
            current_->SetAlpha(static_cast<uint8_t>(
                std::min<int>(currentAlpha_, EaseValueInt(EASE_SINE_IN, fadeOut, t - wait, currentAlpha_, 0))));
    }
}
