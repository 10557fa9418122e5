/*
 * Makes framed text notices and keeps them stacked. Each AvgPopupWindow sizes a zoomed frame
 * picture around its laid-out text and animates itself by the phase of its timer: new, appearing,
 * shown, leaving, gone or moving. AvgPopupMng holds the notices oldest first. On each step it lets
 * only the first notice start leaving after it expires, or removes it once gone, and whenever a
 * notice was removed or one is new it recomputes every y, placing new notices directly and sliding
 * shown ones.
 */
#include "game/shell/popup_notices.h"

#include <cmath>

#include "engine/image/bg_info.h"
#include "engine/image/bg_mng.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "game/shell/font_styles.h"
#include "game/shell/window_parts.h"

namespace {

constexpr char kNoticeFramePicture[] = "pic/parts/common/cmn_window.pgx";
constexpr int kNoticeScreenWidth = 800;
constexpr int kFirstY = 20;
// A notice too wide for the screen wraps to keep this far from its left edge.
constexpr int kLeftGap = 20;
constexpr int kGap = 10;

}  // namespace

AvgPopupWindow::AvgPopupWindow(const std::string& text, int displayMs) : textMarkup_(text), displayMs_(displayMs) {
    // Without the frame picture the notice is its text alone.
    int bw = 0, bh = 0;
    ref_ptr<IGBg> picture = LoadGamePicture(kNoticeFramePicture, true);
    if (picture.Get()) {
        const RECT whole = *picture->GetRect();
        RECT inner = whole;
        GetBgLayerRect(picture.Get(), "%text", 0, &inner);
        // bw and bh are the border sizes around the picture's "%text" layer, the frame's total
        // width and height minus the text area's.
        bw = RectWidth(whole) - RectWidth(inner);
        bh = RectHeight(whole) - RectHeight(inner);
    }

    text_ = ref_ptr<GearTextSprite>(new GearTextSprite());
    text_->SetMargin(0, 0, 20, 0);
    text_->SetFont(AvgCommonFontSet());
    text_->AddMarkup(text.c_str());
    // The right border hangs past the screen's edge; the rest of the notice stays on it.
    LayoutTextWithin(text_.Get(), kNoticeScreenWidth - kLeftGap - (bw - bw / 2));
    const int tw = text_->GetSize()[0], th = text_->GetSize()[1];

    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    ref_ptr<IGBg> zoomed;
    // With no picture, or when zooming fails, the frame sprite has no picture and only the text
    // shows, though the sizes still count bw and bh.
    if (picture.Get() &&
        SUCCEEDED(CreateZoomBg(picture.Get(), nullptr, tw + bw, th + bh, reinterpret_cast<IGBg**>(zoomed.Receive()))))
        frame_->SetBg(zoomed.Get());
    const int frameWidth = tw + bw;
    height_ = th + bh;
    AddChild(frame_.Get(), 0);
    AddChild(text_.Get(), 0);
    text_->SetPosition(bw / 2, bh / 2, 0);
    // The x position is 800 - leftOffset_: text 300 wide with bw 30 gives offset 315, x 485, and a
    // right edge at 815.
    leftOffset_ = frameWidth - bw / 2;
    // Stays in kNew and hidden until the manager gives it a place.
    timer_.Set(0, kNew);
    SetVisible(false);
}

AvgPopupWindow::~AvgPopupWindow() = default;

void AvgPopupWindow::StartLeave() {
    startY_ = CurrentY();
    // The goal counts the notice's full height, so it ends 10 pixels above the top edge.
    targetY_ = -10 - height_;
    timer_.Set(0, kLeaving);
}

