/*
 * Builds and animates the preview panel of the save/load screen. SaveDataPreview makes its parts
 * once from the layout picture's rectangles, and Show fills and attaches them for one slot, or
 * hides and detaches them all when there is nothing to show. Each Show restarts the execute
 * button's pop-in, which also adds two short-lived additive glow sprites to the button's parent.
 * The thumbnail sprite puts its large view and four shading bars on the root job. Every frame it
 * fades them in or out, depending on how long the pointer has stayed inside or outside the
 * thumbnail's rectangle.
 */
#include "game/screens/save_preview.h"

#include <cmath>
#include <numbers>

#include "engine/font/font_maker.h"
#include "engine/image/bg_info.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/new_instance.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/scenario_text.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/number_sprite.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"

namespace {

constexpr char kExecPicture[] = "pic/parts/save/btn_exec.pgx";
constexpr int kExecStates[6] = {0, 1, 2, 2, 0, 1};
constexpr int kLargeWidth = 640, kLargeHeight = 480;
constexpr int kPreviewScreenWidth = 800, kPreviewScreenHeight = 600;
constexpr int kOverlayKey = 1010;
constexpr double kPreviewPi = std::numbers::pi;

RECT PreviewLayer(IGBg* picture, const char* layer) {
    RECT r{0, 0, 0, 0};
    if (picture) GetBgLayerRect(picture, layer, 0, &r);
    return r;
}

int Width(const RECT& r) { return static_cast<int>(r.right - r.left); }
int Height(const RECT& r) { return static_cast<int>(r.bottom - r.top); }

void Scale(GearSprite* sprite, float s) {
    sprite->MatrixBuilder().SetScale(s, s);
    sprite->MatrixBuilder().Apply(sprite);
}

// Children that already have a parent are skipped, so showing a slot again never adds a part
// twice.
void AttachChild(GearJob* parent, GearJob* child, int key) {
    if (child && !child->HasParent()) parent->AddChild(child, key);
}

// The part is detached as well as hidden, which lets AttachChild put it back on a later Show.
void Hide(GearSprite* sprite) {
    if (!sprite) return;
    sprite->SetVisible(false);
    if (sprite->HasParent()) sprite->Detach();
}

ref_ptr<GearTextSprite> PanelText(const RECT& r, const GUID& style) {
    ref_ptr<GearTextSprite> text(new GearTextSprite());
    text->SetPosition(static_cast<int>(r.left), static_cast<int>(r.top), 0);
    text->SetSize(Width(r), Height(r));
    text->SetFont(AvgFontSet(8, style, GUID_AvgStyleSave10));
    text->SetMargin(4, 4, 4, 4);
    text->StoreDefaultAttrib();
    return text;
}

}  // namespace

// Uses pattern 0 of the button picture in load mode and 1 in save mode, the same cell as the
// button it glows over; centre anchoring makes it grow about the middle.
SaveExecButton::doublesp::doublesp(bool loadMode) {
    SetBgLayer(LoadGamePicture(kExecPicture).Get(), "%parts", loadMode ? 0 : 1);
    SetAnchorMode(GEAR_SPRITE_ANCHOR_CENTER | GEAR_SPRITE_ANCHOR_MIDDLE);
    SetBlendMode(GEAR_BLT_ADD);
    SetResident();
    counter_.Set(0, 0);
}

void SaveExecButton::doublesp::Step() {
    const double t = counter_.GetTime();
    SetVisible(true);
    if (counter_.GetPhase() == 0) {
        SetVisible(false);
        return;
    }
    // Scale stays at 1 before the start, eases out from 1 to 1.8 over 700 ms, then stays at 1.8;
    // at t = 350 it is 1 + 0.8 × 0.75 = 1.6.
    const double s = t < 0 ? 1.0 : t < 700 ? 1.0 + 0.8 * (1.0 - (1.0 - t / 700) * (1.0 - t / 700)) : 1.8;
    double alpha = 0.0;
    // Alpha rises from 0 to 30 along a quarter cosine over the first 140 ms, then falls back to 0
    // quadratically by 700 ms; at t = 420, k = 0.5 and alpha is 7.5, stored as 7. Before its start
    // the glow is fully transparent.
    if (t >= 0 && t < 140) {
        alpha = 30.0 * (1.0 - std::cos(kPreviewPi / 2 * t / 140));
    } else if (t >= 140 && t < 700) {
        const double k = 1.0 - (t - 140) / 560;
        alpha = 30.0 * k * k;
    }
    // A finished pulse takes itself off its parent, so repeated StartEffect calls do not pile
    // glows up there.
    if (t > 700) Detach();
    SetAlpha(static_cast<uint8_t>(alpha));
    Scale(this, static_cast<float>(s));
}

