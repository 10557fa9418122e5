/*
 * Backs the settings sheet. Thin wrappers read and write the platform controls of an open sheet by
 * id, pages group these wrappers, and AVGConfigDlg builds them, runs the sheet and settles the
 * result. Show backs up the player's config and records the save place. It then builds a page of
 * wrappers for each sheet page and runs the sheet while player requests and game input are held
 * off. The platform hands each control notification to PageProc, which routes it by page index and
 * id to a wrapper, and the wrapper forwards it to the dialog's callback. When the sheet ends, a
 * result other than OK restores the save place and the config is applied as cancelled.
 */
#include "game/screens/config_dialog.h"

#include <cstring>

#include "engine/base/diagnostics.h"
#include "engine/job/root_job.h"
#include "engine/logs/special_folder.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_voice_mng.h"
#include "engine/widget/ui_sprite.h"
#include "game/screens/dialog_runner.h"
#include "game/shell/app_class.h"
#include "platform/ui.h"
#include "platform/window.h"

// ---- controls ----

bool AVGCCBase::Notify(AvgPageWindow page, unsigned long code) {
    // Without a callback every notification is answered false, which for an apply means a refusal.
    return callback_ ? callback_->Invoke(page, this, code) : false;
}

// The control is looked up anew on each call through the sheet and page held in page_, so a
// wrapper with no sheet, or whose id its page lacks, gets null and each accessor below falls back
// to doing nothing or to its empty value.
plat::ui::Control* AVGCCBase::Control() const { return page_.sheet ? page_.sheet->Find(id_, page_.page) : nullptr; }

void AVGCCBase::Enable(bool enable) {
    if (plat::ui::Control* control = Control()) control->enabled = enable;
}

bool AVGCCCheckBox::IsChecked() const {
    const plat::ui::Control* control = Control();
    return control && control->checked;
}

void AVGCCCheckBox::SetCheck(bool checked) {
    if (plat::ui::Control* control = Control()) control->checked = checked;
}

void AVGCCComboBox::AddItem(const std::string& text, const std::string& value) {
    plat::ui::Control* control = Control();
    if (!control) return;
    // The value is keyed by the item count before the push, so with two items listed the new one
    // is index 2 in both items and values_; when the control is missing neither is stored.
    values_[static_cast<int>(control->items.size())] = value;
    control->items.push_back(text);
}

int AVGCCComboBox::GetCount() const {
    const plat::ui::Control* control = Control();
    return control ? static_cast<int>(control->items.size()) : 0;
}

int AVGCCComboBox::GetCurSel() const {
    const plat::ui::Control* control = Control();
    return control ? control->selected : -1;
}

// Any index outside the list, such as 3 for three items or a negative one, clears the selection to
// -1 rather than keeping the old one.
void AVGCCComboBox::SetCurSel(int index) {
    if (plat::ui::Control* control = Control())
        control->selected = index >= 0 && index < static_cast<int>(control->items.size()) ? index : -1;
}

std::string AVGCCComboBox::GetValue(int index) const {
    // An index that AddItem never stored gives an empty string, the same as an item whose value
    // was empty.
    auto it = values_.find(index);
    return it == values_.end() ? std::string() : it->second;
}

std::string AVGCCEditBox::GetText() const {
    const plat::ui::Control* control = Control();
    // Only the first 1023 characters come back; longer text in the control is cut, shorter text is
    // returned whole.
    return control ? control->text.substr(0, 1023) : std::string();
}

void AVGCCEditBox::SetText(const std::string& text) {
    if (plat::ui::Control* control = Control()) control->text = text;
}

void AVGCCEditBox::SetReadOnly(bool readOnly) {
    if (plat::ui::Control* control = Control()) control->readOnly = readOnly;
}

void AVGCCTrackBar::SetRange(int min, int max, int step) {
    if (plat::ui::Control* control = Control()) {
        control->rangeMin = min;
        control->rangeMax = max;
        control->step = step;
    }
}

void AVGCCTrackBar::SetPos(int pos) {
    if (plat::ui::Control* control = Control()) control->pos = pos;
}

int AVGCCTrackBar::GetPos() const {
    const plat::ui::Control* control = Control();
    // -1 stands for a missing control and cannot be told apart from a slider that is actually at
    // -1.
    return control ? control->pos : -1;
}

void AVGCCTrackBar::SetTic(int pos) {
    // Each call adds another tick; earlier ticks are kept, duplicates included.
    if (plat::ui::Control* control = Control()) control->tickMarks.push_back(pos);
}

