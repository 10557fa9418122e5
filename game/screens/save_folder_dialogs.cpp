/*
 * Asks, on first start, where save data should go, and checks a folder the player types or browses
 * to. AskSaveFolder alternates between an intro dialog (default place or customise) and a choose
 * dialog until one of them settles the answer or the window disappears, which quits the program.
 * The choose dialog has a default/custom radio pair, a folder edit box and a browse button. A
 * custom folder passes through AvgAcceptSaveFolder, which turns each problem AvgExamineSaveFolder
 * finds into a message box and offers to create a missing folder. FreshName supplies the unused
 * name the write test needs.
 */
#include "game/screens/save_folder_dialogs.h"

#include "engine/base/diagnostics.h"
#include "engine/base/random.h"
#include "engine/logs/special_folder.h"
#include "game/screens/dialog_runner.h"
#include "game/shell/app_class.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

namespace {

// Shift-JIS of a text of the system's.
std::string S(const char* utf8) { return GearSjis(utf8); }

// The text with its one "%s" replaced.
std::string Fill(const char* utf8, const std::string& value) {
    // Only the first "%s" is replaced, and the value is inserted as it is, without conversion; a
    // text without "%s" comes back only converted.
    std::string text = S(utf8);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void Refuse(const char* text, const char* caption, plat::MessageBoxIcon icon = plat::MessageBoxIcon::Error) {
    plat::ShowMessageBox(S(caption), S(text), plat::MessageBoxButtons::Ok, icon);
}

// Byte limit of the folder edit box, also used to clip every text put into it.
constexpr size_t kFolderBytes = 260;
// Control ids of the two layouts below; the handlers find controls by these.
constexpr int kIntroDefault = 1018, kIntroCustom = 1019, kIntroText = 1020;
constexpr int kChooseDefault = 1012, kChooseEdit = 1014, kChooseBrowse = 1015, kChooseCustom = 1016,
              kChooseText = 1017;

// A name that nothing in the folder has yet: 16 characters of letters and digits.
std::string FreshName(const std::string& folder) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Draws names until one does not exist in the folder; each draw picks 16 of the 62 characters,
    // so a retry needs an existing entry of exactly that name.
    for (;;) {
        std::string name;
        for (int i = 0; i < 16; ++i) name.push_back(kLetters[GearRand() % 62]);
        std::string path = folder;
        AddPathSeparator(path);
        if (!plat::PathExists(path + name)) return name;
    }
}

}  // namespace

std::string AvgShownFolder(std::string_view sjisFolder) {
    return plat::FromFileSystemPath(plat::ToFileSystemPath(sjisFolder));
}

AvgSaveFolderProblem AvgExamineSaveFolder(const std::string& folder, bool writeTest) {
    // The checks run in order. First comes a leading "/", so "" and "saves" are NotAbsolute. Next
    // comes the folder's state, where only Writable goes on. Last, when asked, comes a write test
    // with a fresh name.
    if (folder.empty() || folder.front() != '/') return AvgSaveFolderProblem::NotAbsolute;
    switch (plat::ExamineFolder(folder)) {
    case plat::FolderAccess::Missing: return AvgSaveFolderProblem::Missing;
    case plat::FolderAccess::Denied: return AvgSaveFolderProblem::AccessDenied;
    case plat::FolderAccess::NotFolder: return AvgSaveFolderProblem::NotFolder;
    case plat::FolderAccess::ReadOnly: return AvgSaveFolderProblem::ReadOnly;
    case plat::FolderAccess::Writable: break;
    }
    if (!writeTest) return AvgSaveFolderProblem::None;
    switch (plat::TryWriteInFolder(folder, FreshName(folder))) {
    case plat::FolderWriteTest::FileFailed: return AvgSaveFolderProblem::CannotWrite;
    case plat::FolderWriteTest::FolderFailed: return AvgSaveFolderProblem::CannotMakeFolder;
    case plat::FolderWriteTest::Written: break;
    }
    return AvgSaveFolderProblem::None;
}

