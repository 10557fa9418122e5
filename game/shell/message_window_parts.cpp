/*
 * Builds the message window's smaller sprites: a name plate whose frame and text fade through
 * named effects, push buttons drawn from a six-state cell table, a toolbar that slides its
 * background and buttons in and out and queues the names of pressed buttons, and a wait mark that
 * flips between two picture cells with a half-turn length that keeps changing. Each type keeps its
 * own timers or effect name and does its per-frame work in OnEffectStep or Step, while FrameDue
 * tells the job tree how often that work is needed. The menu button reads the scenario player's
 * config nodes on every appearance update to decide whether it is enabled.
 */
#include "game/shell/message_window_parts.h"

#include <algorithm>
#include <cmath>

#include "engine/image/bg_info.h"
#include "engine/sprite/sprite_matrix.h"
#include "engine/widget/sprite_parts.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"

namespace {

// off, on, off with focus, on with focus, disabled, disabled and on.
constexpr int kButtonCells[6] = {0, 1, 2, 1, 3, 3};

constexpr const char* kToolbarButtons[4] = {
    "pic/parts/frame/btn_stop.pgx",
    "pic/parts/frame/btn_left.pgx",
    "pic/parts/frame/btn_right.pgx",
    "pic/parts/frame/btn_play.pgx",
};

// Truncates toward zero through int, then keeps the low 8 bits; the callers here pass values in
// 0..255, so 127.5 becomes 127.
uint8_t ByteOf(float value) { return static_cast<uint8_t>(static_cast<int>(value)); }

// The face picks its cells through kButtonCells, so each of the six button states maps onto one of
// the picture's cells 0..3.
ref_ptr<GearSpriteParts> ButtonFace(IGBg* picture) {
    return ref_ptr<GearSpriteParts>(new GearSpritePatternEx(picture, 0, kButtonCells, true));
}

}  // namespace

// ---- name plate ----

AVG_NameWindow::AVG_NameWindow() {
    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    AddChild(frame_.Get(), 0);
}

AVG_NameWindow::~AVG_NameWindow() = default;

// Sizes the plate to the frame's current cell and clips both the frame and the text to that box,
// so text past the frame's edge is cut off; it runs after every frame or text change.
void AVG_NameWindow::ClipToFrame() {
    const int* size = frame_->GetSize();
    GearSprite::SetSize(size[0], size[1]);
    const RECT clip{0, 0, size[0], size[1]};
    frame_->SetClipRect(&clip);
    if (text_) text_->SetClipRect(&clip);
}

void AVG_NameWindow::SetFrame(IGBg* picture, int cell) {
    frame_->SetBg(picture);
    frame_->SelectPattern(cell);
    ClipToFrame();
}

void AVG_NameWindow::AttachText(ref_ptr<GearTextSprite> text, int x, int y) {
    // The old text is detached first so only one text child stays under the plate; a null text
    // just removes the current one.
    if (text_) text_->Detach();
    text_ = text;
    textX_ = x;
    textY_ = y;
    if (text_) AddChild(text_.Get(), 0);
    ClipToFrame();
}

void AVG_NameWindow::Open() {
    // Already open returns at once; open_ is set by the first effect step, not here.
    if (open_) return;
    ResetEffect();
    StartEffect("open");
}

void AVG_NameWindow::Close() {
    if (!open_) return;
    ResetEffect();
    StartEffect("close");
}

void AVG_NameWindow::SetVisible(bool visible) { frame_->SetVisible(visible); }

// Only stored; it reaches the frame on the next effect step, and a stored 0 keeps the frame at
// alpha 0 through both fades.
void AVG_NameWindow::SetAlpha(uint8_t alpha) { frameAlpha_ = alpha; }

