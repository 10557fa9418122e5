/*
 * Drives the config dialog's controls. AvgSettingRows describes each plain setting by control id,
 * page, settings key, kind and default. OnControl routes every notification: save-place ids go to
 * OnSavePlace, and ids found in the table get OnSetting, which reads the user settings node on
 * AVG_CC_INIT and writes it on AVG_CC_CHANGED. OnControl's switch then adds screen-mode, director
 * and sound-preview effects. Save-place radios change the special-folder mode at once, but the
 * place is written to the settings file only on apply.
 */
#include <algorithm>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/config/i_cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/font/font_maker.h"
#include "engine/logs/special_folder.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/scenario/sc_player.h"
#include "engine/sound/i_se_mng.h"
#include "engine/stage/sc_voice_mng.h"
#include "game/screens/config_dialog.h"
#include "game/screens/save_folder_dialogs.h"
#include "game/shell/app_class.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/glyph_source.h"
#include "platform/message_box.h"

// The table is built once, on first call. Check rows always land on page 1, and a choice row with
// no choices is filled with the installed font faces instead.
const std::vector<AvgSettingRow>& AvgSettingRows() {
    using K = AvgSettingKind;
    static const std::vector<AvgSettingChoice> buttons = {
        {"message_skip", "メッセージスキップ"}, {"system_menu", "システムメニュー"},
        {"window_hide", "ウィンドウ消去"},      {"skip_to_menu", "次の選択肢までスキップ"},
        {"autoplay", "オートプレイ"},           {"mute_switch", "ミュート"}};
    auto choice = [](int id, int page, const char* key, std::vector<AvgSettingChoice> choices, const char* def) {
        AvgSettingRow row{id, page, key, K::Choice, std::move(choices)};
        row.defaultText = def;
        return row;
    };
    auto check = [](int id, const char* key, const char* on, const char* off, const char* def) {
        AvgSettingRow row{id, 1, key, K::Check, {}};
        row.checkedValue = on;
        row.uncheckedValue = off;
        row.defaultText = def;
        return row;
    };
    auto slider = [](int id, int page, const char* key, int min, int max, int step, int def, bool tick = false) {
        AvgSettingRow row{id, page, key, K::Slider, {}};
        row.min = min;
        row.max = max;
        row.step = step;
        row.defaultNumber = def;
        row.tickAtZero = tick;
        return row;
    };
    // Ids are grouped by page in hundreds. 1303 to 1310, except 1309, are absent because OnControl
    // sends them to OnSavePlace first.
    static const std::vector<AvgSettingRow> rows = {
        choice(1100, 0, "view/screen", {{"window", "ウィンドウモード"}, {"full32", "フルスクリーン"}}, "window"),
        choice(1101, 0, "view/screen_effect", {{"high", "高速"}, {"normal", "通常"}, {"none", "なし"}}, "normal"),
        choice(1102, 0, "view/text_speed", {{"high", "高速"}, {"normal", "通常"}}, "normal"),
        slider(1103, 0, "view/textwindow_alpha", 0, 255, 16, 200),
        choice(1104, 0, "view/textfont", {}, "ＭＳ ゴシック"),
        slider(1105, 0, "view/textsize_adj", -5, 5, 1, 0, true),
        check(1200, "control/message_skip", "readonly", "all", "readonly"),
        slider(1201, 1, "control/autoplay_speed", -5, 5, 1, 0),
        check(1202, "control/screen_replay", "enable", "disable", "enable"),
        check(1203, "control/voice_auto_replay", "enable", "disable", "enable"),
        check(1204, "control/mouse_move", "enable", "disable", "disable"),
        choice(1205, 1, "control/mouse_hide",
               {{"2sec", "2秒"}, {"5sec", "5秒"}, {"10sec", "10秒"}, {"disable", "消去しない"}}, "5sec"),
        choice(1206, 1, "control/right_button", buttons, "system_menu"),
        choice(1207, 1, "control/middle_button", buttons, "autoplay"),
        choice(1300, 2, "system/cpu_share",
               {{"-2", "低い"}, {"-1", "低め"}, {"0", "通常"}, {"1", "高め"}, {"2", "高い"}, {"max", "MAX"}}, "0"),
        choice(1309, 2, "system/jpeg_quality",
               {{"economy", "エコノミー"}, {"standard", "スタンダード"}, {"fine", "ファイン"}, {"s.fine", "スーパーファイン"}},
               "standard"),
        slider(1400, 3, "sound/master", -10, 0, 1, 0),
        slider(1401, 3, "sound/bgm", -10, 0, 1, -4),
        slider(1402, 3, "sound/se", -10, 0, 1, -2),
        slider(1403, 3, "sound/voice", -10, 0, 1, -2),
        choice(1404, 3, "sound/music_over_voice",
               {{"down_more", "大きく下げる"}, {"down", "下げる"}, {"disable", "下げない"}}, "disable"),
        slider(1411, 3, "sound/name/Kessa", -10, 0, 1, 0),
        slider(1412, 3, "sound/name/Moiri", -10, 0, 1, 0),
    };
    return rows;
}

