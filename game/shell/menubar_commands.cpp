// The commands behind the menu bar's items. Most become a request posted to the player
// by name, which runs inside the director's waits; leaving the program, screenshots,
// the screen mode and size, mute, the about box and the maker's web page act at once.
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/display/i_display.h"
#include "engine/registry/service.h"
#include "engine/stage/sc_node_read.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/game_identity.h"
#include "game/shell/game_menubar.h"
#include "game/shell/system_commands.h"
#include "game/shell/system_menu.h"
#include "game/shell/title_commands.h"
#include "platform/address_opener.h"

namespace {

constexpr int kQuestionKey = 100000;

// Modes in which the settings wait for the director to run them as a request.
bool InGameOrReplay(int mode) { return mode == AVG_MENUBAR_GAME || mode == AVG_MENUBAR_REPLAY; }

plat::Window* MainHwnd() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    return window.Get() ? window->GetHWND() : nullptr;
}

}  // namespace

void AVGMenubar::Post(const char* name, const char* param) {
    lastRequest_ = {name, param ? param : ""};
    if (IGScPlayer* player = GetScPlayer()) player->PostRequest(name, param);
}

bool AVGMenubar::Ask(const char* utf8) {
    // The bar works on while its question stands: a second question over the first would
    // leave the game to both answers, the first "yes" winning over a later "no", and a new
    // game's exit code staying under a "yes" to go back to the title.
    if (asking_) return false;
    asking_ = true;
    const bool yes = AvgCommonYesNo::Ask(GearSjis(utf8).c_str(), 0, kQuestionKey, nullptr);
    asking_ = false;
    // The question sits over the waiting game, whose keys still post requests (Escape and
    // the right button, which answer no, the system menu): what was pressed at it must not
    // act after it. A yes posts its own request after this.
    if (IGScPlayer* player = GetScPlayer()) player->ClearPendingRequest();
    return yes;
}

void AVGMenubar::OnMenuNewGame(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    if (!player || !Ask("現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？")) return;
    player->SaveAbort();
    if (IGCDBNode* system = player->GetSystemConfig()) system->CreateString("exit/code")->SetValue(kExitAbortForNewGame);
    Post("return", "newgame");
}

void AVGMenubar::OnMenuAbort(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    if (!player) return;
    const bool replay = player->GetFlag("%memory%") == 1;
    // "No" leaves the game as it was: nothing is posted.
    if (!Ask(replay ? "回想を終了します。\nよろしいですか？" : kAvgAbortQuestion))
        return;
    if (!replay) player->SaveAbort();
    Post("return", "abort");
}

void AVGMenubar::OnMenuSave(unsigned long, IGCDBNode*) { Post("save"); }

void AVGMenubar::OnMenuLoad(unsigned long, IGCDBNode*) { Post("load"); }

void AVGMenubar::OnMenuQuickSave(unsigned long slot, IGCDBNode*) {
    Post("qsave", GearFormatString("%d", static_cast<int>(slot)).c_str());
}

void AVGMenubar::OnMenuQuickLoad(unsigned long slot, IGCDBNode*) {
    Post("qload", GearFormatString("%d", static_cast<int>(slot)).c_str());
}

void AVGMenubar::OnMenuQuickLoadEx(unsigned long which, IGCDBNode*) {
    std::string path;
    if (which == kAvgMenuAbortSave) path = FindAbortSave(nullptr);
    else if (which == kAvgMenuLatestAutosave) path = FindLatestAutosave(nullptr);
    if (!path.empty()) Post("qloadex", path.c_str());
}

void AVGMenubar::OnMenuConfig(unsigned long, IGCDBNode*) {
    if (InGameOrReplay(GetMode())) Post("config");
    else AvgShowConfig(nullptr);
}

void AVGMenubar::OnMenuCapture(unsigned long, IGCDBNode*) {
    if (IGScPlayer* player = GetScPlayer()) player->SaveScreenCapture();
}

void AVGMenubar::OnMenuExit(unsigned long, IGCDBNode*) {
    // As a click on the window's close box: its own handling (the question) applies.
    if (plat::Window* hwnd = MainHwnd()) hwnd->Dispatch(plat::Message{plat::Msg::Close});
}

void AVGMenubar::OnMenuAutoPlay(unsigned long, IGCDBNode*) { Post("autoplay"); }

void AVGMenubar::OnMenuSkip(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    const bool skipping = player && ScLongOf(player->GetSystemConfig(), "avg/skip_to_menu/state") != 0;
    Post("skip_to_menu", skipping ? "stop" : "start");
}

void AVGMenubar::OnMenuBackToAutosave(unsigned long, IGCDBNode*) {
    const std::string path = FindLatestAutosave(nullptr);
    if (!path.empty()) Post("qloadex", path.c_str());
}

void AVGMenubar::OnMenuHistory(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* local = player ? player->GetLocalNode() : nullptr;
    // The backlog is open: it reads the stop and closes, so no second one opens.
    if (ScLongOf(local, "/system/history/active") != 0) local->CreateLong("system/history/input/stop")->SetValue(1);
    else Post("history");
}

void AVGMenubar::OnMenuScreenMode(unsigned long param, IGCDBNode*) {
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    if (!display.Get()) return;
    int width = 0, height = 0;
    bool fullScreen = false;
    display->GetScreenMode(&width, &height, nullptr, &fullScreen);
    if (param == 0 && fullScreen) {
        ShowOnMainWindow(false);
        display->SetScreenMode(width, height, 0, false);
    } else if (param == 1 && !fullScreen) {
        display->SetScreenMode(width, height, 32, true);
    }
}

void AVGMenubar::OnMenuWindowSize(unsigned long, IGCDBNode*) {
    ShowOnMainWindow(false);
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    if (!display.Get() || !window.Get()) return;
    int width = 0, height = 0;
    display->GetScreenMode(&width, &height, nullptr, nullptr);
    // The client area goes back to the game's own size; the window keeps its place.
    window->SetClientSize(width, height);
}

void AVGMenubar::OnMenuWindowHide(unsigned long, IGCDBNode*) { Post("win_hide"); }

void AVGMenubar::OnMenuMute(unsigned long, IGCDBNode*) {
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* user = player ? player->GetUserConfig() : nullptr;
    if (!user) return;
    user->CreateLong("sound/mute")->SetValue(ScLongOf(user, "sound/mute") == 0 ? 1 : 0);
    Refresh();
}

void AVGMenubar::OnMenuVolume(unsigned long, IGCDBNode*) {
    if (InGameOrReplay(GetMode())) Post("volume");
    else AvgShowConfig("sound");
}

void AVGMenubar::OnMenuAbout(unsigned long, IGCDBNode*) {
    const std::string text =
        GearSjis("Quillbrae体験版") + "\n\n" + kMakerNotice + "\n" + kMakerSiteAddress;
    AvgCommonMsgBox::Show(text.c_str(), 0, 0, kQuestionKey);
}

void AVGMenubar::OnMenuMakerSite(unsigned long, IGCDBNode*) { plat::OpenAddress(kMakerSiteAddress); }