// ---- pages ----

void AVGConfigPropPage::AddControl(ref_ptr<AVGCCBase> control) {
    // Null wrappers are skipped; a second wrapper with an id already present replaces the first.
    if (control.Get()) controls_[control->GetId()] = control;
}

AVGCCBase* AVGConfigPropPage::FindControl(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.Get();
}

bool AVGConfigPropPage::FindEditBox(int id, AVGCCEditBox** out) const {
    // out is written even on failure: it is set to null when the id is missing or names another
    // kind of wrapper.
    auto* edit = dynamic_cast<AVGCCEditBox*>(FindControl(id));
    if (out) *out = edit;
    return edit != nullptr;
}

// ---- the sheet ----

namespace {

// The index order here is the page index order that the wrapper table in BuildPages and the page
// templates also follow.
const char* const kPageNames[] = {"view", "control", "system", "sound"};

// The job that keeps game sprites below it from taking input while the sheet is open.
class InputBarrier {
public:
    // With no app or root job nothing is added and sprite_ stays null, so the destructor does
    // nothing either.
    InputBarrier() {
        AppClass* app = GetAppClass();
        GearRootJob* root = app ? app->GetRootJob() : nullptr;
        if (!root) return;
        sprite_ = ref_ptr<GearUISprite>(new GearUISprite());
        sprite_->SetFlags(sprite_->GetFlags() | GEAR_JOB_INPUT_BARRIER);
        root->AddChild(sprite_.Get(), 100000);
    }
    // Detaching here lifts the barrier as soon as the scope in Show ends, also when that scope is
    // left by an exception.
    ~InputBarrier() {
        if (sprite_.Get()) sprite_->Detach();
    }
    InputBarrier(const InputBarrier&) = delete;
    InputBarrier& operator=(const InputBarrier&) = delete;

private:
    ref_ptr<GearUISprite> sprite_;
};

// Requests of the player are off while the sheet is open; whatever was posted meanwhile
// is dropped when they come back (also when a quit unwinds through the sheet).
class RequestsOff {
public:
    // A null player makes both the constructor and the destructor do nothing.
    explicit RequestsOff(IGScPlayer* player) : player_(player) {
        if (player_) player_->SetRequestEnable(false);
    }
    ~RequestsOff() {
        if (!player_) return;
        player_->SetRequestEnable(true);
        player_->ClearPendingRequest();
    }
    RequestsOff(const RequestsOff&) = delete;
    RequestsOff& operator=(const RequestsOff&) = delete;

private:
    IGScPlayer* player_;
};

}  // namespace

// The voice manager is made with whatever player exists now, possibly null, and lives as long as
// the dialog.
AVGConfigDlg::AVGConfigDlg() : voices_(std::make_unique<GearScVoiceMng>(GetScPlayer())) {}

AVGConfigDlg::~AVGConfigDlg() = default;

int AVGConfigDlg::StartPageIndex(const char* name) {
    if (!name) return 0;
    // The bound of 4 is the length of kPageNames.
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, kPageNames[i]) == 0) return i;
    return 0;
}

void AVGConfigDlg::BuildPages() {
    struct Wrapper {
        int id;
        char kind;  // b button, c check box, l combo box, e edit box, t track bar
    };
    // There is one inner list per page, in page order. The ids match the controls in
    // AvgConfigPageTemplates, and the three save-place radio buttons are wrapped as check boxes.
    static const std::vector<std::vector<Wrapper>> wrappers = {
        {{1100, 'l'}, {1101, 'l'}, {1102, 'l'}, {1103, 't'}, {1104, 'l'}, {1105, 't'}},
        {{1200, 'c'}, {1201, 't'}, {1202, 'c'}, {1203, 'c'}, {1204, 'c'}, {1205, 'l'}, {1206, 'l'}, {1207, 'l'}},
        {{1300, 'l'},
         {1303, 'c'},
         {1304, 'c'},
         {1305, 'c'},
         {1306, 'b'},
         {1307, 'e'},
         {1308, 'b'},
         {1309, 'l'},
         {1310, 'b'}},
        {{1400, 't'}, {1401, 't'}, {1402, 't'}, {1403, 't'}, {1404, 'l'}, {1411, 't'}, {1412, 't'}},
    };
    // Cleared first, so a second Show builds four pages again rather than appending to the old
    // ones.
    pages_.clear();
    // Every wrapper reports to this dialog, so OnControl sees the notifications of all pages.
    AvgControlCallback* callback = this;
    for (size_t index = 0; index < wrappers.size(); ++index) {
        ref_ptr<AVGConfigPropPage> page(new AVGConfigPropPage(static_cast<int>(index)));
        for (const Wrapper& w : wrappers[index]) {
            ref_ptr<AVGCCBase> control;
            switch (w.kind) {
            case 'b': control = ref_ptr<AVGCCBase>(new AVGCCButton(w.id, callback)); break;
            case 'c': control = ref_ptr<AVGCCBase>(new AVGCCCheckBox(w.id, callback)); break;
            case 'l': control = ref_ptr<AVGCCBase>(new AVGCCComboBox(w.id, callback)); break;
            case 'e': control = ref_ptr<AVGCCBase>(new AVGCCEditBox(w.id, callback)); break;
            // Any letter other than the four above, 't' included, makes a track bar.
            default: control = ref_ptr<AVGCCBase>(new AVGCCTrackBar(w.id, callback)); break;
            }
            page->AddControl(control);
        }
        pages_.push_back(page);
    }
}

