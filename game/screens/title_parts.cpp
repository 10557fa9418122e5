/*
 * Animates the title parts frame by frame. Each TitleParts reads its counter at the start of the
 * frame and rebuilds visibility, position, alpha, scale and turn from defaults. A phase hook or a
 * subclass Step then adjusts them, and ApplyFrameState writes them to the picture sprite, moving
 * the part from entering to shown once the time passes the duration. The button manager starts the
 * buttons' zoom counters in one frame; each AvgTitleButton drives its zoom in UpdateAppearance and
 * its focus highlight in Step. All of them use a linear fade and a quadratic ease-out.
 */
#include "game/screens/title_parts.h"

#include <algorithm>
#include <cmath>

#include "engine/job/ui_navigation.h"
#include "game/screens/screen_pictures.h"

namespace {

constexpr char kLayout[] = "pic/parts/title/title.pgx";
constexpr float kPi = 3.141592f;

ref_ptr<GearSpriteBg> PictureSprite(IGBg* picture) {
    ref_ptr<GearSpriteBg> sprite(new GearSpriteBg());
    sprite->SetBg(picture);
    return sprite;
}

// A matrix from fresh parameters: scale, then a turn about the anchor.
void ApplyScale(GearSprite* sprite, float scaleX, float scaleY, float rotation) {
    GearSpriteMatrix& matrix = sprite->MatrixBuilder();
    // The builder is reset to a fresh matrix on each call, so the scale and turn of earlier frames
    // do not pile up.
    matrix = GearSpriteMatrix();
    matrix.SetScale(scaleX, scaleY);
    matrix.SetRotation(rotation, 0, 0);
    matrix.Apply(sprite);
}

GearSpriteParts* ButtonParts(int index) {
    static constexpr int kCells[6] = {0, 0, 0, 0, 1, 1};
    ref_ptr<IGBg> picture = LoadPicture("pic/parts/title/btn.pgx", 5);
    return new GearSpritePatternEx(picture.Get(), index, kCells, true);
}

}  // namespace

int TitleLinearFade(int duration, int time) {
    // The division is reached only when 0 <= time < duration, so duration is positive there.
    // Example: duration 800, time 200 gives 0.25 x 255 = 63.75, truncated to 63.
    if (time >= duration) return 255;
    if (time < 0) return 0;
    return static_cast<int>(static_cast<float>(time) / static_cast<float>(duration) * 255.0f);
}

float TitleEaseOut(float a, float b, int duration, int time) {
    if (time >= duration) return b;
    if (time < 0) return a;
    const float d = static_cast<float>(duration);
    // r runs from -1 at time 0 up to 0 at duration, so k rises fast at first and then levels off.
    // Example: a = 3, b = 1, duration 1000, time 500 gives r = -0.5 and k = 0.75, so the result is
    // 0.25 x 3 + 0.75 x 1 = 1.5.
    const float r = (static_cast<float>(time) - d) / d;
    const float k = 1.0f - r * r;
    return (1.0f - k) * a + k * b;
}

// ---- TitleParts

TitleParts::TitleParts() { counter_.Set(0, TITLE_PART_WAITING); }

TitleParts::TitleParts(IGBg* picture) : TitleParts(picture, 0) {}

TitleParts::TitleParts(IGBg* picture, int key) : TitleParts() {
    picture_ = PictureSprite(picture);
    AddChild(picture_.Get(), key);
}

void TitleParts::SetClipRect(const RECT* clip) {
    if (picture_.Get()) picture_->SetClipRect(clip);
}

void TitleParts::SetEntrance(int duration, int delay) {
    // A negative start makes the counter read below zero for delay ms, and the curves treat that
    // as not started. Example: SetEntrance(1600, 1500) first reads -1500, so the fade begins 1.5 s
    // later. The phase becomes entering at once.
    counter_.Set(-delay, TITLE_PART_ENTERING);
    duration_ = duration;
}

