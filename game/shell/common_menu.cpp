/*
 * Builds a framed vertical menu of text buttons and runs its choice each frame. Build turns the
 * added items into rendered text rows, sizes a nine-slice frame around them and places one push
 * button per row. OnEffectStep first steps the window's open or close effect, then StepChoice
 * reads cancel input, finds the pressed or focused button and moves, resizes or blinks the
 * highlight behind it. itemMap_ points into built_, so both are rebuilt together by each Build.
 * result_ stays once set, while cancelled_ is cleared at the start of every step.
 */
#include "game/shell/common_menu.h"

#include <algorithm>

#include "engine/font/font_maker.h"
#include "engine/image/bg.h"
#include "engine/image/bg_info.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/ui_button.h"
#include "game/shell/font_styles.h"
#include "game/shell/window_parts.h"

namespace {

constexpr char kCommonFramePicture[] = "pic/parts/common/cmn_window.pgx";
constexpr char kHighlightPicture[] = "pic/parts/common/cmn_select.pgx";
constexpr int kFrameKey = 0, kHighlightKey = 1, kItemKey = 2;
constexpr int kBlinkMs = 150;
constexpr int kLeftButton = 1, kRightButton = 2;

}  // namespace

AvgCommonMenu::AvgCommonMenu()
    : framePicture_(LoadGamePicture(kCommonFramePicture)),
      highlightPicture_(LoadGamePicture(kHighlightPicture)),
      mainStyle_(GUID_AvgStyleCommon20),
      rubyStyle_(GUID_GearFontStyleSmall) {
    SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_INPUT_BARRIER | GEAR_JOB_NO_FOCUS);
}

AvgCommonMenu::~AvgCommonMenu() = default;

void AvgCommonMenu::SetFontStyles(const GUID* mainStyle, const GUID* rubyStyle) {
    // A null style leaves the current one unchanged.
    if (mainStyle) mainStyle_ = *mainStyle;
    if (rubyStyle) rubyStyle_ = *rubyStyle;
}

void AvgCommonMenu::ClearItems() { added_.clear(); }

void AvgCommonMenu::AddItem(int id, const char* text) {
    Item item;
    // A null text gives an item with empty markup.
    item.text = text ? text : "";
    item.id = id;
    added_.push_back(std::move(item));
}

void AvgCommonMenu::SetInitialFocus(int id) { initialFocus_ = id; }

GearBasicButton* AvgCommonMenu::ItemButton(int id) {
    auto it = itemMap_.find(id);
    // itemMap_ points into built_, a std::list whose nodes never move, so the pointers stay valid
    // until the next Build clears the map.
    return it == itemMap_.end() ? nullptr : it->second->button.Get();
}

std::string AvgCommonMenu::ItemText(int id) {
    auto it = itemMap_.find(id);
    return it == itemMap_.end() ? std::string() : it->second->text;
}

void AvgCommonMenu::Decide(int id) {
    // The focused item's button is turned off before the chosen one is turned on, and result_ is
    // set even when no button has that id.
    if (GearBasicButton* focused = ItemButton(focusedItem_)) focused->SetOn(false);
    if (id != -1)
        if (GearBasicButton* chosen = ItemButton(id)) chosen->SetOn(true);
    result_ = id;
}

void AvgCommonMenu::OnAttach() {
    // Restarting the idle count makes StepEffect give the initial focus on the second idle frame
    // after attaching.
    idleFrames_ = 0;
    Build();
}