SaveExecButton::SaveExecButton(bool loadMode)
    : PatternButtonEx(LoadGamePicture(kExecPicture).Get(), loadMode ? 0 : 1, kExecStates, 1, GEAR_BUTTON_MOMENTARY,
                      true),
      loadMode_(loadMode) {
    // It pops in about its middle, as its glow does.
    SetAnchorMode(GEAR_SPRITE_ANCHOR_CENTER | GEAR_SPRITE_ANCHOR_MIDDLE);
    counter_.Set(0, 0);
}

SaveExecButton::~SaveExecButton() = default;

void SaveExecButton::StartEffect() {
    if (GearJob* parent = GetParent()) {
        // Both glows are made at once, but one has its clock set to -250 ms, so its curves start a
        // quarter second later; they go on the button's parent at the button's position, and are
        // not made at all when the button has no parent.
        for (int start : {0, -250}) {
            ref_ptr<doublesp> glow(new doublesp(loadMode_));
            glow->SetPosition(GetPosition());
            glow->Counter().Set(start, 1);
            parent->AddChild(glow.Get(), 0);
        }
    }
    // Restarting phase 1 from time 0 replays the pop-in even when the button was already at rest.
    counter_.Set(0, 1);
}

void SaveExecButton::UpdateAppearance() {
    PatternButtonEx::UpdateAppearance();
    const double t = counter_.GetTime();
    SetVisible(true);
    if (counter_.GetPhase() == 0) {
        SetVisible(false);
        return;
    }
    if (counter_.GetPhase() != 1) {
        SetAlpha(255);
        return;
    }
    // In phase 1 the scale wobbles around 1 with a 200 ms period, and its amplitude decays
    // quadratically from 0.3 to 0 over 800 ms.
    const double w = std::sin(2 * kPreviewPi * t / 200);
    const double a = t < 0 ? 0.3 : t < 800 ? 0.3 * (1 - t / 800) * (1 - t / 800) : 0.0;
    double s = 1 + w * a;
    // During the first 80 ms a quarter-sine ramp from 0 is also multiplied in, so the button pops
    // out of nothing; at t = 50, 1 + 1 × 0.3 × 0.9375² ≈ 1.264, times sin(π/2 × 50/80) ≈ 0.831,
    // gives about 1.05.
    if (s != 0 && t < 80) s = t < 0 ? 0.0 : s * std::sin(kPreviewPi / 2 * t / 80);
    // After 600 ms the pop-in ends in phase 2, where the button rests at full alpha and unit
    // scale.
    if (t > 600) {
        counter_.Set(0, 2);
        s = 1;
    }
    Scale(this, static_cast<float>(s));
}

SaveDataPreview::ThumbSprite::ThumbSprite(const RECT& hover)
    : hover_(hover), thumbSize_{Width(hover), Height(hover)} {
    // The thumbnail starts hidden with the pointer counted as outside, so the view opens only
    // after the pointer has entered and stayed.
    view_.Set(0, 3);
    pointer_.Set(0, 1);
}

SaveDataPreview::ThumbSprite::~ThumbSprite() = default;

