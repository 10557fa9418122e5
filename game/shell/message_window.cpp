/*
 * Builds the message window and drives it every frame. The constructor loads the layout picture,
 * makes each part as a child of one base sprite and places it by a layer rectangle. SetName,
 * SetText and ClearText pass scenario text through AppendScenarioText and remember what was shown,
 * so that ApplyFontSetting can draw the page again in a new font. OnEffectStep ends the typing
 * effect, runs both toolbars and follows the viewpoint's frame type. It then moves the wait mark
 * and posts the request of a pressed frame button. The viewpoint node is made lazily, and the
 * per-frame setting reads go through the remembered reads in reads_.
 */
#include "game/shell/message_window.h"

#include <algorithm>
#include <string_view>

#include "engine/base/diagnostics.h"
#include "engine/font/font_maker.h"
#include "engine/image/bg_info.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/scenario_text.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "platform/debug_output.h"
#include "platform/sjis_text.h"

namespace {

// Only the layer rectangles of this picture are used; the frame and name plate pictures are
// switched by pattern, with frameType_ as the pattern.
constexpr char kLayoutPicture[] = "pic/parts/frame/textframe.pgx";
constexpr char kFramePicture[] = "pic/parts/frame/textwin.pgx";
constexpr char kNamePlatePicture[] = "pic/parts/frame/namewin.pgx";
// The order matches kButtonRequests and the index of the "%menubtn" layer each button is placed
// by.
constexpr const char* kButtonPictures[4] = {
    "pic/parts/frame/btn_menu.pgx",
    "pic/parts/frame/btn_auto.pgx",
    "pic/parts/frame/btn_skip.pgx",
    "pic/parts/frame/btn_log.pgx",
};
// The request each frame button posts, in button order.
constexpr struct {
    const char* name;
    const char* param;
} kButtonRequests[4] = {{"system", nullptr}, {"autoplay", nullptr}, {"skip_to_menu", "start"}, {"history", nullptr}};
// A pressed replay-toolbar name that matches one of these sets "input/<name>" to 1 under
// /system/history; pressing "next", for example, sets input/next.
constexpr const char* kReplayInputs[] = {"stop", "prev", "next", "play"};

// The second style is the one drawn for ruby (the small text over the main text).
GearTextFontSet FontSet(int size, const GUID& main, const GUID& ruby) {
    GearTextFontSet set;
    set.size = size;
    set.mainStyle = main;
    set.secondStyle = ruby;
    return set;
}

// A layer missing from the layout places its part at the corner with no size.
RECT LayoutRect(IGBg* layout, const char* layer, int index = 0) {
    RECT rect{0, 0, 0, 0};
    // A failed lookup resets the rectangle, so nothing a failed call may have left in it is used;
    // a null layout also gives the zero rectangle.
    if (layout && FAILED(GetBgLayerRect(layout, layer, index, &rect))) rect = RECT{0, 0, 0, 0};
    return rect;
}

// Whole characters are compared, so the trail byte of one character and the lead byte
// of the next never read as the mark.
bool ContainsAtMark(std::string_view text) {
    // The loop stops when SjisCharLength returns 0 at the end. For "A＠", position 0 is one byte
    // long and the mark then matches at position 1.
    static const std::string mark = GearSjis("＠");
    for (size_t pos = 0, len; (len = plat::SjisCharLength(text, pos)) != 0; pos += len)
        if (text.compare(pos, mark.size(), mark) == 0) return true;
    return false;
}

}  // namespace