void AVG_NameWindow::OnEffectStep(int elapsedMs) {
    const std::string effect = GetEffectName();
    const float a = static_cast<float>(frameAlpha_);
    const float t = static_cast<float>(elapsedMs);
    // Text alpha runs 0..255 on its own scale, independent of frameAlpha_, and the text position
    // is reapplied on every step.
    auto placeText = [this](float alpha, bool visible) {
        if (!text_) return;
        text_->SetPosition(textX_, textY_, 0);
        text_->SetAlpha(ByteOf(alpha));
        text_->SetVisible(visible);
    };
    // With no effect running, an open plate keeps reapplying the stored alpha, so a SetAlpha call
    // shows on the next step.
    if (effect.empty()) {
        if (open_) {
            frame_->SetVisible(true);
            frame_->SetAlpha(frameAlpha_);
        }
        return;
    }
    if (effect == "open") {
        open_ = true;
        frame_->SetVisible(true);
        frame_->SetPosition(0, 0, 0);
        // Example: frameAlpha_ 200 at 200 ms gives the frame 200*200/400 = 100 and the text 127;
        // past 400 ms, or once effectDone_ is set, both snap to full and the effect is cleared.
        if (elapsedMs <= kOpenMs && !effectDone_) {
            frame_->SetAlpha(frameAlpha_ == 0 ? 0 : ByteOf(a * t / kOpenMs));
            placeText(255.0f * t / kOpenMs, true);
        } else {
            frame_->SetAlpha(frameAlpha_);
            placeText(255.0f, true);
            ResetEffect();
        }
        return;
    }
    if (effect == "close") {
        // The plate counts as closed from the first close step, while its frame is still fading.
        open_ = false;
        // Example: at 50 of 100 ms with frameAlpha_ 200, the frame shows 100 and the text 127; at
        // the end the frame and text are hidden and the frame's alpha is zeroed.
        if (elapsedMs <= kCloseMs && !effectDone_) {
            frame_->SetVisible(true);
            frame_->SetPosition(0, 0, 0);
            frame_->SetAlpha(frameAlpha_ == 0 ? 0 : ByteOf(a * (1.0f - t / kCloseMs)));
            placeText(255.0f * (1.0f - t / kCloseMs), true);
        } else {
            frame_->SetVisible(false);
            frame_->SetAlpha(0);
            if (text_) text_->SetVisible(false);
            ResetEffect();
        }
        return;
    }
    // Any other effect name is dropped at once.
    ResetEffect();
}

// ---- buttons ----

AvgPushButton::AvgPushButton(IGBg* picture) : GearBasicButton(ButtonFace(picture).Get(), GEAR_BUTTON_PUSH, true) {}

AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn(int index, IGBg* picture) : AvgPushButton(picture), index_(index) {}

AVG_TextWindowMenuBtn::~AVG_TextWindowMenuBtn() = default;

void AVG_TextWindowMenuBtn::SetVisible(bool visible) {
    if (GearSpriteParts* face = GetParts()) face->SetVisible(visible);
}

void AVG_TextWindowMenuBtn::SetAlpha(uint8_t alpha) {
    if (GearSpriteParts* face = GetParts()) face->SetAlpha(alpha);
}

void AVG_TextWindowMenuBtn::UpdateAppearance() {
    GearBasicButton::UpdateAppearance();
    // The two config values are looked up once the player and its node exist, and the handles are
    // reused on later updates.
    IGScPlayer* player = GetScPlayer();
    if (player && !autoPlay_)
        if (IGCDBNode* system = player->GetSystemConfig())
            autoPlay_ = ref_ptr<IGCDBDataLong>(system->CreateLong("avg/auto_play/state"));
    if (player && !replaying_)
        if (IGCDBNode* local = player->GetLocalNode())
            replaying_ = ref_ptr<IGCDBDataLong>(local->CreateLong("/system/history/active"));
    // Every index starts disabled while the history active value is nonzero or the player's
    // advance state is 5 or more; a missing player or value does not disable it.
    bool enabled = !(replaying_ && replaying_->GetValue() != 0) && !(player && player->GetAdvanceState() >= 5);
    switch (index_) {
        case 1:
            // The auto-play button is off while the stored auto_play state equals 1.
            enabled = enabled && !(autoPlay_ && autoPlay_->GetValue() == 1);
            break;
        case 2: {
            IGCDBNode* user = player ? player->GetUserConfig() : nullptr;
            IGCDBNode* page = player ? player->GetCurrentPage() : nullptr;
            // The lambda allows skipping when message_skip is missing or does not start with 'r'
            // (an empty value included); otherwise only when the page's readflag is 1. Its answer
            // passes through skippable_ together with the user and page nodes.
            const bool skippable = skippable_.Of(user, page, [user, page] {
                IGCDBDataString* skip = user ? user->FindString("control/message_skip") : nullptr;
                if (!skip || skip->GetValue()[0] != 'r') return true;
                IGCDBDataLong* read = page ? page->FindLong("page_setting/page_skip/readflag") : nullptr;
                return read && read->GetValue() == 1;
            });
            enabled = enabled && skippable;
            break;
        }
        case 3:
            // At least two history entries are needed; with no player the button is disabled.
            enabled = enabled && player && player->GetHistoryCount() > 1;
            break;
        default:
            break;
    }
    SetEnabled(enabled);
}