bool AVGConfigDlg::PageProc(int index, int id, uint32_t code) {
    // An unknown page index is answered true, the same as a control that is not ours, so it never
    // refuses an apply.
    if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return true;
    AVGConfigPropPage& page = *pages_[static_cast<size_t>(index)];
    const AvgPageWindow window{sheet_.get(), index};
    // The page records its window only on the init notification; later codes leave what was
    // recorded.
    if (code == AVG_CC_INIT) page.SetWindow(window);
    // Ids without a wrapper (the sheet's own buttons among them) are not ours.
    AVGCCBase* control = page.FindControl(id);
    if (!control) return true;
    return control->Notify(window, code);
}

void AVGConfigDlg::Show(const char* startPage) {
    AppClass* app = GetAppClass();
    IGScPlayer* player = GetScPlayer();
    plat::Window* window = AvgMainWindow();
    // The backup is taken before any control can change a setting, so a cancelled apply has this
    // copy to go back to.
    if (player) player->BackupConfig();
    // The save place is switched the moment a radio button is used: Cancel puts back the
    // place the settings file names, the one at the start or the last applied.
    GearSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    // Without special folders the kept place is mode 0 with no folder; the restore below is
    // skipped anyway, because it needs folders.
    keptPlace_ = {folders ? folders->GetMode() : 0, folders ? folders->GetCustomFolder() : std::string()};

    BuildPages();
    // Templates and wrappers share page indices, so the start index picks the same page in both.
    sheet_ = plat::ui::Dialog::MakeSheet(GearSjis("設定"), AvgConfigPageTemplates(), StartPageIndex(startPage),
                                         [this](plat::ui::Dialog&, int page, int id, uint32_t code) {
                                             return PageProc(page, id, code);
                                         });
    int result = 0;
    {
        // The scope ends the request block and the input barrier as soon as the sheet returns,
        // before the window is raised and the settings are applied.
        RequestsOff requests(player);
        InputBarrier barrier;
        result = AvgRunDialog(*sheet_);
    }
    if (window && window->IsOpen()) window->Raise();
    // Any result other than OK counts as cancel, including kGone when there is no game window.
    const bool cancelled = result != plat::ui::Dialog::kIdOk;
    // The folder is compared as well, so switching from one custom folder to another is also
    // undone; an empty kept folder is passed as null.
    if (cancelled && folders && (folders->GetMode() != keptPlace_.mode || folders->GetCustomFolder() != keptPlace_.folder))
        folders->SetMode(keptPlace_.mode, keptPlace_.folder.empty() ? nullptr : keptPlace_.folder.c_str());
    // The player is told whether the sheet was cancelled, so it either keeps the changes or
    // returns to the backup.
    if (player) player->ApplyConfig(cancelled);
    // Dropping the sheet and pages here makes Sheet() null again and lets a later Show start
    // fresh.
    sheet_.reset();
    pages_.clear();
}

namespace {

class AvgConfigSheetScreen final : public AvgConfigScreen {
public:
    void Show(const char* page) override {
        // A new dialog is made for each Show and is held by the ref_ptr only for the duration of
        // the call.
        ref_ptr<AVGConfigDlg> dialog(new AVGConfigDlg());
        dialog->Show(page);
    }
};

}  // namespace

std::unique_ptr<AvgConfigScreen> AvgMakeConfigScreen() { return std::make_unique<AvgConfigSheetScreen>(); }