AVG_TextWindow::AVG_TextWindow(AvgDirector* director) : director_(director) {
    base_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    AddChild(base_.Get(), 0);
    ref_ptr<IGBg> layout = LoadGamePicture(kLayoutPicture);
    // The name text is attached to the plate at an offset from the plate's own place, so it moves
    // with the plate. A name area at x 120 with the plate at x 100 gives an offset of 20.
    const RECT nameArea = LayoutRect(layout.Get(), "%name");
    const RECT textArea = LayoutRect(layout.Get(), "%text");
    const RECT namePlatePos = LayoutRect(layout.Get(), "%namewin_pos");
    const GearTextFontSet rubySet = FontSet(6, GUID_AvgWindowRubyMain, GUID_AvgWindowRubySmall);

    name_ = ref_ptr<GearTextSprite>(new GearTextSprite());
    name_->SetFont(FontSet(10, GUID_AvgTextStyles[0][1], GUID_GearFontStyleSmall));
    name_->SetMargin(0, 0, 0, 0);
    name_->SetSize(nameArea.right - nameArea.left, nameArea.bottom - nameArea.top);
    name_->SetBackFont(rubySet);

    namePlate_ = ref_ptr<AVG_NameWindow>(new AVG_NameWindow());
    namePlate_->SetFrame(LoadGamePicture(kNamePlatePicture).Get(), 0);
    namePlate_->SetVisible(false);

    text_ = ref_ptr<GearTextSprite>(new GearTextSprite());
    text_->SetFont(FontSet(6, GUID_AvgTextStyles[0][0], GUID_AvgTextStyles[0][2]));
    text_->SetMargin(0, 10, 0, 0);
    text_->SetSize(textArea.right - textArea.left, textArea.bottom - textArea.top);
    text_->SetLineBreakClasses("", "", "");  // the page text breaks lines anywhere
    text_->SetBackFont(rubySet);

    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    frame_->SetBg(LoadGamePicture(kFramePicture).Get());
    frame_->SelectPattern(0);
    frame_->SetVisible(false);

    // The z orders put the text (5) over the plate (2) over the frame (0), and the buttons and
    // toolbars (10) over all three.
    base_->AddChild(frame_.Get(), 0);
    base_->AddChild(namePlate_.Get(), 2);
    base_->AddChild(text_.Get(), 5);
    namePlate_->AttachText(name_, nameArea.left - namePlatePos.left, nameArea.top - namePlatePos.top);

    text_->SetCharInterval(kCharIntervalMs);
    text_->SetCharEffector(nullptr, kCharFadeMs);
    name_->SetCharInterval(0);
    // Taken after the fonts and intervals are set, so the stored defaults include them.
    text_->StoreDefaultAttrib();
    name_->StoreDefaultAttrib();

    waitCursor_ = ref_ptr<AvgWaitCursor>(new AvgWaitCursor());
    text_->AddChild(waitCursor_.Get(), 100);
    ShowWaitCursor(false);

    for (int i = 0; i < 4; ++i) {
        buttons_[i] = ref_ptr<AVG_TextWindowMenuBtn>(
            new AVG_TextWindowMenuBtn(i, LoadGamePicture(kButtonPictures[i]).Get()));
        buttons_[i]->SetVisible(false);
        base_->AddChild(buttons_[i].Get(), 10);
    }
    autoToolbar_ = ref_ptr<AVG_TextwinToolbar>(
        new AVG_TextwinToolbar(LoadGamePicture("pic/parts/frame/auto_win.pgx").Get(), 1));
    autoToolbar_->SetVisible(false);
    base_->AddChild(autoToolbar_.Get(), 10);
    replayToolbar_ = ref_ptr<AVG_TextwinToolbar>(
        new AVG_TextwinToolbar(LoadGamePicture("pic/parts/frame/log_win.pgx").Get(), 4));
    replayToolbar_->SetVisible(false);
    base_->AddChild(replayToolbar_.Get(), 10);

    // Needs frame_ and namePlate_ to exist, since it sets the alpha on both.
    ApplyWindowAlpha();

    SetPosition(0, 0, 0);
    auto place = [&layout](GearSprite* sprite, const char* layer, int index = 0) {
        const RECT r = LayoutRect(layout.Get(), layer, index);
        sprite->SetPosition(r.left, r.top, 0);
    };
    place(text_.Get(), "%text");
    place(frame_.Get(), "%textwin_pos");
    place(namePlate_.Get(), "%namewin_pos");
    for (int i = 0; i < 4; ++i) place(buttons_[i].Get(), "%menubtn", i);
    place(autoToolbar_.Get(), "%auto_win");
    place(replayToolbar_.Get(), "%log_win");

    // Kept so that ApplyFontSetting draws again only when the font or size setting differs from
    // these.
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* user = player ? player->GetUserConfig() : nullptr;
    fontName_ = ScStringOf(user, "view/textfont");
    sizeAdjustment_ = ScLongOf(user, "view/textsize_adj");
}

AVG_TextWindow::~AVG_TextWindow() = default;

IGCDBNode* AVG_TextWindow::Viewpoint() {
    // Made on first use and kept; when there is no player or system config it stays null and is
    // tried again on the next call.
    if (!viewpoint_)
        if (IGScPlayer* player = GetScPlayer(); player && player->GetSystemConfig())
            viewpoint_ = ref_ptr<IGCDBNode>(player->GetSystemConfig()->CreateNode("avg/viewpoint"));
    return viewpoint_.Get();
}

void AVG_TextWindow::ChooseSpeakerFonts(const std::string& key) {
    static const std::string hero = GearSjis("主人公");
    // Rows of the speaker table: text row for page and name, and the ruby style.
    int row = 0;
    const GUID* ruby = &GUID_AvgTextStyles[0][2];
    if (key.empty()) row = 0;
    else if (ContainsAtMark(key)) row = 4;
    else if (key == hero) row = 1;
    else if (key == "Kessa") row = 2;
    else if (key == "Moiri") row = 3;
    else ruby = &GUID_AvgOtherSpeakerRuby;
    if (row != 0) ruby = &GUID_AvgTextStyles[row][2];
    text_->SetFont(FontSet(6, GUID_AvgTextStyles[row][0], *ruby));
    name_->SetFont(FontSet(6, GUID_AvgTextStyles[row][1], *ruby));
}