void AvgPopupWindow::Step() {
    const int t = timer_.GetTime();
    bool visible = true;
    float alpha = 255.0f;
    // y defaults to targetY_, so a notice rests where its last placement or slide ended.
    float y = static_cast<float>(targetY_);
    switch (timer_.GetPhase()) {
        case kNew:
            visible = false;
            break;
        case kAppearing:
            if (t < 300) {
                // Ease-out fade: at t 150, k = -0.5 and alpha = 255*0.75, which truncates to 191.
                const float k = (static_cast<float>(t) - 300.0f) / 300.0f;
                alpha = 255.0f * (1.0f - k * k);
            }
            if (t > 300) timer_.Set(0, kShown);
            break;
        case kShown:
            // Expiry is only a flag; the manager starts the leave, and only for the first notice.
            if (t > displayMs_) expired_ = true;
            break;
        case kLeaving:
            // Linear over 600 ms, then the notice is gone.
            if (t < 600) y = static_cast<float>(startY_) + static_cast<float>(targetY_ - startY_) * static_cast<float>(t) / 600.0f;
            if (t > 600) timer_.Set(0, kGone);
            break;
        case kGone:
            visible = false;
            break;
        case kMoving:
            if (t < 200) {
                // A sine ease over 200 ms, then back to kShown; the shown timer restarts there,
                // but a flag already set by expiry stays set.
                const float k = std::sin(static_cast<float>(t) / 200.0f * 3.141592f * 0.5f);
                y = static_cast<float>(startY_) + static_cast<float>(targetY_ - startY_) * k;
            }
            if (t > 200) timer_.Set(0, kShown);
            break;
        default:
            break;
    }
    SetVisible(visible);
    SetPosition(kNoticeScreenWidth - leftOffset_, static_cast<int>(y), 0);
    SetAlpha(static_cast<uint8_t>(static_cast<int>(alpha)));
}

AvgPopupMng::~AvgPopupMng() {
    // The notices are children of the root job, so each is detached before the manager goes.
    for (auto& notice : notices_) notice->Detach();
}

void AvgPopupMng::PostNotice(const std::string& text, int displayMs, int rootKey) {
    // Without a published manager the notice is dropped.
    auto manager = GearFindService<AvgPopupMng>(IID_AvgPopupMng);
    if (manager.Get()) manager->AddNotice(text, displayMs, rootKey);
}

void AvgPopupMng::AddNotice(const std::string& text, int displayMs, int rootKey) {
    ref_ptr<AvgPopupWindow> notice(new AvgPopupWindow(text, displayMs));
    // The notice is kept in the list even when no root job is found.
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(notice.Get(), rootKey);
    notices_.push_back(notice);
}

void AvgPopupMng::Step() {
    bool changed = false;
    if (!notices_.empty()) {
        AvgPopupWindow* first = notices_.front().Get();
        // Only the front notice may leave, so later notices wait even after they expire.
        if (first->IsExpired() && first->GetState() == AvgPopupWindow::kShown) {
            first->StartLeave();
        } else if (first->GetState() == AvgPopupWindow::kGone) {
            first->Detach();
            notices_.erase(notices_.begin());
            changed = true;
        }
    }
    for (auto& notice : notices_)
        if (notice->GetState() == AvgPopupWindow::kNew) changed = true;
    // Layout runs only when a notice was removed or one is new; moving and leaving notices keep
    // their course.
    if (!changed) return;

    // Example: heights 50 and 40 place notices at y 20 and 80; a leaving notice still holds its
    // slot until it is gone.
    int y = kFirstY;
    for (auto& notice : notices_) {
        const int state = notice->GetState();
        if (notice->CurrentY() != y) {
            // New notices jump straight to their slot, shown ones slide from where they are, and
            // any other state is left alone.
            if (state == AvgPopupWindow::kNew) {
                notice->SetTarget(y, y);
            } else if (state == AvgPopupWindow::kShown) {
                notice->SetTarget(notice->CurrentY(), y);
                notice->SetState(AvgPopupWindow::kMoving);
            }
        }
        if (state == AvgPopupWindow::kNew) notice->SetState(AvgPopupWindow::kAppearing);
        y += notice->Height() + kGap;
    }
}
