// The game's dialogs drawn over a picture in the real window, for the window smoke test
// to photograph: SCENE_DIALOG names one page of the settings sheet ("view", "control",
// "system", "sound"), the first-start dialogs ("first", "choose") or the hero-name dialog
// ("name", with Japanese names in its fields; "typing", with its fields empty for the
// test to type into: the game's name entry, asked for a new name once, opens it and takes
// the names on OK; "typing-again", the same asked twice, the second time answered by a
// click in the window, which opens the second dialog), or the folder chooser with a box over it ("folder"). The
// settings controls show their defaults. A red square in the
// top-left corner shows that the game behind the dialog saw a key. The frames run until
// the process is asked to end, then it exits 0.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/frame/i_window.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "game/shell/app_class.h"
#include "game/shell/director_parts.h"
#include "game/shell/modeless_dialogs.h"
#include "game/screens/config_dialog.h"
#include "game/screens/name_entry_dialog.h"
#include "game/screens/save_folder_dialogs.h"
#include "platform/debug_output.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "tests/scenes/scene_main.h"

namespace {

// The controls of the settings as a fresh start shows them.
bool ShowDefaults(plat::ui::Dialog& d, int page, int id, uint32_t code) {
    if (code != plat::ui::Dialog::kInit) return true;
    plat::ui::Control* control = d.Find(id, page);
    for (const AvgSettingRow& row : AvgSettingRows()) {
        if (row.id != id || !control) continue;
        switch (row.kind) {
        case AvgSettingKind::Choice:
            if (row.choices.empty()) control->items.push_back(GearSjis(row.defaultText));
            for (const AvgSettingChoice& choice : row.choices) control->items.push_back(GearSjis(choice.text));
            for (size_t i = 0; i < row.choices.size(); ++i)
                if (std::strcmp(row.choices[i].value, row.defaultText) == 0) control->selected = static_cast<int>(i);
            if (row.choices.empty()) control->selected = 0;
            break;
        case AvgSettingKind::Check: control->checked = std::strcmp(row.defaultText, row.checkedValue) == 0; break;
        case AvgSettingKind::Slider:
            control->rangeMin = row.min;
            control->rangeMax = row.max;
            control->pos = row.defaultNumber;
            if (row.tickAtZero) control->tickMarks.push_back(0);
            break;
        }
    }
    if (control && id == 1304) control->checked = true;
    if (control && (id == 1306 || id == 1307)) control->enabled = false;
    if (control && id == 1307) control->text = "/home/player/.local/share/Pelmar Soft/Quillbrae";
    return true;
}

// Shows its square once the game could read a key as pressed or held (the mouse
// buttons aside, which the dialog's clicks press).
class KeyProbe final : public GearJob {
public:
    explicit KeyProbe(GearSpriteBox* square) : square_(square) {}
    void Step() override {
        for (int key = 8; key < 256; ++key)
            if (plat::GetAsyncKeyState(key) & 0x8001) square_->SetVisible(true);
    }

private:
    GearSpriteBox* square_;
};

// The backdrop, the key probe's square and the first frame's trace under the root job,
// which does not keep them: the caller does.
struct Backdrop {
    ref_ptr<GearSpriteBox> backdrop, square;
    ref_ptr<KeyProbe> probe;
    ref_ptr<FirstFrameTrace> shown;
};
Backdrop ShowBackdrop(GearApp& app) {
    Backdrop b;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearSpriteBox, b.backdrop.ReceiveUnknown());
    b.backdrop->SetSize(800, 600);
    b.backdrop->SetColor(0xFF604020u);  // 0x204060
    app.GetRootJob()->AddChild(b.backdrop.Get(), 0);
    GearGetInterfaceMng()->CreateInstance(CLSID_GearSpriteBox, b.square.ReceiveUnknown());
    b.square->SetSize(24, 24);
    b.square->SetColor(0xFF0000FFu);
    b.square->SetVisible(false);
    app.GetRootJob()->AddChild(b.square.Get(), 1);
    b.probe = ref_ptr<KeyProbe>(new KeyProbe(b.square.Get()));
    app.GetRootJob()->AddChild(b.probe.Get(), 2);
    b.shown = ref_ptr<FirstFrameTrace>(new FirstFrameTrace());
    app.GetRootJob()->AddChild(b.shown.Get(), 3);
    return b;
}

// The variables of a game, without its scenario.
class NamePlayer final : public GearScenario {
public:
    IGCDBNode* GetLocalNode() override { return local.Get(); }
    IGCDBNode* GetGlobalNode() override { return global.Get(); }
    IGCDBNode* GetSystemConfig() override { return system.Get(); }
    ref_ptr<IGCDBNode> local{new GearCDBNode()}, global{new GearCDBNode()}, system{new GearCDBNode()};
};

// The game's name question answered "a new name" as often as asked for, then "keep it";
// the dialog is the game's own.
class AskForNames final : public AvgNameEntry {
public:
    explicit AskForNames(int times) : times_(times) {}
    int Ask(const char*) override {
        // Asked again, the answer waits for a click in the window, as the game's question does.
        if (asked_ > 0 && asked_ < times_) {
            plat::GetAsyncKeyState(1);
            plat::DebugOutput("scene: the name question waits for a click\n");
            while (!(plat::GetAsyncKeyState(1) & 0x8001)) GetAppClass()->FrameStep();
        }
        return asked_++ < times_ ? 1 : 0;
    }
    int32_t OpenDialog(const std::string& first, const std::string& last) override {
        return AvgOpenNameEntryDialog(first, last);
    }
    void RunDialog(std::string* first, std::string* last) override { AvgRunNameEntryDialog(first, last); }

private:
    int times_;
    int asked_ = 0;
};

