/*
 * Builds and runs the game's two modal windows over the root job: a framed text box that closes on
 * a time-out or any input, and a yes/no question with two push buttons. Each is driven by a static
 * call that creates the window, attaches it, plays its "open" effect, runs frames until a
 * condition ends, then plays "close" and detaches it. The per-frame effect callbacks fade the
 * windows in and out and block input while they fade. For the question they also turn the buttons'
 * on state into the answer that the waiting loop reads.
 */
#include "game/shell/common_windows.h"

#include "engine/font/font_maker.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/ui_button.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/window_parts.h"

namespace {

constexpr char kLargeFrame[] = "pic/parts/common/cmn_window.pgx";
constexpr char kSmallFrame[] = "pic/parts/common/cmn_window2.pgx";
constexpr char kQuestionFrame[] = "pic/parts/common/cmn_window_yesno.pgx";
constexpr char kButtons[] = "pic/parts/common/cmn_buttons.pgx";
constexpr int kWrapWidth = 700;
// The windows load their pictures quietly: they are how the game reports trouble, and a
// report of a missing frame would stack a second box over the one being shown.
constexpr bool kQuiet = true;

uint8_t Alpha(float value) { return static_cast<uint8_t>(static_cast<int>(value)); }

}  // namespace

// ---- the message box ----

AvgCommonMsgBox::AvgCommonMsgBox() {
    SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_INPUT_BARRIER | GEAR_JOB_NO_FOCUS);
}

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

void AvgCommonMsgBox::Show(const char* text, int mode, int timeoutMs, int rootKey) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox());
    box->SetText(text);
    box->SetButtons(mode);
    box->SetTimeout(timeoutMs);
    // Centres the box on the point (400, 260): a 300×120 box lands at (250, 200). The size is
    // known here only because SetText and SetButtons have already run.
    box->SetPosition(400 - box->GetSize()[0] / 2, 260 - box->GetSize()[1] / 2, 0);
    // When no root job is found the box is added nowhere, yet the effects and the frame loop still
    // run.
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(box.Get(), rootKey);
    RunWindowEffect(box.Get(), "open");
    // A request that ends the run (a confirmed return or load) cannot end it from here:
    // the box leaves at once and hands the end on to the wait it stands over.
    bool runEnded = false;
    // The input that closes the box also reaches the page's keys, which post requests
    // (Escape and the right button the system menu): one press must not act twice.
    bool pendingBefore = false;
    // Each frame either stops because the box has finished, or lets the scenario player process a
    // posted request and remembers whether one is still pending. The loop also stops when that
    // processing ends the run.
    RunFramesWhile([&] {
        IGScPlayer* player = GetScPlayer();
        if (box->IsFinished()) {
            // A request pending now that was not pending at the end of the previous frame came
            // from the same press that closed the box, so it is dropped.
            if (player && !pendingBefore && player->GetPendingRequest()) player->ClearPendingRequest();
            return false;
        }
        // Over a question the run waits for its answer: what was posted meanwhile (a choice on
        // the bar, the backlog) must not run under it.
        if (player && !QuestionStands()) runEnded = player->ProcessRequest() == GEAR_SC_SEQ_END;
        pendingBefore = player && player->GetPendingRequest();
        return !runEnded;
    });
    // The close fade plays even when the run has ended, and "return" is posted only after the box
    // has detached.
    RunWindowEffect(box.Get(), "close");
    box->Detach();
    if (IGScPlayer* player = GetScPlayer(); player && runEnded) player->PostRequest("return", nullptr);
}

void AvgCommonMsgBox::SetText(const char* text) {
    // A null text becomes an empty one; the markup is kept for Text().
    textMarkup_ = text ? text : "";
    // Each call builds a new sprite and lays it out from scratch.
    text_ = ref_ptr<GearTextSprite>(new GearTextSprite());
    text_->SetFont(AvgCommonFontSet());
    text_->SetMargin(5, 5, 5, 5);
    text_->AddMarkup(textMarkup_.c_str());
    LayoutTextWithin(text_.Get(), kWrapWidth);
}

