/*
 * Shows the hero-name question as a faded picture window with three buttons, and wires it,
 * together with the name entry dialog, into the game's name entry. Ask builds a window and runs it
 * through RunQuestionWindow until OnEffectStep records a pressed button in answer_, then returns
 * that index. OnAttach builds the frame, background and buttons from the two pictures.
 */
#include "game/screens/name_query_window.h"

#include "engine/font/font_maker.h"
#include "game/screens/name_entry_dialog.h"
#include "game/shell/font_styles.h"
#include "game/shell/window_parts.h"

namespace {

constexpr char kWindowPicture[] = "pic/parts/common/cmn_window_yesno.pgx";
constexpr char kButtonPicture[] = "pic/parts/common/cmn_buttons.pgx";
constexpr int kExtraRow = 40;

// The question is this window, the entry the hero-name dialog.
class GameNameEntry final : public AvgNameEntry {
public:
    // No position is passed, so the question is centred.
    int Ask(const char* text) override { return NameEntryQueryWindow::Ask(text, 100000, nullptr); }
    int32_t OpenDialog(const std::string& first, const std::string& last) override {
        return AvgOpenNameEntryDialog(first, last);
    }
    void RunDialog(std::string* first, std::string* last) override { AvgRunNameEntryDialog(first, last); }
};

}  // namespace

NameEntryQueryWindow::NameEntryQueryWindow(const char* text)
    : text_(text ? text : ""), mainStyle_(GUID_AvgStyleCommon20), rubyStyle_(GUID_GearFontStyleDefault) {
    SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_INPUT_BARRIER | GEAR_JOB_NO_FOCUS);
}

NameEntryQueryWindow::~NameEntryQueryWindow() = default;

int NameEntryQueryWindow::Ask(const char* text, int key, const int* position) {
    ref_ptr<NameEntryQueryWindow> window(new NameEntryQueryWindow(text));
    const POINT at = position ? POINT{position[0], position[1]} : POINT{0, 0};
    QuestionKeyRequests keyRequests;
    RunQuestionWindow(
        window.Get(), key, position ? &at : nullptr, [&] { return window->answer_ == 3; },
        [&keyRequests] { keyRequests.AfterFrame(); });
    return window->answer_;
}

void NameEntryQueryWindow::OnAttach() {
    GearTextFontSet fonts = AvgCommonFontSet();
    fonts.mainStyle = mainStyle_;
    fonts.secondStyle = rubyStyle_;
    QuestionFrame frame = BuildQuestionFrame(kWindowPicture, text_, fonts, kExtraRow);
    background_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    background_->SetBg(frame.picture.Get());
    background_->SetSize(frame.width, frame.height);
    AddChild(background_.Get(), 0);
    SetSize(frame.width, frame.height);

    ref_ptr<IGBg> faces = LoadGamePicture(kButtonPicture);
    static const int kCells[6] = {0, 1, 2, 3, 4, 5};
    const struct {
        int parts;
        const char* place;
        int raise;
    } table[3] = {{2, "%no", 0}, {8, "%yes", kExtraRow}, {6, "%no", kExtraRow}};
    for (int k = 0; k < 3; ++k) {
        ref_ptr<AvgPatternSprite> face(new AvgPatternSprite(faces.Get(), table[k].parts, kCells, true));
        buttons_[k] = MakePushButton(face.Get());
        AddChild(buttons_[k].Get(), 1);
        const POINT at = frame.Place(table[k].place);
        buttons_[k]->SetPosition(at.x, at.y - table[k].raise, 0);
    }
}

void NameEntryQueryWindow::OnEffectStep(int t) {
    const std::string name = GetEffectName();
    if (name.empty()) {
        SetBlocked(false);
    } else if (name == "open") {
        StepWindowFadeIn(this, t, 300);
    } else if (name == "close") {
        StepWindowFadeOut(this, t, 200, 600);
    } else {
        // An unknown effect is stopped and the window blocked.
        SetBlocked(true);
        ResetEffect();
    }
    // If several buttons are on, the highest index wins; once any button is chosen, the window is
    // blocked from then on.
    for (int k = 0; k < 3; ++k)
        if (buttons_[k].Get() && buttons_[k]->IsOn()) answer_ = k;
    if (answer_ != 3) SetBlocked(true);
}

std::unique_ptr<AvgNameEntry> AvgMakeNameEntry() { return std::make_unique<GameNameEntry>(); }