bool SaveFolderBrowseCheck(const std::string& folder) {
    // No write test here, so browsing never creates anything in the folders tried.
    return AvgExamineSaveFolder(folder, false) == AvgSaveFolderProblem::None;
}

std::string AvgBrowseSaveFolder(const std::string& start) {
    std::string from = AvgShownFolder(start);
    // The chooser opens on the first of start, the Documents folder and "/" that is a folder.
    if (plat::GetPathKind(from) != plat::PathKind::Folder) from = plat::GetUserFolder(plat::UserFolder::Documents);
    if (plat::GetPathKind(from) != plat::PathKind::Folder) from = "/";
    auto chooser = plat::ui::Dialog::MakeFolderChooser(S("セーブデータを保存するフォルダを指定してください。"), from,
                                                       SaveFolderBrowseCheck);
    // Any ending but OK counts as a cancel and gives an empty string.
    if (AvgRunDialog(*chooser) != plat::ui::Dialog::kIdOk) return {};
    return AvgShownFolder(chooser->FolderPath());
}

std::string ShowDefaultSaveFolder() {
    const std::string base = plat::GetUserFolder(plat::UserFolder::SavedGames);
    // No saved-games folder gives an empty text. Example: base B gives
    // "B/<manufacture>/<product>/", ending in a separator; without an app, the info fields are
    // default-made.
    if (base.empty()) return {};
    AppClass* app = GetAppClass();
    const GearAppInfo info = app ? app->AppInfo() : GearAppInfo{};
    return base + "/" + info.manufacture + "/" + info.product + "/";
}

bool AvgAcceptSaveFolder(const std::string& text) {
    static const char* const kDenied = "指定されたフォルダへのアクセスが拒否されました。フォルダ指定をご確認ください。";
    // The write test runs here, so a folder that looks writable must also pass TryWriteInFolder
    // before it is accepted.
    AvgSaveFolderProblem problem = AvgExamineSaveFolder(text, true);
    if (problem == AvgSaveFolderProblem::NotAbsolute) {
        Refuse("フォルダはフルパスで指定してください。", "フォルダ指定のエラー");
        return false;
    }
    if (problem == AvgSaveFolderProblem::AccessDenied) {
        Refuse(kDenied, "フォルダ指定エラー");
        return false;
    }
    if (problem == AvgSaveFolderProblem::Missing) {
        if (plat::ShowMessageBox(S("フォルダ作成確認"), Fill("指定されたフォルダは存在しません。作成しますか？\n %s", text),
                                 plat::MessageBoxButtons::YesNo,
                                 plat::MessageBoxIcon::Question) != plat::MessageBoxResult::Yes)
            return false;
        // Whether the creation worked is judged by the examination that follows, not by this call.
        plat::MakeFolders(text);
        problem = AvgExamineSaveFolder(text, true);
        if (problem == AvgSaveFolderProblem::AccessDenied) {
            Refuse(kDenied, "フォルダ指定エラー");
            return false;
        }
        // A folder that was made but fails a later check, being read-only or unwritable, falls
        // through to the reason switch below.
        if (problem == AvgSaveFolderProblem::Missing) {
            Refuse("フォルダが作成できませんでした。フォルダ指定をご確認ください。", "フォルダ作成エラー");
            return false;
        }
    }
    const char* reason = nullptr;
    switch (problem) {
    case AvgSaveFolderProblem::NotFolder: reason = "フォルダではないファイルパスが指定されています。"; break;
    case AvgSaveFolderProblem::ReadOnly: reason = "指定されたフォルダは読み込み専用です。"; break;
    case AvgSaveFolderProblem::CannotWrite: reason = "指定されたフォルダに書き込みできません。[ファイル作成失敗]"; break;
    case AvgSaveFolderProblem::CannotMakeFolder: reason = "指定されたフォルダに書き込みできません。[フォルダ作成失敗]"; break;
    // None lands here and is accepted; Missing cannot reach this switch, because its branch above
    // either returns or replaces problem.
    default: break;
    }
    if (!reason) return true;
    plat::ShowMessageBox(S("フォルダ指定エラー"), S("指定されたフォルダは保存先として使用できません：\n") + S(reason),
                         plat::MessageBoxButtons::Ok, plat::MessageBoxIcon::Warning);
    return false;
}