void AVG_TextWindow::SetName(const char* name, const char* trueName) {
    const std::string shown = name ? name : "";
    const std::string identity = trueName ? trueName : "";
    IGCDBNode* viewpoint = Viewpoint();
    // With frame type 0 the speaker chooses the styles; any other type lets the viewpoint's person
    // choose them.
    const int32_t frameType = ScLongOf(viewpoint, "frametype");
    int32_t person = ScLongOf(viewpoint, "person");
    name_->Clear();
    frame_->SetVisible(true);
    for (auto& button : buttons_) button->SetVisible(true);
    if (shown.empty()) {
        namePlate_->Close();
        if (frameType == 0) {
            ChooseSpeakerFonts(identity);
        } else {
            // An out-of-range person, such as 7, falls back to row 0, so the index stays inside
            // the five-row table.
            if (person < 0 || person > 4) person = 0;
            // The viewpoint rows: narration, then the two heroines, then two more looks.
            static const GearTextFontSet rows[5] = {
                FontSet(6, GUID_AvgTextStyles[0][0], GUID_AvgTextStyles[0][2]),
                FontSet(6, GUID_AvgTextStyles[2][0], GUID_AvgTextStyles[2][2]),
                FontSet(6, GUID_AvgTextStyles[3][0], GUID_AvgTextStyles[3][2]),
                FontSet(6, GUID_AvgViewpointStyles[0][0], GUID_AvgViewpointStyles[0][1]),
                FontSet(6, GUID_AvgViewpointStyles[1][0], GUID_AvgViewpointStyles[1][1]),
            };
            text_->SetFont(rows[person]);
            name_->SetFont(rows[person]);
        }
    } else {
        namePlate_->Open();
        ChooseSpeakerFonts(identity.empty() ? shown : identity);
        AppendScenarioText(name_.Get(), shown.c_str(), GetScPlayer());
    }
    // Kept so that ApplyFontSetting can give the same name again.
    lastTrueName_ = identity;
    lastName_ = shown;
    nameCleared_ = false;
}

void AVG_TextWindow::SetText(const char* text) {
    const std::string added = text ? text : "";
    AppendScenarioText(text_.Get(), added.c_str(), GetScPlayer());
    // Texts pile up between clears: "A" then "B" gives "AB", while ClearText followed by "C" gives
    // "C".
    if (textCleared_) lastText_.clear();
    textCleared_ = false;
    lastText_ += added;
}

void AVG_TextWindow::ClearText() {
    text_->Clear();
    name_->Clear();
    textCleared_ = nameCleared_ = true;
}

void AVG_TextWindow::ShowWaitCursor(bool show) {
    // The trace says when the page has typed all it shows: a driver of the window waits for it.
    if (show && !waitCursorShown_) plat::DebugOutput("page: the waiting mark shows\n");
    waitCursorShown_ = show;
    waitCursor_->SetVisible(show);
}

bool AVG_TextWindow::IsTextInside() {
    // Laid out first, so the overflow test sees the text given since the last layout.
    text_->Layout();
    return !text_->IsOverflowed();
}

bool AVG_TextWindow::IsNameInside() {
    name_->Layout();
    return !name_->IsOverflowed();
}

void AVG_TextWindow::OnEffectStep(int) {
    const std::string effect = GetEffectName();
    // The text effect ends once both texts are typed; effectDone_ ends it at once by finishing the
    // typing. Any other named effect is ended on the spot.
    if (effect == "text_effect") {
        if (name_->IsTypingDone() && text_->IsTypingDone()) ResetEffect();
        if (effectDone_) {
            text_->FinishTyping();
            namePlate_->SetEffectDone();
            ResetEffect();
        }
    } else if (!effect.empty()) {
        ResetEffect();
    }

    StepToolbars();

    IGScPlayer* player = GetScPlayer();
    // Only 0 and 1 are taken; any other value keeps the frame type in use.
    const int32_t frameType = ScLongOf(reads_.frameType, Viewpoint(), "frametype");
    const int previousType = frameType_;
    if (frameType == 0 || frameType == 1) frameType_ = frameType;

    IGCDBNode* page = player ? player->GetCurrentPage() : nullptr;
    if (ScLongOf(reads_.windowHide, page, "page_setting/window/hide") != 0 && !IsVisible()) {
        frame_->SetVisible(true);
        namePlate_->Close();
    }
    // GetEndPos gives the x and y where the text ends, so the mark follows the typing each frame.
    if (waitCursorShown_) {
        const int* end = text_->GetEndPos();
        waitCursor_->SetPosition(end[0], end[1], 0);
    }
    // The pictures are loaded again only when the frame type changes, not on every frame.
    if (frameType_ != previousType) {
        namePlate_->SetFrame(LoadGamePicture(kNamePlatePicture).Get(), frameType_);
        frame_->SetBg(LoadGamePicture(kFramePicture).Get());
        frame_->SelectPattern(frameType_);
    }
    PostPressedButton();
}