void SaveDataPreview::ThumbSprite::SetThumbnail(IGBg* thumbnail, int cg) {
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    // A new view and new bars are made for each thumbnail, so those of the slot shown before come
    // off the root first.
    for (auto& bar : bars_)
        if (bar.Get() && bar->HasParent()) bar->Detach();
    if (large_.Get() && large_->HasParent()) large_->Detach();

    // The bars shade an 800 × 600 screen around the large view: the top and bottom 60 rows and,
    // between them, the left and right 80 columns.
    static constexpr RECT kBars[4] = {{0, 0, kPreviewScreenWidth, 60},
                                      {0, 540, kPreviewScreenWidth, kPreviewScreenHeight},
                                      {0, 60, 80, 540},
                                      {720, 60, kPreviewScreenWidth, 540}};
    for (int i = 0; i < 4; ++i) {
        bars_[i] = ref_ptr<GearSpriteBox>(new GearSpriteBox());
        bars_[i]->SetColor(0x50000000u);
        bars_[i]->SetPosition(static_cast<int>(kBars[i].left), static_cast<int>(kBars[i].top), 0);
        bars_[i]->SetSize(Width(kBars[i]), Height(kBars[i]));
        if (root.Get()) root->AddChild(bars_[i].Get(), kOverlayKey);
    }

    large_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    ref_ptr<IGBg> view = GearNewInstance<IGBg>(CLSID_GearBg);
    // The saved picture is drawn at 640 × 480 into a fresh picture; if either picture is missing,
    // the large view is left without a picture.
    if (view.Get() && thumbnail && SUCCEEDED(view->Create(kLargeWidth, kLargeHeight, false, false))) {
        const SIZE size{kLargeWidth, kLargeHeight};
        view->Blt(thumbnail, 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_SMOOTH);
        large_->SetBg(view.Get());
    }
    // Centred at (80, 60), the exact hole the four bars leave.
    large_->SetPosition((kPreviewScreenWidth - kLargeWidth) / 2, (kPreviewScreenHeight - kLargeHeight) / 2, 0);
    if (root.Get()) root->AddChild(large_.Get(), kOverlayKey);
    ShowLarge(false, 0);

    // A missing picture leaves the thumbnail blank rather than showing the slot before.
    ref_ptr<IGBg> small = MakeSlotThumbnail(thumbnail, cg, static_cast<int>(thumbSize_.cx),
                                            static_cast<int>(thumbSize_.cy), GetScPlayer());
    SetBg(small.Get());
    SetSize(static_cast<int>(thumbSize_.cx), static_cast<int>(thumbSize_.cy));
}

void SaveDataPreview::ThumbSprite::ShowLarge(bool visible, uint8_t alpha) {
    if (large_.Get()) {
        large_->SetVisible(visible);
        large_->SetAlpha(alpha);
    }
    for (auto& bar : bars_)
        if (bar.Get()) {
            bar->SetVisible(visible);
            bar->SetAlpha(alpha);
        }
}

void SaveDataPreview::ThumbSprite::OnDetach() {
    // Taken off the screen with its panel: the view must not stay behind on the root.
    ShowLarge(false, 0);
    GearSpriteBg::OnDetach();
}

void SaveDataPreview::ThumbSprite::Step() {
    GearSpriteBg::Step();
    // A hidden thumbnail, as Show leaves it for a slot without a file, closes the view at once
    // without a fade.
    if (!IsVisible()) {
        ShowLarge(false, 0);
        return;
    }
    bool inside = false;
    if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get())
        if (const POINT* p = input->GetMousePos())
            inside = p->x >= hover_.left && p->x < hover_.right && p->y >= hover_.top && p->y < hover_.bottom;
    // pointer_ restarts its clock each time the pointer crosses the rectangle, so its time says
    // how long the pointer has stayed on one side. The view opens after 700 ms inside and closes
    // after 300 ms outside. A running fade is never reversed midway, because opening needs phase 3
    // and closing needs phase 1.
    if (inside) {
        if (pointer_.GetPhase() == 1)
            pointer_.Set(0, 0);
        else if (pointer_.GetTime() > 700 && view_.GetPhase() == 3)
            view_.Set(0, 0);
    } else {
        if (pointer_.GetPhase() == 0)
            pointer_.Set(0, 1);
        else if (pointer_.GetTime() > 300 && view_.GetPhase() == 1)
            view_.Set(0, 2);
    }

    const double t = view_.GetTime();
    bool visible = true;
    double alpha = 255.0;
    switch (view_.GetPhase()) {
        case 0:
            if (t < 0) {
                alpha = 0.0;
            } else if (t < 500) {
                const double k = 1.0 - t / 500;
                alpha = 255.0 * (1.0 - k * k);
            }
            if (t > 500) view_.Set(0, 1);
            break;
        case 1:
            break;
        case 2:
            // The fade-out takes 300 ms and is quadratic: at t = 150 alpha is 255 × 0.25, stored
            // as 63. Phase 3 then hides the view.
            if (t >= 300) {
                alpha = 0.0;
            } else if (t >= 0) {
                const double k = 1.0 - t / 300;
                alpha = 255.0 * k * k;
            }
            if (t > 300) view_.Set(0, 3);
            break;
        default:
            visible = false;
            alpha = 0.0;
            break;
    }
    ShowLarge(visible, static_cast<uint8_t>(alpha));
}