plat::ui::PageTemplate AvgSaveFolderIntroTemplate() {
    using plat::ui::ControlKind;
    plat::ui::PageTemplate page;
    page.width = 296;
    page.height = 162;
    page.controls = {AvgDialogControl(ControlKind::Label, kIntroText, "", {14, 23, 267, 40}),
                     AvgDialogControl(ControlKind::PushButton, kIntroDefault, "デフォルト設定でゲーム起動", {14, 77, 267, 46}),
                     AvgDialogControl(ControlKind::PushButton, kIntroCustom, "セーブ先フォルダーのカスタマイズ", {14, 130, 267, 21})};
    // Enter presses it: a player who starts the game and presses Enter takes the default place.
    page.controls[1].defaultButton = true;
    return page;
}

plat::ui::PageTemplate AvgSaveFolderChooseTemplate() {
    using plat::ui::ControlKind;
    plat::ui::PageTemplate page;
    page.width = 408;
    page.height = 193;
    page.controls = {
        AvgDialogControl(ControlKind::Label, 0,
                "セーブデータを保存するコンピューター上のフォルダーを指定してください。\n"
                "以降、このフォルダーにゲーム中のデータが保存されます。",
                {14, 10, 380, 24}),
        AvgDialogControl(ControlKind::RadioButton, kChooseDefault, "標準の設定を使用　（推奨）", {23, 41, 270, 10}),
        AvgDialogControl(ControlKind::Label, kChooseText, "", {36, 57, 358, 19}),
        AvgDialogControl(ControlKind::RadioButton, kChooseCustom, "任意のフォルダを指定", {23, 76, 270, 10}),
        AvgDialogControl(ControlKind::Label, 0, "指定されたフォルダーにデータを保存します。空のフォルダーを指定してください。",
                {33, 92, 247, 11}),
        AvgDialogControl(ControlKind::PushButton, kChooseBrowse, "フォルダーを参照...", {300, 82, 94, 19}),
        AvgDialogControl(ControlKind::Label, 0, "指定されたフォルダー：", {14, 143, 70, 8}),
        AvgDialogControl(ControlKind::EditBox, kChooseEdit, "", {84, 141, 310, 14}),
        AvgDialogControl(ControlKind::PushButton, plat::ui::Dialog::kIdOk, "決定してゲーム起動", {300, 161, 94, 22})};
    // Indices follow the list above: 1 and 3 are the two radio buttons in one group, 7 is the
    // folder edit box, read-only while the default is chosen, and 8 is OK.
    page.controls[1].group = page.controls[3].group = 1;
    page.controls[7].readOnly = true;
    page.controls[8].defaultButton = true;
    return page;
}

