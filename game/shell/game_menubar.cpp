#include "game/shell/game_menubar.h"

#include "engine/app/app.h"
#include "engine/base/diagnostics.h"
#include "engine/registry/service.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/title_commands.h"

AVGMenubar::AVGMenubar() = default;

void AVGMenubar::Attach(IGWindow* window) {
    GearMenubar::Attach(window);
    if (window_) return;  // the tree is built once
    window_ = window;
    windowId_ = AddCommand("画面(&V)\\ウィンドウ表示(&W)", GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_FIRST,
                           &AVGMenubar::OnMenuScreenMode, GEAR_CMD_WINDOW);
    fullId_ = AddCommand("画面(&V)\\フルスクリーン表示(&F)\tAlt+Enter",
                         GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_LAST, &AVGMenubar::OnMenuScreenMode,
                         GEAR_CMD_FULL32);
    newGameId_ = AddCommand("ゲーム(&G)\\最初から始める(&N)", GEAR_MENU_COMMAND, &AVGMenubar::OnMenuNewGame, 0);
    Refresh();
}

int AVGMenubar::AddCommand(const char* utf8Path, int type, void (AVGMenubar::*member)(unsigned long, IGCDBNode*),
                           unsigned long param) {
    const std::string path = GearSjis(utf8Path);
    ref_ptr<IGMenuCallback> callback(new GearMenuCallback(this, member));
    AddItem(nullptr, path.c_str(), type, GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED, callback.Get(), param);
    IGCDBNode* item = FindItem(nullptr, path.c_str());
    IGCDBDataLong* id = item ? item->FindLong("callback_handle") : nullptr;
    return id ? id->GetValue() : 0;
}

void AVGMenubar::SetMode(int mode) {
    GearMenubar::SetMode(mode);
    Refresh();
}

bool AVGMenubar::Show(bool show, plat::Window* window) {
    if (show) Refresh();
    return GearMenubar::Show(show, window);
}

void AVGMenubar::Refresh() {
    // Only what changed is written, so the bar is not rebuilt for nothing.
    auto setStatus = [this](int id, int set, int clear) {
        IGCDBNode* item = FindItemByCommand(id, RootMenu());
        if (!item) return;
        const int status = GetItemStatus(item);
        const int wanted = (status & ~clear) | set;
        if (wanted != status) SetItemState(item, wanted);
    };
    if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
        bool full = false;
        display->GetScreenMode(nullptr, nullptr, nullptr, &full);
        setStatus(full ? fullId_ : windowId_, GEAR_MENU_CHECKED, GEAR_MENU_UNCHECKED);
    }
    if (GetMode() == AVG_MENUBAR_GAME)
        setStatus(newGameId_, GEAR_MENU_ENABLED, GEAR_MENU_DISABLED);
    else
        setStatus(newGameId_, GEAR_MENU_DISABLED, GEAR_MENU_ENABLED);
}

void AVGMenubar::OnMenuScreenMode(unsigned long param, IGCDBNode*) {
    // The window's own screen-mode command, which the application carries out.
    if (plat::Window* hwnd = window_ ? window_->GetHWND() : nullptr)
        hwnd->Post(plat::Message{plat::Msg::Command, static_cast<uintptr_t>(param), 0});
}

void AVGMenubar::OnMenuNewGame(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    if (!player) return;
    static const std::string question =
        GearSjis("現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？");
    if (!AvgCommonYesNo::Ask(question.c_str(), 0, 100000, nullptr)) return;
    player->SaveAbort();
    if (IGCDBNode* system = player->GetSystemConfig()) system->CreateString("exit/code")->SetValue(kExitAbortForNewGame);
    player->PostRequest("return", "newgame");
}

AVGMenubar* GetGameMenubar() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    return window.Get() ? dynamic_cast<AVGMenubar*>(window->GetMenubar()) : nullptr;
}

void SetMenubarMode(AVG_MENUBAR_MODE mode) {
    if (AVGMenubar* bar = GetGameMenubar()) bar->SetMode(mode);
}