// Each rectangle comes from a named layer of the layout picture. The frame pattern, the digit
// picture and the execute button's cell differ between load and save mode.
SaveDataPreview::SaveDataPreview(IGBg* layout, bool loadMode) : loadMode_(loadMode) {
    const RECT info = PreviewLayer(layout, "%info");
    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    frame_->SetBg(LoadGamePicture("pic/parts/save/info_frm.pgx").Get());
    frame_->SelectPattern(loadMode ? 0 : 1);
    frame_->SetPosition(static_cast<int>(info.left), static_cast<int>(info.top), 0);

    const RECT num = PreviewLayer(layout, "%info_num");
    ref_ptr<IGFactory> digits(new GearSimpleDigitFactory());
    number_ = ref_ptr<NumberSprite>(
        new NumberSprite(digits.Get(), loadMode ? "pic/parts/save/dig_l.pgx" : "pic/parts/save/dig_l_save.pgx", 0, 0));
    number_->SetAlign(0);
    number_->SetDigitPitch(20, 0);
    number_->SetDigitCount(2);
    number_->SetSize(Width(num), Height(num));
    number_->SetPositionAndLayout(static_cast<float>(num.left), static_cast<float>(num.top), 0);

    const RECT thumb = PreviewLayer(layout, "%info_thumb");
    thumb_ = ref_ptr<ThumbSprite>(new ThumbSprite(thumb));
    thumb_->SetPosition(static_cast<int>(thumb.left), static_cast<int>(thumb.top), 0);

    title_ = PanelText(PreviewLayer(layout, "%info_title"), GUID_AvgStylePreview16);

    const RECT textRect = PreviewLayer(layout, "%info_text");
    text_ = PanelText(textRect, GUID_AvgStyleSave10);
    // Clipping to its own rectangle keeps a long page text inside the panel.
    text_->SetClipRect(&textRect);

    const RECT exec = PreviewLayer(layout, "%exec");
    exec_ = ref_ptr<SaveExecButton>(new SaveExecButton(loadMode));
    exec_->SetPosition(static_cast<int>(exec.left), static_cast<int>(exec.top), 0);
}

SaveDataPreview::~SaveDataPreview() = default;

void SaveDataPreview::Show(const AVGSaveDataInfo* slot) {
    // When there is no slot, or the slot is empty while loading, every part is hidden and
    // detached, and shown_ keeps the slot from before.
    if (!slot || (loadMode_ && !slot->exists)) {
        for (GearSprite* part : {static_cast<GearSprite*>(frame_.Get()), static_cast<GearSprite*>(number_.Get()),
                                 static_cast<GearSprite*>(thumb_.Get()), static_cast<GearSprite*>(title_.Get()),
                                 static_cast<GearSprite*>(text_.Get()), static_cast<GearSprite*>(exec_.Get())})
            Hide(part);
        return;
    }
    shown_ = *slot;
    frame_->SetVisible(true);
    // Automatic saves are listed with slot number 0, so they show no number.
    number_->SetVisible(slot->slotNumber != 0);
    if (slot->slotNumber != 0) number_->SetValue(slot->slotNumber, false);
    exec_->SetVisible(true);
    AttachChild(this, frame_.Get(), 0);
    AttachChild(this, number_.Get(), 0);
    AttachChild(this, exec_.Get(), 0);
    exec_->StartEffect();

    // An empty slot reaches this point only in save mode, and shows just the frame, number and
    // execute button; the thumbnail and texts are hidden, not detached.
    if (!slot->exists) {
        thumb_->SetVisible(false);
        title_->SetVisible(false);
        text_->SetVisible(false);
        return;
    }
    IGCDBNode* info = slot->info.Peek();
    // The number of the CG on screen at save time lets the small picture be covered where the data
    // table conceals that CG; the large view uses the saved picture as it is.
    IGCDBDataLong* cg = info ? info->FindLong("page/plane/cg/no") : nullptr;
    thumb_->SetVisible(true);
    thumb_->SetThumbnail(slot->thumbnail.Peek(), cg ? cg->GetValue() : 0);

    IGCDBDataString* title = info ? info->FindString("game/chapter/title") : nullptr;
    title_->SetVisible(true);
    title_->Clear();
    // The title is passed as the argument of "%s", so percent signs in it are not read as
    // directives.
    title_->AddMarkupF("%s", title && title->GetValue() ? title->GetValue() : "");

    IGCDBDataString* text = info ? info->FindString("page/text/text") : nullptr;
    text_->SetVisible(true);
    text_->Clear();
    AppendScenarioText(text_.Get(), text && text->GetValue() ? text->GetValue() : "", GetScPlayer());

    AttachChild(this, thumb_.Get(), 10);
    AttachChild(this, title_.Get(), 0);
    AttachChild(this, text_.Get(), 0);
}

void SaveDataPreview::ResetExec() { exec_->SetOn(false); }