void TitleParts::SetPosFromLayout(IGBg* layout, const char* layer, int index) {
    const RECT rect = LayoutRect(layout, layer, index);
    SetPos(rect.left, rect.top);
}

// Only the base is stored; the sprite moves on the next Step, when ResetFrameState copies the base
// into x_ and y_.
void TitleParts::SetPos(int x, int y) {
    baseX_ = x;
    baseY_ = y;
}

void TitleParts::ResetFrameState() {
    // Time and phase are read once, so every hook sees the same values this frame even if one of
    // them sets the counter.
    time_ = counter_.GetTime();
    phase_ = counter_.GetPhase();
    x_ = baseX_;
    y_ = baseY_;
    // Hidden by default: a phase that sets nothing, such as waiting, leaves the picture invisible.
    visible_ = false;
    alpha_ = 255;
    scaleX_ = scaleY_ = 1.0f;
    rotation_ = 0.0f;
}

void TitleParts::ApplyFrameState() {
    if (picture_.Get()) {
        picture_->SetVisible(visible_);
        picture_->SetPosition(x_, y_, 0);
        picture_->SetAlpha(alpha_);
        ApplyScale(picture_.Get(), scaleX_, scaleY_, rotation_);
    }
    // Reads the live phase rather than phase_, so a part that already switched to shown this frame
    // is not set again. The switch needs time strictly past duration, so a frame at exactly
    // duration still draws as entering.
    if (counter_.GetPhase() == TITLE_PART_ENTERING && time_ > duration_) counter_.Set(0, TITLE_PART_SHOWN);
}

void TitleParts::Step() {
    ResetFrameState();
    switch (phase_) {
        case TITLE_PART_WAITING:
            OnWait();
            break;
        case TITLE_PART_ENTERING:
            visible_ = true;
            // Alpha is set before OnEnter, so the hook may override it, as TitleStand does.
            alpha_ = static_cast<uint8_t>(TitleLinearFade(duration_, time_));
            OnEnter();
            break;
        case TITLE_PART_SHOWN:
            visible_ = true;
            OnShown();
            break;
        default:
            break;
    }
    ApplyFrameState();
}

// ---- TitleBg

TitleBg::TitleBg() : TitleParts(LoadPicture(kLayout, 5).Get(), 0), cover_(new GearSpriteBox()) {
    // A fixed 800 x 600 box under key 100, next to the picture's key 0.
    cover_->SetSize(800, 600);
    cover_->SetColor(kCoverColour);
    AddChild(cover_.Get(), 100);
}

// Skips the phase switch: the picture is visible in every phase, and only the cover fades, in the
// opposite direction to TitleLinearFade. While waiting, the cover stays fully opaque. Example:
// duration 2000, time 500 gives (1 - 0.25) x 255 = 191.25, so alpha 191.
void TitleBg::Step() {
    ResetFrameState();
    visible_ = true;
    bool coverVisible = true;
    int coverAlpha = 255;
    if (phase_ == TITLE_PART_ENTERING) {
        if (time_ >= duration_)
            coverAlpha = 0;
        else if (time_ >= 0)
            coverAlpha = static_cast<int>((1.0f - static_cast<float>(time_) / static_cast<float>(duration_)) * 255.0f);
    } else if (phase_ == TITLE_PART_SHOWN) {
        coverVisible = false;
    }
    cover_->SetVisible(coverVisible);
    cover_->SetAlpha(static_cast<uint8_t>(coverAlpha));
    ApplyFrameState();
}

// ---- the logos

