/*
 * Asks for the hero's family and given names in a dialog that runs inside the game's frames.
 * AvgOpenNameEntryDialog stores the names to show in the two globals, and CreateNameEntryDialog
 * opens the dialog, whose init events copy those names into the fields. AvgRunNameEntryDialog then
 * steps the dialog and the game until the dialog ends, and hands back the globals. On OK,
 * NameEntryDialogEvent checks length, characters and refused names, and writes the globals only
 * when every check passes, so a cancel leaves them as they were. The open dialog and its session
 * live in one file-level slot, which allows one dialog at a time.
 */
#include "game/screens/name_entry_dialog.h"

#include <memory>

#include "engine/base/diagnostics.h"
#include "game/screens/dialog_runner.h"
#include "game/shell/app_class.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"

// Shared by the open step, the handler and the run step: read into the fields at init, written
// only by an accepted OK, and read back by AvgRunNameEntryDialog.
std::string NameEntryFirstName;
std::string NameEntryLastName;

namespace {

constexpr int kFamily = 1001, kGiven = 1002;
constexpr size_t kNameBytes = 6;   // three double-byte characters
// The edit boxes are limited to this many bytes and read clipped to it, so a name of up to seven
// double-byte characters still reaches the six-byte check and its box.
constexpr size_t kFieldBytes = 15;  // what a field is read with

struct OpenDialog {
    std::unique_ptr<plat::ui::Dialog> dialog;
    std::unique_ptr<plat::ui::DialogSession> session;
};
OpenDialog g_open;
int32_t g_nextId = 1;

void Tell(const char* text, const char* caption) {
    plat::ShowMessageBox(GearSjis(caption), GearSjis(text), plat::MessageBoxButtons::Ok, plat::MessageBoxIcon::Warning);
}

std::string Field(plat::ui::Dialog& d, int id) {
    const plat::ui::Control* field = d.Find(id);
    return field ? std::string(plat::ui::ClipSjis(field->text, kFieldBytes)) : std::string();
}

void SetField(plat::ui::Dialog& d, int id, const std::string& text) {
    if (plat::ui::Control* field = d.Find(id)) field->text = text;
}

// Runs one game frame (the dialog is drawn within it).
void NameFrame() {
    if (AppClass* app = GetAppClass()) app->FrameStep();
}

}  // namespace

bool NameEntryDialogEvent(plat::ui::Dialog& d, int id, uint32_t code) {
    // Each control gets its own init event: the two edit boxes take the stored names and the byte
    // limit, and the others are left alone.
    if (code == plat::ui::Dialog::kInit) {
        if (id == kFamily) SetField(d, id, NameEntryLastName);
        if (id == kGiven) SetField(d, id, NameEntryFirstName);
        if (plat::ui::Control* field = id == kFamily || id == kGiven ? d.Find(id) : nullptr) field->byteLimit = kFieldBytes;
        return true;
    }
    if (code != plat::ui::Dialog::kChanged) return true;
    if (id == plat::ui::Dialog::kIdCancel) {
        d.End(plat::ui::Dialog::kIdCancel);
        return true;
    }
    if (id != plat::ui::Dialog::kIdOk) return true;
    const std::string given = Field(d, kGiven), family = Field(d, kFamily);
    bool accepted = true;
    // Example: a family name of four double-byte characters is 8 bytes, over 6, so a box is shown,
    // the field is cut back to three characters and the dialog stays open, but the checks below
    // still run.
    if (family.size() > kNameBytes) {
        Tell("姓は3文字以内で入力してください", "制限文字数を超えています");
        SetField(d, kFamily, std::string(plat::ui::ClipSjis(family, kNameBytes)));
        accepted = false;
    }
    if (given.size() > kNameBytes) {
        Tell("名は3文字以内で入力してください", "制限文字数を超えています");
        SetField(d, kGiven, std::string(plat::ui::ClipSjis(given, kNameBytes)));
        accepted = false;
    }
    // The full texts are checked, not the shortened ones.
    if (!ValidateHeroNames(given, family)) {
        // A refused name puts back the last accepted names, also replacing any shortening done
        // above; the check has already shown its box.
        SetField(d, kGiven, NameEntryFirstName);
        SetField(d, kFamily, NameEntryLastName);
        return true;
    }
    // When a name was too long but is otherwise valid, the shortened texts stay in the fields for
    // the player to confirm with another OK.
    if (accepted) {
        NameEntryFirstName = given;
        NameEntryLastName = family;
        d.End(plat::ui::Dialog::kIdOk);
    }
    return true;
}

const std::vector<std::string>& RefusedGivenNames() {
    // Built once on the first call and converted to Shift-JIS; the given-name list holds every
    // family-name entry and three more.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* name : {"ケッサ", "モイリ", "システム", "主人公", "名無し", "管理人", "運営", "ナレーター"})
            out.push_back(GearSjis(name));
        return out;
    }();
    return names;
}

const std::vector<std::string>& RefusedFamilyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* name : {"システム", "主人公", "名無し", "管理人", "運営"}) out.push_back(GearSjis(name));
        return out;
    }();
    return names;
}