namespace {

// A label that names the user; it keeps its layout's text when the name is unknown.
void SetUserText(plat::ui::Dialog& d, int id, const char* utf8) {
    const std::string user = plat::GetUserName();
    // The user name is cut to its first 256 bytes before filling the one "%s".
    if (!user.empty()) d.Find(id)->text = Fill(utf8, user.substr(0, 256));
}

int RunIntro() {
    auto dialog = plat::ui::Dialog::MakePlain(
        S("セーブデータ保存フォルダー選択"), AvgSaveFolderIntroTemplate(), true,
        [](plat::ui::Dialog& d, int, int id, uint32_t code) {
            if (code == plat::ui::Dialog::kInit && id == kIntroText)
                SetUserText(d, id,
                            "ゲーム中のセーブデータは、現在プログラムを実行しているユーザー (\"%s\") "
                            "の個人データフォルダーに保存されます。\n\n特別の理由がない限りは「デフォルト設定でゲームを起動」"
                            "ボタンを押してゲームを起動してください。");
            // Escape and the close box do nothing: only the two buttons leave (Enter presses
            // the default one).
            if (code == plat::ui::Dialog::kChanged && id == kIntroDefault) d.End(1);
            // Any other ending is returned as AvgRunDialog gives it, and AskSaveFolder checks it
            // for kGone.
            if (code == plat::ui::Dialog::kChanged && id == kIntroCustom) d.End(2);
            return true;
        });
    return AvgRunDialog(*dialog);
}

int RunChoose(std::string& chosen) {
    auto dialog = plat::ui::Dialog::MakePlain(
        S("セーブデータ保存フォルダー選択"), AvgSaveFolderChooseTemplate(), true,
        [&chosen](plat::ui::Dialog& d, int, int id, uint32_t code) {
            // Looked up at every event; both ids are in AvgSaveFolderChooseTemplate.
            plat::ui::Control* edit = d.Find(kChooseEdit);
            plat::ui::Control* browse = d.Find(kChooseBrowse);
            // Init arrives once per control: the default radio starts checked, the edit box shows
            // the default folder, and browse starts disabled.
            if (code == plat::ui::Dialog::kInit) {
                if (id == kChooseText)
                    SetUserText(d, id, "プログラムを実行しているユーザー (\"%s\") の個人データフォルダーにデータを保存します");
                if (id == kChooseDefault) d.Find(id)->checked = true;
                if (id == kChooseEdit) {
                    edit->byteLimit = kFolderBytes;
                    edit->text = std::string(plat::ui::ClipSjis(ShowDefaultSaveFolder(), kFolderBytes));
                }
                if (id == kChooseBrowse) browse->enabled = false;
                return true;
            }
            if (code != plat::ui::Dialog::kChanged) return true;
            switch (id) {
            case kChooseDefault:
                edit->readOnly = true;
                edit->text = std::string(plat::ui::ClipSjis(ShowDefaultSaveFolder(), kFolderBytes));
                browse->enabled = false;
                break;
            // Switching to custom keeps the text shown, so the default folder is the starting
            // point for editing or browsing.
            case kChooseCustom:
                edit->readOnly = false;
                browse->enabled = true;
                break;
            case kChooseBrowse:
                // The chooser starts from the current text; a cancel leaves the text as it was.
                if (const std::string folder = AvgBrowseSaveFolder(edit->text); !folder.empty())
                    edit->text = std::string(plat::ui::ClipSjis(folder, kFolderBytes));
                break;
            case plat::ui::Dialog::kIdCancel: d.End(0); break;
            // End codes are 0 for cancel, 1 for the default place and 2 for the accepted folder in
            // chosen; a refused folder keeps the dialog open after its box.
            case plat::ui::Dialog::kIdOk:
                if (d.Find(kChooseDefault)->checked) {
                    chosen.clear();
                    d.End(1);
                } else if (AvgAcceptSaveFolder(edit->text)) {
                    chosen = edit->text;
                    d.End(2);
                }
                break;
            default: break;
            }
            return true;
        });
    return AvgRunDialog(*dialog);
}

// The window went while a first-start dialog was up: the program ends, as the first
// dialog cannot be left otherwise.
void QuitProgram() {
    if (AppClass* app = GetAppClass()) {
        app->RequestQuit(0);
        app->FrameStep();
    }
}

}  // namespace

std::string AskSaveFolder() {
    // Nothing to ask on: the default place.
    if (!AvgMainWindow()) return {};
    // A cancel (0) in the choose dialog, or any other ending, goes back to the intro.
    for (;;) {
        const int intro = RunIntro();
        if (intro == plat::ui::Dialog::kGone) {
            QuitProgram();
            return {};
        }
        if (intro == 1) return {};
        // Intro 2, or any value other than kGone and 1, leads to the choose dialog.
        std::string chosen;
        const int choose = RunChoose(chosen);
        if (choose == plat::ui::Dialog::kGone) {
            QuitProgram();
            return {};
        }
        if (choose == 1) return {};
        if (choose == 2) return chosen;
    }
}

namespace {

class AvgSaveFolderDialogs final : public AvgSaveFolderQuestion {
public:
    // The program's save-folder question: "" for the default place, or else the chosen folder.
    std::string Ask() override { return AskSaveFolder(); }
};

}  // namespace

std::unique_ptr<AvgSaveFolderQuestion> AvgMakeSaveFolderQuestion() { return std::make_unique<AvgSaveFolderDialogs>(); }