namespace {

// The search is linear; an id not in the table gives null, and OnSetting is then skipped.
const AvgSettingRow* FindRow(int id) {
    for (const AvgSettingRow& row : AvgSettingRows())
        if (row.id == id) return &row;
    return nullptr;
}

// A missing node, key or value all read as the empty string.
std::string StoredText(IGCDBNode* settings, const char* key) {
    IGCDBDataString* value = settings ? settings->FindString(key) : nullptr;
    const char* text = value ? value->GetValue() : nullptr;
    return text ? text : "";
}

// Nothing is written when the node is null or CreateString returns null.
void Store(IGCDBNode* settings, const char* key, const std::string& value) {
    if (IGCDBDataString* data = settings ? settings->CreateString(key) : nullptr) data->SetValue(value.c_str());
}

// The installed faces, sorted by their bytes.
std::vector<std::string> FontFaces() {
    std::vector<std::string> faces;
    AppClass* app = GetAppClass();
    IGFontMaker* maker = app ? app->GetFontMaker() : nullptr;
    // Each child of the "fontlist" node is one face, named by its face. Without a font maker, a
    // list or that node, the result is an empty vector.
    IGCDBNode* list = maker && maker->GetFontList() ? maker->GetFontList()->FindNode("fontlist") : nullptr;
    if (!list) return faces;
    GearCDBCursor* cursor = list->BeginChildren();
    while (IGCDBNode* child = list->NextChild(cursor))
        if (const char* name = child->GetName()) faces.push_back(name);
    list->EndChildren(cursor);
    std::sort(faces.begin(), faces.end());
    return faces;
}

// The common behaviour of a control by its kind.
void OnSetting(const AvgSettingRow& row, IGCDBNode* settings, AVGCCBase* control, unsigned long code) {
    switch (row.kind) {
    case AvgSettingKind::Choice: {
        auto* list = dynamic_cast<AVGCCComboBox*>(control);
        if (!list) return;
        if (code == AVG_CC_INIT) {
            const std::string stored = StoredText(settings, row.key);
            // For the font row, each face is both the shown text and the stored value. Other rows
            // show converted text and store the choice's value.
            if (row.choices.empty()) {
                for (const std::string& face : FontFaces()) list->AddItem(face, face);
            } else {
                for (const AvgSettingChoice& choice : row.choices) list->AddItem(GearSjis(choice.text), choice.value);
            }
            // Each matching index is selected in turn, so with duplicate values the last one stays
            // selected.
            for (int i = 0; i < list->GetCount(); ++i)
                if (list->GetValue(i) == stored) list->SetCurSel(i);
            // A face this system lacks shows as the face it draws the text with.
            if (row.choices.empty() && list->GetCurSel() < 0) {
                // The stored face is opened through the glyph source and the list is searched for
                // the family it resolved to. If opening fails or the family is not listed, nothing
                // is selected.
                plat::FontRequest request;
                request.face = stored;
                const std::unique_ptr<plat::GlyphFace> face = plat::CurrentGlyphSource().Open(request);
                for (int i = 0; face && i < list->GetCount(); ++i)
                    if (list->GetValue(i) == face->Family()) list->SetCurSel(i);
            }
        } else if (code == AVG_CC_CHANGED && list->GetCurSel() >= 0) {
            // With nothing selected, nothing is written.
            Store(settings, row.key, list->GetValue(list->GetCurSel()));
        }
        return;
    }
    case AvgSettingKind::Check: {
        auto* box = dynamic_cast<AVGCCCheckBox*>(control);
        if (!box) return;
        // The box is checked only when the stored text equals the checked value exactly. A change
        // writes one of the two values, replacing any other text that was stored.
        if (code == AVG_CC_INIT) box->SetCheck(StoredText(settings, row.key) == row.checkedValue);
        else if (code == AVG_CC_CHANGED) Store(settings, row.key, box->IsChecked() ? row.checkedValue : row.uncheckedValue);
        return;
    }
    case AvgSettingKind::Slider: {
        auto* slider = dynamic_cast<AVGCCTrackBar*>(control);
        // Slider values are numbers fetched with CreateLong on every notification. Without a track
        // bar or a value node, the notification is ignored.
        IGCDBDataLong* value = settings ? settings->CreateLong(row.key) : nullptr;
        if (!slider || !value) return;
        if (code == AVG_CC_INIT) {
            // Range, step and the zero tick are set before the stored position; text size, for
            // example, runs from -5 to 5 with a tick at 0.
            slider->SetRange(row.min, row.max, row.step);
            if (row.tickAtZero) slider->SetTic(0);
            slider->SetPos(value->GetValue());
        } else if (code == AVG_CC_CHANGED) {
            value->SetValue(slider->GetPos());
        }
        return;
    }
    }
}

// The running game's director re-reads the settings (the message window's density and fonts).
void UpdateDirector() {
    IGScPlayer* player = GetScPlayer();
    if (IGScDirector* director = player ? player->GetDirector() : nullptr) director->UpdateSetting();
}

// The display changes only when the stored mode differs from the current one, keeping the current
// width and height. "window" passes depth 0 and "full32" passes 32; any other text leaves the mode
// alone.
void SwitchScreen(IGCDBNode* settings) {
    AppClass* app = GetAppClass();
    IGDisplay* display = app ? app->GetDisplay() : nullptr;
    if (!display) return;
    int width = 0, height = 0, bpp = 0;
    bool fullScreen = false;
    display->GetScreenMode(&width, &height, &bpp, &fullScreen);
    const std::string screen = StoredText(settings, "view/screen");
    if (screen == "window" && fullScreen) display->SetScreenMode(width, height, 0, false);
    else if (screen == "full32" && !fullScreen) display->SetScreenMode(width, height, 32, true);
}

// Any value that is not one of these two names is taken as a custom folder path.
bool IsSpecialPlace(const std::string& place) { return place == "<mygame>" || place == "<savedgame>"; }

// The save place lives in the settings file: a place not written there would be forgotten
// at the next start, and the saves and settings kept in it meanwhile lost to the player.
// False, after telling the player, when the file cannot take it.
bool KeepSavePlace(AppClass& app, const std::string& place, const std::string& value) {
    // An unchanged place needs no write. Otherwise the failure message names the settings file's
    // shown path.
    if (value == place || app.Config().Set("config/savedest", value)) return true;
    static const std::string format = GearSjis("設定ファイル %s に書き込めないため、セーブデータの保存先を変更できません。");
    plat::ShowMessageBox(GearSjis("エラー"),
                         GearFormatString(format.c_str(), AvgShownFolder(app.Config().GetPath()).c_str()),
                         plat::MessageBoxButtons::Ok, plat::MessageBoxIcon::Error);
    return false;
}

}  // namespace