namespace {

// Zooming down from three times the size while fading in.
void StepLogo(TitleParts& part, bool* visible, uint8_t* alpha, float* scaleX, float* scaleY, int duration, int time,
              int phase) {
    // Writes only in the entering and shown phases, so waiting keeps the reset defaults and stays
    // hidden. Example: duration 1600, time 400 gives r = -0.75 and k = 0.4375, so the scale is
    // 0.5625 x 3 + 0.4375 = 2.125. Switching to shown here means the check in ApplyFrameState
    // finds shown already.
    if (phase == TITLE_PART_ENTERING) {
        *visible = true;
        *alpha = static_cast<uint8_t>(TitleLinearFade(duration, time));
        *scaleX = *scaleY = TitleEaseOut(3.0f, 1.0f, duration, time);
        if (time > duration) part.Counter().Set(0, TITLE_PART_SHOWN);
    } else if (phase == TITLE_PART_SHOWN) {
        *visible = true;
        *alpha = 255;
    }
}

}  // namespace

TitleLogo::TitleLogo() : TitleParts(LoadPicture("pic/parts/title/logo.pgx", 5).Get(), 1) {}

void TitleLogo::Step() {
    ResetFrameState();
    StepLogo(*this, &visible_, &alpha_, &scaleX_, &scaleY_, duration_, time_, phase_);
    ApplyFrameState();
}

TrialLogo::TrialLogo(IGBg* picture) : TitleParts(picture, 0) {
    const RECT corner{0, 0, 141, 60};
    picture_->SetSourceRect(&corner);
}

void TrialLogo::Step() {
    ResetFrameState();
    StepLogo(*this, &visible_, &alpha_, &scaleX_, &scaleY_, duration_, time_, phase_);
    ApplyFrameState();
}

// ---- TitleStand

TitleStand::TitleStand(bool again)
    : TitleParts(LoadPicture("pic/parts/title/st.pgx", 5).Get(), 1), startOffset_(again ? 0 : kRise) {}

void TitleStand::OnEnter() {
    // The fade-in ends at 60 % of the entrance. Example: duration 2000 gives c = 1200; at time
    // 600, x = 0.5 and alpha = (1 - cos(pi/4)) x 255, about 74.7, stored as 74. The division is
    // reached only when 0 <= time < c.
    const int c = static_cast<int>(static_cast<float>(duration_) * 0.6f);
    if (time_ >= c) {
        alpha_ = 255;
    } else if (time_ < 0) {
        alpha_ = 0;
    } else {
        const float x = static_cast<float>(time_) / static_cast<float>(c);
        alpha_ = static_cast<uint8_t>((1.0f - std::cos(x * kPi * 0.5f)) * 255.0f);
    }
    // A zero start offset, used when the title is shown again, skips the rise. Otherwise the
    // offset shrinks with the ease-out. Example: kRise 300, duration 2000, time 1000 gives k =
    // 0.75, so 0.25 x 300 = 75 is added to the base y.
    int offset = startOffset_;
    if (offset != 0) {
        if (time_ >= duration_)
            offset = 0;
        else if (time_ >= 0)
            offset = static_cast<int>((1.0f - TitleEaseOut(0.0f, 1.0f, duration_, time_)) * static_cast<float>(offset));
    }
    y_ = baseY_ + offset;
}

// ---- TitleButtonManager

TitleButtonManager::TitleButtonManager() {
    GearUINavigation navigation;
    navigation.left = navigation.right = navigation.up = navigation.down = GEAR_UI_LINK_SEARCH;
    navigation.extra = 0;
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i] = ref_ptr<AvgTitleButton>(new AvgTitleButton(i));
        AddChild(buttons_[i].Get(), 0);
        // Buttons start hidden; the manager's Step shows them when its entrance begins.
        buttons_[i]->SetVisible(false);
        buttons_[i]->SetNavigation(&navigation);
    }
}