void AvgCommonMenu::Build() {
    // The old buttons are detached before their items are dropped, so a second Build leaves no
    // stale buttons under the menu.
    for (Item& item : built_)
        if (item.button.Get()) item.button->Detach();
    itemMap_.clear();
    // The copy means AddItem or ClearItems calls made after this only show at the next Build.
    built_ = added_;
    for (Item& item : built_) item.button.Release();

    const RECT none{0, 0, 0, 0};
    const RECT selectRect = WindowPictureRect(highlightPicture_.Get());
    const int selectW = RectWidth(selectRect), selectH = RectHeight(selectRect);

    GearTextFontSet fonts = AvgCommonFontSet();
    fonts.mainStyle = mainStyle_;
    fonts.secondStyle = rubyStyle_;
    int maxW = 0, sumH = 0;
    for (Item& item : built_) {
        ref_ptr<GearTextSprite> text(new GearTextSprite());
        text->SetFont(fonts);
        text->SetAutoSize(true, true);
        text->SetMargin(5, 3, 5, 3);
        text->AddMarkup(item.text.c_str());
        text->Layout();
        item.picture.Release();
        text->RenderToBg(reinterpret_cast<IGBg**>(item.picture.Receive()));
        const RECT r = item.picture.Get() ? *item.picture->GetRect() : none;
        maxW = std::max(maxW, RectWidth(r));
        // Each row is at least as tall as the highlight picture: a 20-pixel text under a 32-pixel
        // highlight counts 32.
        sumH += std::max(RectHeight(r), selectH);
        // A later item with the same id overwrites the earlier one in the map.
        itemMap_[item.id] = &item;
    }
    maxW = std::max(maxW, selectW);

    const RECT whole = WindowPictureRect(framePicture_.Get());
    const RECT textRect = WindowLayerRect(framePicture_.Get(), "%text");
    const RECT zoomRect = WindowLayerRect(framePicture_.Get(), "%zoom");
    RECT cell = none;
    if (framePicture_.Get()) GearBgInfo(framePicture_.Get()).GetPatternRect(0, &cell);
    const int pw = RectWidth(whole), ph = RectHeight(whole);
    // The frame grows by the frame cell's margin outside its %text layer: maxW 200, a cell 240
    // wide and a text layer 200 wide give w 240.
    int w = maxW + RectWidth(cell) - RectWidth(textRect);
    int h = sumH + RectHeight(cell) - RectHeight(textRect);
    // The minimum is the frame's border outside its %zoom area; any shortfall goes to extraX or
    // extraY, and half of it later offsets each button to centre the list.
    const int minW = pw - zoomRect.right + zoomRect.left, minH = ph - zoomRect.bottom + zoomRect.top;
    int extraX = 0, extraY = 0;
    if (w < minW) extraX = minW - w, w = minW;
    if (h < minH) extraY = minH - h, h = minH;

    if (!frame_.Get()) {
        frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
        AddChild(frame_.Get(), kFrameKey);
    }
    ref_ptr<IGBg> framed;
    if (framePicture_.Get())
        CreateNineSliceBg(framePicture_.Get(), &cell, w, h, zoomRect.left, zoomRect.top, pw - zoomRect.right,
                          ph - zoomRect.bottom, true, true, reinterpret_cast<IGBg**>(framed.Receive()));
    frame_->SetBg(framed.Get());
    frame_->SetSize(w, h);

    static const int kAllOff[6] = {0, 0, 0, 0, 0, 0};
    int y = textRect.top;
    for (Item& item : built_) {
        const int ih = item.picture.Get() ? RectHeight(*item.picture->GetRect()) : 0;
        ref_ptr<IGBg> row(new GearBg());
        // Each row is redrawn onto a canvas maxW wide so every button has the same width; if
        // Create fails, the bare text picture is kept.
        if (SUCCEEDED(row->Create(maxW, ih, true, false))) {
            if (item.picture.Get()) row->Blt(item.picture.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
            item.picture = row;
        }
        ref_ptr<GearSpritePattern> face(new GearSpritePattern(item.picture.Get(), 0, kAllOff));
        item.button = ref_ptr<GearBasicButton>(new GearBasicButton(face.Get(), GEAR_BUTTON_PUSH, false));
        const GearUINavigation navigation{-1, -1, -1, -1, 0};
        item.button->SetNavigation(&navigation);
        AddChild(item.button.Get(), kItemKey);
        item.button->SetPosition(textRect.left + extraX / 2, y + extraY / 2, 0);
        // The step matches the row height summed into sumH, so the last button ends inside h.
        y += std::max(ih, selectH);
    }
    SetSize(w, h);
}

void AvgCommonMenu::OnEffectStep(int elapsedMs) {
    StepEffect(elapsedMs);
    StepChoice();
}

void AvgCommonMenu::StepEffect(int t) {
    const std::string name = GetEffectName();
    if (name.empty()) {
        SetBlocked(false);
        // The initial focus is given once, on the second idle frame, and then forgotten.
        if (idleFrames_ == 1 && initialFocus_ != -1) {
            if (GearBasicButton* button = ItemButton(initialFocus_)) button->Focus();
            initialFocus_ = -1;
        }
        ++idleFrames_;
    } else if (name == "open") {
        SetBlocked(true);
        if (StepWindowFadeIn(this, t, 100)) idleFrames_ = 0;
    } else if (name == "close") {
        StepWindowFadeOut(this, t, 100, 150);
    } else {
        // Any other effect name blocks input and is reset.
        SetBlocked(true);
        ResetEffect();
    }
}

void AvgCommonMenu::StepChoice() {
    cancelled_ = false;
    if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get()) {
        // Bit 0 of an input state is tested as the press of this frame.
        const auto wentDown = [&](int32_t code) { return (input->GetState(code) & 0x1) != 0; };
        if (wentDown(GEAR_INPUT_CANCEL) || wentDown(kRightButton)) cancelled_ = true;
        if (!cancelled_ && wentDown(kLeftButton)) {
            auto mouse = GearFindService<IGMouse>(IID_IGMouse);
            const POINT* at = mouse.Get() ? mouse->GetPos() : nullptr;
            // A left click outside the menu's hit area counts as a cancel.
            if (at && !HitTest(at)) cancelled_ = true;
        }
    }

    focusedItem_ = -1;
    for (Item& item : built_) {
        if (!item.button.Get()) continue;
        // The first button found on wins: it sets the result, starts the blink timer once and ends
        // the scan, so later focused buttons are ignored.
        if (item.button->IsOn()) {
            result_ = item.id;
            focusedItem_ = item.id;
            if (decisionTimer_.GetPhase() != 1) decisionTimer_.Set(0, 1);
            break;
        }
        if (item.button->IsFocused()) focusedItem_ = item.id;
    }
    // Once a result exists, further input is blocked.
    if (result_ != -1) SetBlocked(true);

    if (focusedItem_ != -1) {
        GearBasicButton* button = ItemButton(focusedItem_);
        if (!highlight_.Get()) {
            highlight_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
            AddChild(highlight_.Get(), kHighlightKey);
        }
        const RECT textRect = WindowLayerRect(highlightPicture_.Get(), "%text");
        const int sw = RectWidth(WindowPictureRect(highlightPicture_.Get()));
        RECT cell{0, 0, 0, 0};
        if (highlightPicture_.Get()) GearBgInfo(highlightPicture_.Get()).GetPatternRect(0, &cell);
        const int iw = button ? button->GetSize()[0] : 0, ih = button ? button->GetSize()[1] : 0;
        // The highlight spans the button plus the highlight picture's margins outside its %text
        // layer, and never less than one cell: a button 200 wide, a picture 240 wide and a text
        // layer 200 wide give 240.
        const int hw = std::max(iw + sw - RectWidth(textRect), RectWidth(cell));
        const int hh = std::max(ih, RectHeight(cell));
        // The zoomed picture is remade only when the wanted size changes.
        if (highlight_->GetSize()[0] != hw || highlight_->GetSize()[1] != hh) {
            ref_ptr<IGBg> zoomed;
            if (highlightPicture_.Get())
                CreateZoomBg(highlightPicture_.Get(), nullptr, hw, hh, reinterpret_cast<IGBg**>(zoomed.Receive()));
            highlight_->SetBg(zoomed.Get());
            highlight_->SetSize(hw, hh);
        }
        highlight_->SetVisible(true);
        const float* at = button ? button->GetPosition() : nullptr;
        const float bx = at ? at[0] : 0.0f, by = at ? at[1] : 0.0f;
        // The highlight's %text layer is set 1 pixel right of the button's left edge, and its
        // centre is aligned with the button's vertical centre.
        highlight_->SetPosition(static_cast<int>(bx - static_cast<float>(textRect.left) + 1.0f),
                                static_cast<int>(by - static_cast<float>(textRect.top) + static_cast<float>(ih / 2) -
                                                 static_cast<float>(RectHeight(textRect) / 2)),
                                0);
    } else if (highlight_.Get()) {
        highlight_->SetVisible(false);
    }
    if (highlight_.Get()) {
        highlight_->SetBlendMode(GEAR_BLT_NORMAL);
        // After a decision the highlight blinks in 150 ms slices, shown in the odd ones, from 150
        // to 299 ms, from 450 to 599 ms and so on.
        if (decisionTimer_.GetPhase() != 0) highlight_->SetVisible((decisionTimer_.GetTime() / kBlinkMs) % 2 == 1);
    }
}