// The mode is unused: every box is framed the same way. This reads the text sprite's size, so
// SetText must come first; without text the frame is only its border.
void AvgCommonMsgBox::SetButtons(int) {
    const int w = text_.Get() ? text_->GetSize()[0] : 0, h = text_.Get() ? text_->GetSize()[1] : 0;
    if (!frame_.Get()) frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());

    frameName_ = kLargeFrame;
    ref_ptr<IGBg> picture = LoadGamePicture(kLargeFrame, kQuiet);
    RECT whole = WindowPictureRect(picture.Get());
    RECT textRect = WindowLayerRect(picture.Get(), "%text");
    const RECT zoom = WindowLayerRect(picture.Get(), "%zoom");
    // mx and my are the frame's border, the picture size less its text layer. A 400-wide picture
    // with a 360-wide text layer gives mx = 40.
    int mx = RectWidth(whole) - RectWidth(textRect), my = RectHeight(whole) - RectHeight(textRect);
    // The large frame stays only if stretching it around the text keeps it at least the picture
    // size less its zoom layer in both directions. With a picture width of 400, a zoom layer of
    // 300, mx of 40 and text 50 wide, 90 < 100, so the small frame is used.
    if (mx + w < RectWidth(whole) - RectWidth(zoom) || my + h < RectHeight(whole) - RectHeight(zoom)) {
        frameName_ = kSmallFrame;
        picture = LoadGamePicture(kSmallFrame, kQuiet);
        whole = WindowPictureRect(picture.Get());
        textRect = WindowLayerRect(picture.Get(), "%text");
        mx = RectWidth(whole) - RectWidth(textRect);
        my = RectHeight(whole) - RectHeight(textRect);
    }
    ref_ptr<IGBg> framed;
    // Stretches the chosen picture to border plus text. If the picture failed to load, the frame
    // sprite gets no background but still takes the size.
    if (picture.Get()) CreateZoomBg(picture.Get(), nullptr, mx + w, my + h, reinterpret_cast<IGBg**>(framed.Receive()));
    frame_->SetBg(framed.Get());
    frame_->SetSize(mx + w, my + h);
    SetSize(mx + w, my + h);
    if (text_.Get()) text_->SetPosition(textRect.left, textRect.top, 0);
}

bool AvgCommonMsgBox::IsFinished() {
    // The time-out counts only once the timer is in phase 1, which the end of the open fade sets,
    // so fade time is not counted. A time-out of 0 leaves input as the only way out.
    if (timer_.GetPhase() == 1 && timeoutMs_ != 0 && timer_.GetTime() > timeoutMs_) return true;
    auto input = GearFindService<IGInput>(IID_IGInput);
    // Without an input service the box can close only by its time-out.
    return input.Get() && input->AnyPressed();
}

// Needs SetText and SetButtons to have run first; Show calls them before attaching.
void AvgCommonMsgBox::OnAttach() {
    if (text_.Get()) AddChild(text_.Get(), 1);
    if (frame_.Get()) AddChild(frame_.Get(), 0);
}

// The open effect fades alpha up over 300 ms, so t = 150 gives 255 × 150 / 300 = 127.5, truncated
// to 127. The close effect fades down over 200 ms. Input is blocked during either fade, and an
// unknown effect is reset at once.
void AvgCommonMsgBox::OnEffectStep(int t) {
    const std::string name = GetEffectName();
    const float ft = static_cast<float>(t);
    if (name == "open") {
        if (t <= 299) {
            SetBlocked(true);
            SetAlpha(Alpha(255.0f * ft / 300.0f));
        } else {
            // Starts the time-out clock only now, at full opacity.
            timer_.Set(0, 1);
            SetBlocked(false);
            SetAlpha(255);
            ResetEffect();
        }
    } else if (name == "close") {
        if (t <= 199) {
            SetBlocked(true);
            SetAlpha(Alpha(255.0f * (1.0f - ft / 200.0f)));
        } else {
            SetAlpha(0);
            ResetEffect();
        }
    } else if (!name.empty()) {
        ResetEffect();
    }
}

