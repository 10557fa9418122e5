/*
 * Builds and animates the choice menu. SetMenu turns each shown item of a menu node, in the order
 * of "menu_info/order", into a hidden button whose face is an AVGMenuParts: a frame picture
 * stretched around the item's text, one frame per state cell. OnEffectStep drives the buttons:
 * "open" drops them from the top into evenly pitched rows while fading in, "close" lifts all but
 * the chosen one off the top while fading out, and with no effect StepIdle focuses the default
 * item and records the first pushed button. ComputeLayout fits the rows into the height the
 * message window leaves free.
 */
#include "game/shell/menu_window.h"

#include <algorithm>
#include <string>

#include "engine/base/format_string.h"
#include "engine/fader/ease.h"
#include "engine/font/font_maker.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/sound/i_se_mng.h"
#include "engine/stage/sc_director.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/window_parts.h"

namespace {

constexpr char kMenuFramePicture[] = "pic/parts/frame/win_menu_base.pgx";
// Rows are centred on a fixed 800 × 600 screen.
constexpr int kMenuScreenWidth = 800, kMenuScreenHeight = 600;
// Lengths of the open and close effects, compared against OnEffectStep's t.
constexpr int kOpenMs = 500, kCloseMs = 1200;
// The y a closing item ends at, above the screen.
constexpr int kOffScreenY = -100;
// An item's text area is never narrower than this.
constexpr int kMinTextWidth = 400;

// 0 for a missing node or a missing value.
int32_t LongAt(IGCDBNode* node, const std::string& path) {
    IGCDBDataLong* value = node ? node->FindLong(path.c_str()) : nullptr;
    return value ? value->GetValue() : 0;
}

// The height of the current director's message window; 0 when there is none or the
// window has not sized itself, which leaves the whole screen height to the choices.
int TextWindowHeight() {
    IGScPlayer* player = GetScPlayer();
    auto* director = player ? dynamic_cast<GearScDirector*>(player->GetDirector()) : nullptr;
    GearScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    return window ? std::max(window->GetSize()[1], 0) : 0;
}

float Squared(float v) { return v * v; }

}  // namespace

// -1 plays nothing, and so does a missing sound-effect service.
void AvgPlaySystemSound(int id) {
    if (id == -1) return;
    if (auto se = GearFindService<IGSeMng>(IID_IGSeMng); se.Get()) se->Play(id, false, nullptr);
}

// ---- the face of an item ----

AVGMenuParts::AVGMenuParts(int index, const char* text, int minWidth, bool visited) : index_(index) {
    background_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    ref_ptr<IGBg> picture = LoadGamePicture(kMenuFramePicture);

    // The number sprite exists only when the picture has a "%num" layer; it shows the item's
    // 1-based place among shown items.
    if (picture.Get()) {
        RECT num{0, 0, 0, 0};
        if (SUCCEEDED(GetBgLayerRect(picture.Get(), "%num", 0, &num))) {
            static const int kCells[6] = {0, 1, 2, 3, 4, 4};
            number_ = ref_ptr<GearSpritePatternEx>(new GearSpritePatternEx(picture.Get(), index + 1, kCells, true));
            number_->SetPosition(num.left, num.top, 0);
        }
    }

    GearTextFontSet fonts;
    fonts.fixedWidth = 0;
    fonts.size = 10;
    fonts.mainStyle = visited ? GUID_AvgChoiceFocusStyle : GUID_AvgChoiceStyle;
    fonts.secondStyle = GUID_GearFontStyleDefault;
    text_ = ref_ptr<GearTextSprite>(new GearTextSprite());
    text_->SetMargin(0, 0, 0, 0);
    text_->SetAutoSize(true, false);
    text_->SetFont(fonts);
    text_->StoreDefaultAttrib();

    textRect_ = WindowLayerRect(picture.Get(), "%text");
    // Width grows with the text while height stays the text layer's height; layout starts from
    // minWidth.
    text_->SetSize(minWidth, RectHeight(textRect_));
    text_->SetPosition(textRect_.left, textRect_.top, 0);
    text_->AddMarkup(text ? text : "");

    // A strip with fewer than five cells shows its last cell for the missing ones.
    const int cells = picture.Get() ? GearBgInfo(picture.Get()).GetPatternCount() : 1;
    const int pictureHeight = RectHeight(WindowPictureRect(picture.Get()));
    // Each cell is zoomed so its text area spans the laid-out width w while the rest keeps its
    // size: a 520-wide cell, a 400-wide "%text" layer and 460 of text give 460 + 520 - 400 = 580.
    // Without a picture one null frame is stored.
    for (int i = 0; i < cells; ++i) {
        text_->Layout();
        const int w = std::max(minWidth, text_->GetSize()[0]);
        RECT cell{0, 0, 0, 0};
        ref_ptr<IGBg> frame;
        if (picture.Get()) {
            GearBgInfo(picture.Get()).GetPatternRect(i, &cell);
            CreateZoomBg(picture.Get(), &cell, w + RectWidth(cell) - RectWidth(textRect_), pictureHeight,
                         reinterpret_cast<IGBg**>(frame.Receive()));
        }
        frames_.push_back(frame);
    }
    // The item takes the size of cell 0's frame.
    ShowCell(0);
    SetSize(background_->GetSize()[0], background_->GetSize()[1]);
    AddChild(background_.Get(), 0);
    if (number_.Get()) AddChild(number_.Get(), 0);
    AddChild(text_.Get(), 0);
}