// ---- toolbar ----

AVG_TextwinToolbar::AVG_TextwinToolbar(IGBg* picture, int count) {
    background_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    background_->SetBg(picture);
    AddChild(background_.Get(), 0);
    // Buttons are made only for a non-null picture and a count of at most 4, the size of
    // kToolbarButtons; otherwise the toolbar is its background alone.
    if (count <= 4 && picture) {
        GearBgInfo info(picture);
        for (int i = 0; i < count; ++i) {
            ref_ptr<IGBg> face = LoadGamePicture(kToolbarButtons[i]);
            ref_ptr<GearBasicButton> button(new AvgPushButton(face.Get()));
            AddChild(button.Get(), 0);
            RECT place{0, 0, 0, 0};
            // Button i takes the place and name of the picture's i-th "%btn" layer; a missing name
            // is stored as "", so names_ and buttons_ stay index-aligned.
            info.GetLayerRect("%btn", i, &place);
            button->SetPosition(place.left, place.top, 0);
            const char* name = info.GetLayerOption("%btn", i);
            buttons_.push_back(button);
            names_.push_back(name ? name : "");
        }
    }
    // Starts hidden with start and end one background width to the right, which is where a slide
    // in begins.
    timer_.Set(0, kHidden);
    startX_ = endX_ = background_->GetSize()[0];
}

AVG_TextwinToolbar::~AVG_TextwinToolbar() = default;

void AVG_TextwinToolbar::Show(bool animate) {
    // Slides from one width to the right back to 0; the animate_ set here also decides whether the
    // next Hide animates.
    startX_ = background_->GetSize()[0];
    endX_ = 0;
    timer_.Set(0, kShown);
    animate_ = animate;
}

void AVG_TextwinToolbar::Hide() {
    startX_ = 0;
    endX_ = background_->GetSize()[0];
    timer_.Set(0, kHidden);
}

std::string AVG_TextwinToolbar::PopPressed() {
    if (pressed_.empty()) return {};
    std::string name = pressed_.front();
    pressed_.pop_front();
    return name;
}

void AVG_TextwinToolbar::SetButtonEnabled(unsigned index, bool enabled) {
    if (index < buttons_.size()) buttons_[index]->SetEnabled(enabled);
}

// The background eases out from start to end over length ms; the background and every
// button fade in while showing and out while hiding.
void AVG_TextwinToolbar::Slide(int t, int length, bool showing) {
    const float len = static_cast<float>(length);
    float x = static_cast<float>(startX_);
    if (t >= length) {
        x = static_cast<float>(endX_);
    } else if (t >= 0) {
        // Ease-out: k = 1 - ((t - len)/len)^2 runs from 0 to 1. Example: length 160, t 80, start
        // W, end 0 gives d = -0.5, k = 0.75, x = 0.25W.
        const float d = (static_cast<float>(t) - len) / len;
        const float k = 1.0f - d * d;
        x = (1.0f - k) * static_cast<float>(startX_) + k * static_cast<float>(endX_);
    }
    background_->SetPosition(static_cast<int>(x), 0, 0);
    float alpha = 0.0f;
    // Alpha is linear in t; at t 80 of 160 both showing and hiding give 127, and before t 0 the
    // starting value holds.
    if (showing) alpha = t >= length ? 255.0f : t < 0 ? 0.0f : 255.0f * static_cast<float>(t) / len;
    else alpha = t >= length ? 0.0f : t < 0 ? 255.0f : 255.0f * (1.0f - static_cast<float>(t) / len);
    background_->SetAlpha(ByteOf(alpha));
    for (auto& button : buttons_) button->SetAlpha(ByteOf(alpha));
}

GearFrameDue AVG_TextwinToolbar::FrameDue() {
    // Every frame only while animating and the current phase's time is within its length;
    // otherwise none.
    const int length = timer_.GetPhase() == kShown ? kShowMs : kHideMs;
    return animate_ && timer_.GetTime() <= length ? GearFrameDue::EveryFrame() : GearFrameDue::None();
}