// ---- the yes/no question ----

AvgCommonYesNo::AvgCommonYesNo(const char* text, int initialFocus)
    : text_(text ? text : ""),
      initialFocus_(initialFocus),
      mainStyle_(GUID_AvgStyleCommon20),
      rubyStyle_(GUID_GearFontStyleSmall) {
    SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_INPUT_BARRIER | GEAR_JOB_NO_FOCUS);
}

AvgCommonYesNo::~AvgCommonYesNo() = default;

// Runs frames while no answer is recorded. The cancel input turns yes off and no on, which the
// next effect step records as 0. Returns false only when the answer is 0.
bool AvgCommonYesNo::Ask(const char* text, int initialFocus, int rootKey, const POINT* position) {
    ref_ptr<AvgCommonYesNo> window(new AvgCommonYesNo(text, initialFocus));
    RunQuestionWindow(window.Get(), rootKey, position, [&] {
        if (window->answer_ != -1) return false;
        auto input = GearFindService<IGInput>(IID_IGInput);
        if (input.Get() && input->GetState(GEAR_INPUT_SC_CANCEL) != 0 && window->yes_.Get() && window->no_.Get()) {
            window->yes_->SetOn(false);
            window->no_->SetOn(true);
        }
        return true;
    });
    return window->answer_ != 0;
}

// Builds the frame around the text from the question picture. It then cuts both buttons from one
// button picture (parts 0 and 1, the same cell table) and places them at the frame's "%yes" and
// "%no" points.
void AvgCommonYesNo::OnAttach() {
    GearTextFontSet fonts = AvgCommonFontSet();
    fonts.mainStyle = mainStyle_;
    fonts.secondStyle = rubyStyle_;
    QuestionFrame frame = BuildQuestionFrame(kQuestionFrame, text_, fonts, 0, kQuiet);
    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    frame_->SetBg(frame.picture.Get());
    frame_->SetSize(frame.width, frame.height);
    AddChild(frame_.Get(), 0);
    SetSize(frame.width, frame.height);

    ref_ptr<IGBg> buttons = LoadGamePicture(kButtons, kQuiet);
    static const int kCells[6] = {0, 1, 2, 1, 0, 1};
    const auto make = [&](int parts, const char* place) {
        ref_ptr<GearSpritePatternEx> face(new GearSpritePatternEx(buttons.Get(), parts, kCells, kQuiet));
        ref_ptr<GearBasicButton> button = MakePushButton(face.Get());
        AddChild(button.Get(), 1);
        const POINT at = frame.Place(place);
        button->SetPosition(at.x, at.y, 0);
        return button;
    };
    yes_ = make(0, "%yes");
    no_ = make(1, "%no");
}

void AvgCommonYesNo::OnEffectStep(int t) {
    const std::string name = GetEffectName();
    if (name.empty()) {
        SetBlocked(false);
    } else if (name == "open") {
        // initialFocus_ 0 focuses no, 1 focuses yes, and any other value focuses nothing. Focus is
        // reapplied on every step of the first 300 ms. Once the fade-in reports done it becomes
        // -1, so a later open effect focuses nothing.
        GearBasicButton* focus = initialFocus_ == 0 ? no_.Get() : initialFocus_ == 1 ? yes_.Get() : nullptr;
        if (t < 300 && focus) focus->Focus();
        if (StepWindowFadeIn(this, t, 300)) initialFocus_ = -1;
    } else if (name == "close") {
        StepWindowFadeOut(this, t, 200, 600);
    } else {
        // An unknown effect blocks input and is reset.
        SetBlocked(true);
        ResetEffect();
    }
    // No is checked after yes, so when both are on the answer is 0. Once any answer exists input
    // is blocked, so a later click cannot change it.
    if (yes_.Get() && yes_->IsOn()) answer_ = 1;
    if (no_.Get() && no_->IsOn()) answer_ = 0;
    if (answer_ != -1) SetBlocked(true);
}