void AVGConfigDlg::PlayVoiceTest(const char* speaker) {
    const std::string file = std::string("sys_") + speaker + "_vol.wav";
    voices_->Load(file.c_str(), speaker, 0);
    voices_->Play();
}

// Puts the folder the special-folder object now resolves into edit box 1307, so the box follows
// each mode change.
void AVGConfigDlg::ShowSaveFolder(AVGConfigPropPage& page) {
    AVGCCEditBox* edit = nullptr;
    AppClass* app = GetAppClass();
    GearSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    if (page.FindEditBox(1307, &edit) && folders) edit->SetText(AvgShownFolder(folders->GetPath("")));
}

// 1303 and 1304 are the radios for the two built-in places, 1305 the custom radio, 1306 the browse
// button and 1307 the folder box. 1308 and 1310 open folders. Only apply writes the place and sets
// keptPlace_. False is returned only at apply, after a message box.
bool AVGConfigDlg::OnSavePlace(IGCDBNode* system, AVGConfigPropPage& page, AVGCCBase* control, unsigned long code) {
    AppClass* app = GetAppClass();
    GearSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    const std::string place = app ? app->Config().Get("config/savedest") : std::string();
    const int id = control->GetId();
    auto* radio = dynamic_cast<AVGCCCheckBox*>(control);
    AVGCCEditBox* edit = nullptr;
    page.FindEditBox(1307, &edit);
    AVGCCBase* browse = page.FindControl(1306);
    switch (id) {
    case 1303:
    case 1304: {
        const char* value = id == 1303 ? "<mygame>" : "<savedgame>";
        if (code == AVG_CC_INIT) {
            radio->SetCheck(place == value);
            // The second built-in place is enabled only when the folder object's system check
            // passes.
            if (id == 1304) control->Enable(folders && folders->IsWindows6OrLater());
        } else if (code == AVG_CC_CHANGED && radio->IsChecked()) {
            // Picking a built-in place disables the custom box and the browse button, then shows
            // the folder that mode resolves to.
            if (edit) edit->Enable(false);
            if (browse) browse->Enable(false);
            if (folders)
                folders->SetMode(id == 1303 ? GearSpecialFolder::kModeDocuments : GearSpecialFolder::kModeSavedGames, nullptr);
            ShowSaveFolder(page);
        } else if (code == AVG_CC_APPLY && radio->IsChecked() && app) {
            // keptPlace_ is recorded only after the place is written, so a failed write leaves it
            // unchanged.
            if (!KeepSavePlace(*app, place, value)) return false;
            if (folders) keptPlace_ = {folders->GetMode(), folders->GetCustomFolder()};
        }
        return true;
    }
    case 1305:
        if (code == AVG_CC_INIT) {
            // The custom radio is checked for any stored place other than the two special names.
            radio->SetCheck(!IsSpecialPlace(place));
        } else if (code == AVG_CC_CHANGED && radio->IsChecked()) {
            if (edit) {
                edit->Enable(true);
                edit->SetReadOnly(false);
            }
            if (browse) browse->Enable(true);
            if (folders) folders->SetMode(GearSpecialFolder::kModeCustom, nullptr);
            ShowSaveFolder(page);
        } else if (code == AVG_CC_APPLY && radio->IsChecked()) {
            const std::string folder = edit ? edit->GetText() : std::string();
            // An invalid folder is shown in the error text and fails the apply before anything is
            // written.
            if (!SaveFolderBrowseCheck(folder)) {
                std::string text = GearSjis(
                    "セーブデータの保存先フォルダの指定が無効または存在しないフォルダです。有効なフォルダを指定してください。\n\t");
                plat::ShowMessageBox(GearSjis("エラー"), text + folder, plat::MessageBoxButtons::Ok,
                                     plat::MessageBoxIcon::Error);
                return false;
            }
            if (app && !KeepSavePlace(*app, place, folder)) return false;
            if (folders) {
                // Only at apply is the custom mode given its folder text; choosing the radio set
                // the mode with no folder.
                folders->SetMode(GearSpecialFolder::kModeCustom, folder.c_str());
                keptPlace_ = {folders->GetMode(), folders->GetCustomFolder()};
            }
        }
        return true;
    case 1306:
        // Browse starts disabled while a built-in place is stored. A non-empty browse result is
        // cut to 260 bytes on a whole character before it goes into the box.
        if (code == AVG_CC_INIT && IsSpecialPlace(place)) control->Enable(false);
        if (code == AVG_CC_CHANGED && edit)
            if (const std::string folder = AvgBrowseSaveFolder(edit->GetText()); !folder.empty())
                edit->SetText(std::string(plat::ui::ClipSjis(folder, 260)));
        return true;
    case 1307:
        if (code == AVG_CC_INIT) {
            ShowSaveFolder(page);
            if (IsSpecialPlace(place)) control->Enable(false);
        } else if (code == AVG_CC_CHANGED && edit) {
            // Cut on a whole character: half of a two-byte one would name another folder.
            const std::string text = edit->GetText();
            if (text.size() > 260) edit->SetText(std::string(plat::ui::ClipSjis(text, 260)));
        } else if (code == AVG_CC_APPLY && system && folders) {
            // At apply, the system settings' global save file name is pointed at gsave.dat in the
            // folder now resolved.
            system->CreateString("global_savedata/filename")->SetValue(folders->GetPath("gsave.dat").c_str());
        }
        return true;
    case 1308:
        if (code == AVG_CC_CHANGED && edit) plat::OpenFolderInFileManager(edit->GetText());
        return true;
    case 1310:
        if (code == AVG_CC_CHANGED && folders) plat::OpenFolderInFileManager(folders->GetScreenshotPath(""));
        return true;
    default: return true;
    }
}