// Replaces the base Step: with no picture, it only starts the buttons and then keeps them in
// place. Entering lasts a single frame whatever the time, so the manager's own delay is never
// waited for.
void TitleButtonManager::Step() {
    const int phase = counter_.GetPhase();
    if (phase == TITLE_PART_ENTERING) {
        for (int i = 0; i < kButtons; ++i) {
            // The start time is -(i x duration) / 5. Example: with duration 1000, button 3 reads
            // -600 and starts its zoom 600 ms later; with duration 0 all buttons start together.
            buttons_[i]->EntranceCounter().Set(static_cast<int>(static_cast<float>(i * duration_) / -5.0f),
                                               TITLE_BUTTON_ZOOMING);
            buttons_[i]->SetVisible(true);
            buttons_[i]->SetPosition(x0 + i * dx, y0 + i * dy, 0);
        }
        counter_.Set(0, TITLE_PART_SHOWN);
    } else if (phase == TITLE_PART_SHOWN) {
        // Positions are written again every frame, so changes to x0, y0, dx or dy show while the
        // buttons are shown.
        for (int i = 0; i < kButtons; ++i) buttons_[i]->SetPosition(x0 + i * dx, y0 + i * dy, 0);
    }
}

int TitleButtonManager::GetDecided() {
    for (int i = 0; i < kButtons; ++i)
        if (buttons_[i]->IsOn()) return i;
    return -1;
}

void TitleButtonManager::ResetButtons(bool on) {
    for (auto& button : buttons_) button->SetOn(on);
}

// ---- AvgTitleButton

AvgTitleButton::AvgTitleButton(int index) : GearBasicButton(ButtonParts(index), GEAR_BUTTON_PUSH, false), index_(index) {
    // Hidden until the manager starts the zoom; UpdateAppearance draws nothing in this phase.
    entrance_.Set(0, TITLE_BUTTON_HIDDEN);
    if (GearSpriteParts* parts = GetParts()) parts->SetAnchorMode(GEAR_SPRITE_ANCHOR_CENTER | GEAR_SPRITE_ANCHOR_MIDDLE);
    highlight_ = PictureSprite(LoadPicture("pic/parts/title/focus.pgx", 5).Get());
    highlight_->SelectPattern(2);
    AddChild(highlight_.Get(), 0);
    ref_ptr<IGBg> layout = LoadPicture(kLayout, 5);
    const RECT button = LayoutRect(layout.Get(), "%btn", 0);
    const RECT cursor = LayoutRect(layout.Get(), "%cursor", 0);
    // The origin is the %btn entry minus the %cursor entry, so the highlight lands where the
    // layout puts the cursor relative to the button.
    highlight_->SetOrigin(button.left - cursor.left, button.top - cursor.top);
    highlight_->SetPosition(0, 0, 0);
    // Starting at the end of a slide-out with alpha 0 means an unfocused button begins fully out,
    // hidden once time passes kSlideOutMs, while a focused one turns to the slide-in from its
    // start on the first Step.
    highlightCounter_.Set(kSlideOutMs, TITLE_HIGHLIGHT_OUT);
    highlightAlpha_ = 0;
}

void AvgTitleButton::UpdateAppearance() {
    GearBasicButton::UpdateAppearance();
    // A blocked button keeps the base appearance, and its parts are left untouched.
    if (IsBlocked()) return;
    bool visible = false;
    int alpha = 0;
    float scale = 1.0f;
    const int phase = entrance_.GetPhase();
    const int t = entrance_.GetTime();
    if (phase == TITLE_BUTTON_ZOOMING) {
        // Past kZoomMs the counter switches to shown; before time 0 (the stagger) the button stays
        // invisible. Example: t = 200 gives alpha 0.25 x 255 = 63 and scale TitleEaseOut(2, 1,
        // 800, 200) = 0.5625 x 2 + 0.4375 = 1.5625.
        if (t >= kZoomMs) {
            entrance_.Set(0, TITLE_BUTTON_SHOWN);
            visible = true;
            alpha = 255;
        } else if (t >= 0) {
            visible = true;
            alpha = static_cast<int>(static_cast<float>(t) / static_cast<float>(kZoomMs) * 255.0f);
            scale = TitleEaseOut(2.0f, 1.0f, kZoomMs, t);
        }
    } else if (phase == TITLE_BUTTON_SHOWN) {
        visible = true;
        alpha = 255;
    }
    GearSpriteParts* parts = GetParts();
    if (!parts) return;
    parts->SetVisible(visible);
    parts->SetPosition(0, 0, 0);
    parts->SetAlpha(static_cast<uint8_t>(alpha));
    ApplyScale(parts, scale, scale, 0.0f);
}