AVGMenuParts::~AVGMenuParts() = default;

// Cells past the last frame show the last one; with no frames nothing changes, and a null frame
// clears the background but keeps its size.
void AVGMenuParts::ShowCell(int cell) {
    if (frames_.empty()) return;
    shownCell_ = std::min(cell, static_cast<int>(frames_.size()) - 1);
    IGBg* frame = frames_[static_cast<size_t>(shownCell_)].Get();
    background_->SetBg(frame);
    if (frame) background_->SetSize(RectWidth(*frame->GetRect()), RectHeight(*frame->GetRect()));
}

// Disabled shows cell 4; otherwise on shows 1, or 3 with focus, off shows 0, or 2 with focus; with
// neither part the cell stays.
void AVGMenuParts::Step() {
    if (HasPart("disable")) {
        ShowCell(4);
        return;
    }
    text_->SetAlpha(255);
    const bool focus = HasPart("focus");
    if (HasPart("on")) ShowCell(focus ? 3 : 1);
    else if (HasPart("off")) ShowCell(focus ? 2 : 0);
}

// ---- the window ----

AVG_MenuWindow::AVG_MenuWindow(AvgDirector* director) : director_(director) {}

AVG_MenuWindow::~AVG_MenuWindow() = default;

// A null menu returns here with decided_ still false and no items.
void AVG_MenuWindow::SetMenu(IGCDBNode* menu) {
    items_.clear();
    menu_ = ref_ptr<IGCDBNode>(menu);
    decided_ = false;
    if (!menu) return;
    IGCDBData* data = menu->FindData("menu_info/order");
    // Only a long array is read as the order; any other type gives no items.
    auto* order = data && data->GetType() == GEAR_CDB_TYPE_LONGARRAY ? static_cast<IGCDBDataLongArray*>(data) : nullptr;
    const int count = order ? order->GetCount() : 0;
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        const int id = order->GetValue(i);
        // Item nodes are created if missing, so an id with no node reads show 0 and is skipped.
        IGCDBNode* item = menu->CreateNode(GearFormatString("menu_item/%d", id).c_str());
        IGCDBDataString* text = item ? item->FindString("text") : nullptr;
        const int32_t show = LongAt(item, "show");
        // show 0 hides the item, 2 shows it disabled, any other value shows it enabled; shown
        // counts only shown items, so hidden ones leave no gap in the numbers.
        if (show == 0) continue;
        ref_ptr<AVGMenuParts> face(new AVGMenuParts(shown, text ? text->GetValue() : "", kMinTextWidth,
                                                    LongAt(item, "jumpflag") == 1));
        ref_ptr<GearBasicButton> button(new AvgBasicButton<0, 1>(face.Get(), GEAR_BUTTON_PUSH, false));
        button->SetVisible(false);
        const GearUINavigation byPosition{-1, -1, -1, -1, 0};
        button->SetNavigation(&byPosition);
        if (show == 2) button->SetEnabled(false);
        // The id kept is the menu id, not the row, and is what "result/id" receives.
        items_.push_back(Item{LongAt(item, "default") != 0, button, id});
        AddChild(button.Get(), 0);
        ++shown;
    }
    // A menu that shows nothing cannot be chosen from: it reports itself decided at once
    // without a choice, so the player reports the menu instead of waiting for ever.
    decided_ = items_.empty();
}

void AVG_MenuWindow::OnAttach() {
    // Arms the default focus; StepIdle retries it in every idle frame.
    focusDefault_ = true;
    FocusDefault();
}

// The root refuses the focus to a hidden or blocked button, and the items stay hidden
// and blocked until "open" has ended: the default item gets it in the first frame it can
// take it.
void AVG_MenuWindow::FocusDefault() {
    if (!focusDefault_) return;
    for (Item& item : items_) {
        if (!item.isDefault) continue;
        // Only the first default item is tried, and the flag stays set until its button reports
        // focus; with no default item the flag is cleared.
        if (item.button->IsFocused() || SUCCEEDED(item.button->Focus())) focusDefault_ = !item.button->IsFocused();
        return;
    }
    focusDefault_ = false;
}

// Centred horizontally at top + index × pitch; {0, 0} for an index past the end or when no layout
// can be made.
POINT AVG_MenuWindow::RestingPlace(size_t index) {
    Layout layout;
    if (index >= items_.size() || !ComputeLayout(&layout)) return POINT{0, 0};
    return POINT{kMenuScreenWidth / 2 - items_[index].button->GetSize()[0] / 2,
                 layout.top + static_cast<int>(index) * layout.pitch};
}