// The game's application, whose name entry runs as in a game: the dialog gets the
// window's messages through the player's system tree, and the names go to the player.
class TypingSceneApp final : public AppClass {
public:
    HRESULT Main() override {
        const Backdrop shown = ShowBackdrop(*this);
        const char* mode = std::getenv("SCENE_DIALOG");
        const int times = mode && std::strcmp(mode, "typing-again") == 0 ? 2 : 1;
        Screens().nameEntry = [times] { return std::make_unique<AskForNames>(times); };
        AvgRunNameEntry(player_.Get());
        for (;;) FrameStep();
    }
    void ProcessMessage(plat::Window& window, const plat::Message& message) override {
        IGCDBDataLong* active = player_->system->FindLong("win_dialog/active");
        IGCDBDataLong* id = player_->system->FindLong("win_dialog/hwnd");
        if (active && active->GetValue() != 0 && id && AvgModelessDialogs::Route(id->GetValue(), message)) return;
        AppClass::ProcessMessage(window, message);
    }

private:
    ref_ptr<NamePlayer> player_{new NamePlayer()};
};

class DialogSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        const Backdrop shown = ShowBackdrop(*this);

        const char* mode = std::getenv("SCENE_DIALOG");
        const std::string which = mode ? mode : "view";
        std::unique_ptr<plat::ui::Dialog> dialog;
        if (which == "first") {
            dialog = plat::ui::Dialog::MakePlain(GearSjis("セーブデータ保存フォルダー選択"), AvgSaveFolderIntroTemplate(),
                                                 true, [](plat::ui::Dialog& d, int, int id, uint32_t code) {
                                                     if (code == plat::ui::Dialog::kInit && id == 1020)
                                                         d.Find(id)->text = GearSjis(
                                                             "ゲーム中のセーブデータは、現在プログラムを実行しているユーザー "
                                                             "(\"player\") の個人データフォルダーに保存されます。");
                                                     return true;
                                                 });
        } else if (which == "choose") {
            dialog = plat::ui::Dialog::MakePlain(GearSjis("セーブデータ保存フォルダー選択"), AvgSaveFolderChooseTemplate(),
                                                 true, [](plat::ui::Dialog& d, int, int id, uint32_t code) {
                                                     if (code != plat::ui::Dialog::kInit) return true;
                                                     if (id == 1012) d.Find(id)->checked = true;
                                                     if (id == 1014)
                                                         d.Find(id)->text = "/home/player/.local/share/Pelmar Soft/Quillbrae/";
                                                     if (id == 1017)
                                                         d.Find(id)->text = GearSjis(
                                                             "プログラムを実行しているユーザー (\"player\") "
                                                             "の個人データフォルダーにデータを保存します");
                                                     return true;
                                                 });
        } else if (which == "name") {
            dialog = plat::ui::Dialog::MakePlain(GearSjis("名前を入力してください"), NameEntryTemplate(), false,
                                                 [](plat::ui::Dialog& d, int, int id, uint32_t code) {
                                                     if (code == plat::ui::Dialog::kInit && id == 1001)
                                                         d.Find(id)->text = GearSjis("さとう");
                                                     if (code == plat::ui::Dialog::kInit && id == 1002)
                                                         d.Find(id)->text = GearSjis("ゆう");
                                                     return true;
                                                 });
        } else if (which == "folder") {
            dialog = plat::ui::Dialog::MakeFolderChooser(GearSjis("セーブデータを保存するフォルダを指定してください。"), "/",
                                                         [](const std::string&) { return true; });
        } else {
            dialog = plat::ui::Dialog::MakeSheet(GearSjis("設定"), AvgConfigPageTemplates(),
                                                 AVGConfigDlg::StartPageIndex(which.c_str()), ShowDefaults);
        }
        plat::Window* window = GetWindow() ? GetWindow()->GetHWND() : nullptr;
        if (!window) return E_FAIL;
        if (which == "folder") {
            // A box over the chooser, as the window's close question comes over it.
            int frames = 0;
            plat::ui::RunDialog(*window, *dialog, [this, &frames] {
                FrameStep();
                if (++frames == 10) plat::ShowMessageBox("Quillbrae", GearSjis("終了してもよろしいですか？"),
                                                         plat::MessageBoxButtons::OkCancel);
            });
            for (;;) FrameStep();
        }
        // The dialog stays up: what the user does to it is acted on, nothing ends it.
        plat::ui::RunDialog(*window, *dialog, [this] { FrameStep(); });
        for (;;) FrameStep();
    }
};

}  // namespace

int main() {
    const char* mode = std::getenv("SCENE_DIALOG");
    if (mode && std::strncmp(mode, "typing", 6) == 0) return RunScene<TypingSceneApp>("dialog scene");
    return RunScene<DialogSceneApp>("dialog scene");
}