// Each highlight phase eases from the offset and alpha where the previous phase stopped, and hands
// over as soon as the focus no longer matches the phase.
void AvgTitleButton::Step() {
    const int phase = highlightCounter_.GetPhase();
    const int t = highlightCounter_.GetTime();
    const int e = highlightOffset_;
    const int a = highlightAlpha_;
    if (phase == TITLE_HIGHLIGHT_IN) {
        int offset = 0;
        if (e != 0 && t < kSlideInMs)
            offset = t < 0 ? e : static_cast<int>((1.0f - TitleEaseOut(0.0f, 1.0f, kSlideInMs, t)) * static_cast<float>(e));
        int alpha = 255;
        if (a != 255 && t < kSlideInMs) {
            const float r = static_cast<float>(t) / static_cast<float>(kSlideInMs);
            alpha = t < 0 ? a : static_cast<int>((1.0f - r) * static_cast<float>(a) + r * 255.0f);
        }
        highlight_->SetPosition(offset, 0, 0);
        highlight_->SetAlpha(static_cast<uint8_t>(alpha));
        highlight_->SetVisible(true);
        // While focused the slide-in goes on; once the focus leaves, the current offset and alpha
        // become the start of the slide-out.
        if (IsFocused()) return;
        highlightOffset_ = offset;
        highlightAlpha_ = static_cast<uint8_t>(alpha);
        // Integer division makes the start either 0 or a whole kSlideOutMs. A slide-in left at t
        // <= 0 jumps to the end of the slide-out; any later one slides out from 0.
        highlightCounter_.Set((std::max(0, kSlideInMs - t) / kSlideInMs) * kSlideOutMs, TITLE_HIGHLIGHT_OUT);
    } else if (phase == TITLE_HIGHLIGHT_OUT) {
        int offset = kSlideOutOffset;
        if (e != kSlideOutOffset && t < kSlideOutMs) {
            if (t < 0) {
                offset = e;
            } else {
                const float k = TitleEaseOut(0.0f, 1.0f, kSlideOutMs, t);
                // Example: from e = 0 and a = 255 at t = 225, k = 0.75 gives offset -40 x 0.75 =
                // -30 and alpha 0.5 x 255 = 127.
                offset = static_cast<int>((1.0f - k) * static_cast<float>(e) + static_cast<float>(kSlideOutOffset) * k);
            }
        }
        int alpha = 0;
        if (a != 0 && t < kSlideOutMs)
            alpha = t < 0 ? a
                          : static_cast<int>((1.0f - static_cast<float>(t) / static_cast<float>(kSlideOutMs)) *
                                             static_cast<float>(a));
        highlight_->SetPosition(offset, 0, 0);
        highlight_->SetAlpha(static_cast<uint8_t>(alpha));
        // Hidden only once time passes the slide-out, when the alpha has already reached 0.
        if (t > kSlideOutMs) highlight_->SetVisible(false);
        if (!IsFocused()) return;
        highlightOffset_ = offset;
        highlightAlpha_ = static_cast<uint8_t>(alpha);
        // A slide-out left at t <= 0 restarts the slide-in at 250, its end, so the highlight shows
        // at once without moving; otherwise the slide-in starts at 0.
        highlightCounter_.Set((std::max(0, kSlideOutMs - t) / kSlideOutMs) * kSlideInMs, TITLE_HIGHLIGHT_IN);
    }
}