// With h 40 and a window 150 tall, available = 450 × 0.8 - 40 = 320; four items keep pitch 64 (320
// / 4 = 80) and top (600 - 256) / 2 = 172, six get pitch 53 and top 141. n × pitch never exceeds
// available, at most 480, so top stays positive.
bool AVG_MenuWindow::ComputeLayout(Layout* out) {
    const size_t n = items_.size();
    if (n == 0) return false;
    const int h = items_.front().button->GetSize()[1];
    const int t = TextWindowHeight();
    // A window taller than the screen leaves no room rather than a negative one.
    const auto available = static_cast<unsigned>(std::max((kMenuScreenHeight - t) * 0.8 - h, 0.0));
    double pitch = h * 1.6;
    if (static_cast<double>(available / n) < pitch) pitch = available / n;
    out->pitch = static_cast<int>(pitch);
    out->top = static_cast<int>(static_cast<unsigned>(kMenuScreenHeight - static_cast<int>(n) * out->pitch) >> 1);
    return true;
}

// Buttons are blocked through any effect; "open" ends on the first step past kOpenMs, "close" past
// kCloseMs, and an unknown effect is reset at once. With no items only the timing runs.
void AVG_MenuWindow::OnEffectStep(int t) {
    const std::string name = GetEffectName();
    if (name.empty()) {
        StepIdle();
        return;
    }
    BlockButtons(true);
    Layout layout;
    const bool laidOut = ComputeLayout(&layout);
    if (name == "open") {
        if (laidOut) StepOpen(t, layout);
        if (t > kOpenMs) ResetEffect();
    } else if (name == "close") {
        if (laidOut) StepClose(t, layout);
        if (t > kCloseMs) ResetEffect();
    } else {
        ResetEffect();
    }
}

// f = 1 - ((t - 500) / 500)² runs 0, 0.75, 1 at t 0, 250, 500, so an item resting at 172 is at 129
// halfway; negative t holds items at 0 and a rest of 0 is placed directly.
void AVG_MenuWindow::StepOpen(int t, const Layout& layout) {
    const auto alpha = static_cast<uint8_t>(EaseValueInt(1, kOpenMs, t, 0, 255));
    const float f = 1.0f - Squared((static_cast<float>(t) - kOpenMs) / kOpenMs);
    for (size_t i = 0; i < items_.size(); ++i) {
        GearBasicButton* button = items_[i].button.Get();
        const int x = kMenuScreenWidth / 2 - button->GetSize()[0] / 2;
        const int rest = layout.top + static_cast<int>(i) * layout.pitch;
        int y = rest;
        if (rest != 0 && t < kOpenMs) y = t < 0 ? 0 : static_cast<int>(static_cast<float>(rest) * f);
        button->SetVisible(true);
        button->SetPosition(x, y, 0);
        button->SetAlpha(alpha);
    }
}

// With f over 1200, alpha = (1 - f) × 255 is 255 at t 0, 63 at 600 and 0 from 1200; y = (1 - f) ×
// rest - 100f moves from rest to -100, so rest 172 gives -32 at 600. The chosen item keeps its
// place and only fades.
void AVG_MenuWindow::StepClose(int t, const Layout& layout) {
    const int chosen = LongAt(menu_.Get(), "result/id");
    const float f = 1.0f - Squared((static_cast<float>(t) - kCloseMs) / kCloseMs);
    int alpha = static_cast<int>((1.0f - f) * 255.0f);
    if (t < 0) alpha = 255;
    if (t >= kCloseMs) alpha = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        GearBasicButton* button = items_[i].button.Get();
        button->SetVisible(true);
        const int x = kMenuScreenWidth / 2 - button->GetSize()[0] / 2;
        const int rest = layout.top + static_cast<int>(i) * layout.pitch;
        int y = rest;
        if (rest != kOffScreenY) {
            if (t >= kCloseMs) y = kOffScreenY;
            else if (t >= 0) y = static_cast<int>((1.0f - f) * static_cast<float>(rest) - f * 100.0f);
        }
        if (items_[i].id != chosen) button->SetPosition(x, y, 0);
        button->SetAlpha(static_cast<uint8_t>(alpha));
    }
}

// Unblocks so the default can take focus; the first pushed button is latched on, decided_ set and
// its id written. Buttons are then blocked again while the player has a request in process, so
// that call settles the frame's state.
void AVG_MenuWindow::StepIdle() {
    BlockButtons(false);
    FocusDefault();
    for (Item& item : items_) {
        if (!item.button->IsOn()) continue;
        item.button->SetOn(true);
        decided_ = true;
        if (menu_.Get()) menu_->CreateLong("result/id")->SetValue(item.id);
        break;
    }
    IGScPlayer* player = GetScPlayer();
    BlockButtons(player && player->IsRequestInProcess());
}

void AVG_MenuWindow::BlockButtons(bool blocked) {
    for (Item& item : items_) item.button->SetBlocked(blocked);
}