// Notifications for another sheet or an unknown page index are ignored but still return true.
bool AVGConfigDlg::OnControl(AvgPageWindow page, AVGCCBase* control, unsigned long code) {
    if (!control) return true;
    AVGConfigPropPage* record = nullptr;
    for (ref_ptr<AVGConfigPropPage>& p : pages_)
        if (p->GetIndex() == page.page && page.sheet == sheet_.get()) record = p.Get();
    if (!record) return true;
    if (code == AVG_CC_INIT) control->SetPage(page);
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* settings = player ? player->GetUserConfig() : nullptr;
    const int id = control->GetId();
    // Save-place ids return here and never reach the table or the switch. 1309 lies in the range
    // but is an ordinary choice row.
    if (id >= 1303 && id <= 1310 && id != 1309)
        return OnSavePlace(player ? player->GetSystemConfig() : nullptr, *record, control, code);
    // A table row's common handling runs first; the switch then adds id-specific effects for the
    // same notification.
    if (const AvgSettingRow* row = FindRow(id)) OnSetting(*row, settings, control, code);

    switch (id) {
    case 1100:
        // The mode itself switches only at apply.
        if (code == AVG_CC_CHANGED && sheet_) sheet_->MarkChanged();
        if (code == AVG_CC_APPLY) SwitchScreen(settings);
        break;
    case 1103:
    case 1104:
    case 1105:
        // Window opacity, font face and size changes are shown at once through the director.
        if (code == AVG_CC_CHANGED) UpdateDirector();
        break;
    case 1402:
        // A sample effect plays when the drag of the effect slider ends.
        if (code == AVG_CC_END_TRACK)
            if (AppClass* app = GetAppClass(); app && app->GetSeMng())
                app->GetSeMng()->PlayFile("se/21_chime_md.wav", false, nullptr);
        break;
    case 1403:
        // The voice slider plays one of the two speakers' tests, picked by the current clock.
        if (code == AVG_CC_END_TRACK) PlayVoiceTest((plat::CurrentClock().NowMs() / 57) % 2 == 0 ? "Kessa" : "Moiri");
        break;
    case 1411:
    case 1412:
        if (code == AVG_CC_END_TRACK) PlayVoiceTest(id == 1411 ? "Kessa" : "Moiri");
        break;
    default: break;
    }
    return true;
}