void AVG_TextwinToolbar::Step() {
    const int t = timer_.GetTime();
    if (timer_.GetPhase() == kShown) {
        if (animate_) Slide(t, kShowMs, true);
        SetVisible(true);
        // Each button found on is queued by name once and switched off, so one press yields one
        // entry.
        for (size_t i = 0; i < buttons_.size(); ++i) {
            if (!buttons_[i]->IsOn()) continue;
            pressed_.push_back(names_[i]);
            buttons_[i]->SetOn(false);
        }
        return;
    }
    // An animated hide stays visible until kHideMs has passed; without animation the toolbar
    // vanishes at once.
    if (animate_) {
        Slide(t, kHideMs, false);
        SetVisible(t < kHideMs);
    } else {
        SetVisible(false);
    }
}

// ---- wait cursor ----

AvgWaitCursor::AvgWaitCursor() {
    ref_ptr<IGBg> picture = LoadGamePicture("parts/frame/waitcur.pgx");
    face_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    glow_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    for (GearSpriteBg* sprite : {face_.Get(), glow_.Get()}) {
        sprite->SetBg(picture.Get());
        sprite->SelectPattern(0);
        sprite->SetAnchorMode(0x22);
        sprite->SetPosition(4, 0, 0);
    }
    glow_->SetBlendMode(1);
    AddChild(face_.Get(), 0);
    AddChild(glow_.Get(), 1);
    // clock_ is set only here, so its growing time drives the slowly changing half-turn lengths.
    clock_.Set(0, 0);
    turn_.Set(0, 0);
}

AvgWaitCursor::~AvgWaitCursor() = default;

GearFrameDue AvgWaitCursor::FrameDue() {
    const int phase = turn_.GetPhase();
    // A pending length (-1) or another phase asks for every frame; otherwise the next due time is
    // the first ms past the half-turn's end, so a half-turn of 800 at t 300 gives After(501).
    if (halfTurn_ < 0 || (phase != 0 && phase != 1)) return GearFrameDue::EveryFrame();
    const int t = turn_.GetTime();
    GearFrameDue due = GearFrameDue::After(t > halfTurn_ ? 0u : static_cast<uint32_t>(halfTurn_ - t + 1));
    return IsVisible() ? due.With(GearFrameDue::EachPresent()) : due;
}

void AvgWaitCursor::Step() {
    if (halfTurn_ == -1) {
        const float T = static_cast<float>(clock_.GetTime());
        // With sin in [-1, 1], 600*sin + 800 gives a length between 200 and 1400 ms that drifts
        // with clock_'s time.
        halfTurn_ = static_cast<int>(std::sin(T * 3.28319f / 10000.0f) * 600.0f + 600.0f + 200.0f);
    }
    const int t = turn_.GetTime();
    // theta runs from 0 to pi over the half-turn, so the horizontal scale s = sin(theta) widens
    // the picture from nothing to full and back, which looks like a turn.
    const float theta = static_cast<float>(t) * 3.14159f / static_cast<float>(halfTurn_);
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    const int phase = turn_.GetPhase();
    // The length is worked out before this check, so a pending length gets filled even in other
    // phases.
    if (phase != 0 && phase != 1) return;
    // Looked up in the picture's information only when the half-turn shows the other face.
    const int pattern = phase == 0 ? 0 : 2;
    // Cells are reselected only when the phase changes; both matrices are rebuilt from identity on
    // every step.
    const bool newFace = pattern != pattern_;
    pattern_ = pattern;
    for (GearSpriteBg* sprite : {face_.Get(), glow_.Get()}) {
        if (newFace) sprite->SelectPattern(pattern);
        GearSpriteMatrix& matrix = sprite->MatrixBuilder();
        matrix = GearSpriteMatrix();
        matrix.SetPostScale(s, 1.0f);
        matrix.Apply(sprite);
    }
    glow_->SetVisible(true);
    // Past the half-turn's end the sine turns negative for a frame: no glow then, not a
    // flash of a wrapped-around byte.
    const float g = std::max(0.0f, t < halfTurn_ / 2 ? 1.0f + std::cos(theta + 3.14159f) : s);
    // Before the midpoint g = 1 - cos(theta) rises from 0 to 1, and after it g = s falls back; at
    // t = halfTurn/4, g is about 0.29, giving alpha 29, and the factor 100 caps the glow at 100.
    glow_->SetAlpha(static_cast<uint8_t>(static_cast<int>(g * 100.0f) & 0xFF));
    // Past the end the next step works out a new length and the phase flips between 0 and 1,
    // switching the cell between 0 and 2.
    if (t > halfTurn_) {
        halfTurn_ = -1;
        turn_.Set(0, phase == 0 ? 1 : 0);
    }
}