void AVG_TextWindow::StepToolbars() {
    IGScPlayer* player = GetScPlayer();
    if (ScLongOf(reads_.autoPlay, player ? player->GetSystemConfig() : nullptr, "avg/auto_play/state") == 1) {
        // Show is called only from kHidden and Hide only from kShown, so the same state on
        // following frames does not start them again.
        if (autoToolbar_->GetState() == AVG_TextwinToolbar::kHidden) autoToolbar_->Show(true);
        if (autoToolbar_->PopPressed() == "stop" && player) player->PostRequest("autoplay_end", nullptr);
    } else if (autoToolbar_->GetState() == AVG_TextwinToolbar::kShown) {
        autoToolbar_->Hide();
    }

    IGCDBNode* local = player ? player->GetLocalNode() : nullptr;
    if (ScLongOf(reads_.replaying, local, "/system/history/active") == 0) {
        if (replayToolbar_->GetState() == AVG_TextwinToolbar::kShown) replayToolbar_->Hide();
        return;
    }
    // While the backlog replays, any page still typing is finished at once.
    if (!(name_->IsTypingDone() && text_->IsTypingDone())) {
        text_->FinishTyping();
        namePlate_->SetEffectDone();
    }
    IGCDBNode* history = local->CreateNode("/system/history");
    const std::string pressed = replayToolbar_->PopPressed();
    for (const char* input : kReplayInputs)
        if (pressed == input) history->CreateLong((std::string("input/") + input).c_str())->SetValue(1);
    if (replayToolbar_->GetState() == AVG_TextwinToolbar::kHidden) replayToolbar_->Show(false);
    replayToolbar_->SetButtonEnabled(1, ScLongOf(reads_.prev, history, "enable/prev") == 1);
    replayToolbar_->SetButtonEnabled(2, ScLongOf(reads_.next, history, "enable/next") == 1);
    replayToolbar_->SetButtonEnabled(3, ScLongOf(reads_.voice, history, "enable/voice") == 1);
}

void AVG_TextWindow::PostPressedButton() {
    // Only the first button found on is handled in a frame; turning it off makes it post just once
    // per press.
    for (int i = 0; i < 4; ++i) {
        if (!buttons_[i]->IsOn()) continue;
        buttons_[i]->SetOn(false);
        if (IGScPlayer* player = GetScPlayer()) player->PostRequest(kButtonRequests[i].name, kButtonRequests[i].param);
        return;
    }
}

void AVG_TextWindow::ApplyFontSetting() {
    ApplyWindowAlpha();
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* user = player ? player->GetUserConfig() : nullptr;
    const std::string font = ScStringOf(user, "view/textfont");
    const int32_t adjustment = ScLongOf(user, "view/textsize_adj");
    // With nothing changed, only the alpha is applied again.
    if (font == fontName_ && adjustment == sizeAdjustment_) return;
    fontName_ = font;
    sizeAdjustment_ = adjustment;
    // Both are read before ClearText, because ClearText marks the text and the name as cleared.
    const std::string shown = ShownText();
    const bool nameShown = !nameCleared_;
    ClearText();
    // The interval drops to 0 so the page comes back at once, and is restored afterwards.
    const int interval = text_->GetCharInterval();
    text_->SetCharInterval(0);
    // The name first: it chooses the styles the text is drawn in again. A name cleared
    // with the page (as at a choice) stays away.
    if (nameShown) SetName(lastName_.c_str(), lastTrueName_.c_str());
    SetText(shown.c_str());
    text_->FinishTyping();
    text_->SetCharInterval(interval);
}

void AVG_TextWindow::ApplyWindowAlpha() {
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* user = player ? player->GetUserConfig() : nullptr;
    IGCDBDataLong* alpha = user ? user->FindLong("view/textwindow_alpha") : nullptr;
    // With no alpha setting, the alpha already in use stays.
    if (!alpha) return;
    // A value past the slider's ends is taken at the end, not wrapped round to another.
    const auto value = static_cast<uint8_t>(std::clamp<int32_t>(alpha->GetValue(), 0, 255));
    frame_->SetAlpha(value);
    namePlate_->SetAlpha(value);
}