bool CheckNameText(const std::string& text, const std::vector<std::string>& refusedNames) {
    static const std::vector<std::string> symbols = [] {
        std::vector<std::string> out;
        for (const char* symbol : {"＜", "＞", "＠", "＝", "≪", "≫"}) out.push_back(GearSjis(symbol));
        return out;
    }();
    std::vector<size_t> starts;  // where each character begins
    // Walks two bytes at a time: every character must begin with a Shift-JIS lead byte and have a
    // second byte, so a single-byte character or a lone lead byte at the end refuses the text. An
    // empty text passes every check.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!plat::IsSjisLeadByte(c) || i + 1 >= text.size()) {
            Tell("名前は全角文字で入力してください", "半角文字が含まれています");
            return false;
        }
        for (const std::string& symbol : symbols) {
            // Symbols are matched only where a character starts, so their bytes are never found
            // straddling two characters.
            if (text.compare(i, symbol.size(), symbol) == 0) {
                Tell("次の記号は名前に使用できません\n  ＜,＞,＠,＝", "使用できない記号です");
                return false;
            }
        }
        starts.push_back(i);
        i += 2;
    }
    // A refused name anywhere in the text, starting on a character.
    for (const std::string& name : refusedNames) {
        for (size_t start : starts) {
            // Example: for a 6-byte text the starts are 0, 2 and 4, and a 4-byte refused name is
            // tried at each; near the end, compare sees fewer bytes and reports a difference.
            if (text.compare(start, name.size(), name) == 0) {
                Tell("この名前は使用できません", "使用できない名前です");
                return false;
            }
        }
    }
    return true;
}

bool ValidateHeroNames(const std::string& given, const std::string& family) {
    // The family name is checked only after the given name passed, so at most one box is shown.
    return CheckNameText(given, RefusedGivenNames()) && CheckNameText(family, RefusedFamilyNames());
}

plat::ui::PageTemplate NameEntryTemplate() {
    using plat::ui::ControlKind;
    const auto control = AvgDialogControl;
    plat::ui::PageTemplate page;
    page.width = 160;
    page.height = 69;
    page.controls = {control(ControlKind::Label, 0, "姓", {12, 7, 9, 8}),
                     control(ControlKind::Label, 0, "名", {83, 7, 9, 8}),
                     control(ControlKind::EditBox, kFamily, "", {7, 18, 60, 15}),
                     control(ControlKind::EditBox, kGiven, "", {78, 18, 60, 15}),
                     control(ControlKind::PushButton, plat::ui::Dialog::kIdOk, "OK", {47, 48, 50, 14}),
                     control(ControlKind::PushButton, plat::ui::Dialog::kIdCancel, "キャンセル", {103, 48, 50, 14})};
    // Index 4 is the OK button in the list above; reordering the controls must keep this index on
    // it.
    page.controls[4].defaultButton = true;
    return page;
}

plat::ui::Dialog* NameEntryDialog() { return g_open.dialog && !g_open.dialog->Ended() ? g_open.dialog.get() : nullptr; }

int32_t CreateNameEntryDialog() {
    if (g_open.dialog) return 0;
    plat::Window* window = AvgMainWindow();
    if (!window) return 0;
    g_open.dialog = plat::ui::Dialog::MakePlain(GearSjis("名前を入力してください"), NameEntryTemplate(), false,
                                                [](plat::ui::Dialog& d, int, int id, uint32_t code) {
                                                    return NameEntryDialogEvent(d, id, code);
                                                });
    g_open.session = std::make_unique<plat::ui::DialogSession>(*window, *g_open.dialog);
    // A dialog that has already ended once its session starts is dropped and reported as 0.
    if (g_open.dialog->Ended()) {
        g_open = {};
        return 0;
    }
    return g_nextId++;
}

void RunNameEntryDialog() {
    // The dialog goes, and text input with it, also when a quit unwinds the frames.
    struct Close {
        ~Close() {
            g_open.session.reset();
            g_open.dialog.reset();
        }
    } close;
    while (plat::ui::Dialog* dialog = NameEntryDialog()) {
        if (plat::ui::Control* ok = dialog->Find(plat::ui::Dialog::kIdOk))
            ok->enabled = !Field(*dialog, kFamily).empty() && !Field(*dialog, kGiven).empty();
        if (!g_open.session->Step()) break;
        NameFrame();
    }
    // The session was made on the dialog, so it is released first; the Close destructor then finds
    // both already empty.
    g_open.session.reset();
    g_open.dialog.reset();
    for (int i = 0; i < 3; ++i) NameFrame();
}

int32_t AvgOpenNameEntryDialog(const std::string& first, const std::string& last) {
    NameEntryFirstName = first;
    NameEntryLastName = last;
    return CreateNameEntryDialog();
}

void AvgRunNameEntryDialog(std::string* first, std::string* last) {
    RunNameEntryDialog();
    if (first) *first = NameEntryFirstName;
    if (last) *last = NameEntryLastName;
}
