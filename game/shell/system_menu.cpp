/*
 * Runs the in-game system menu to its end in one call. It builds the menu's items, attaches the
 * menu to the application's root job and places it, either fixed near the lower right or at the
 * pointer. It then steps frames until the open effect finishes and a choice or cancel comes. Next
 * it starts the close effect, turns the choice into a request posted to the scenario player (abort
 * asks first), waits for the effect and detaches the menu.
 */
#include "game/shell/system_menu.h"

#include <algorithm>

#include "engine/base/diagnostics.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "game/shell/app_class.h"
#include "game/shell/common_menu.h"
#include "game/shell/common_windows.h"

namespace {

// kMenuKey is the child key under the root job; kMenuQuestionKey is handed to the abort question.
constexpr int kMenuKey = 1000;
constexpr int kMenuQuestionKey = 100000;

// kClose and a cancelled menu reach no case of the switch below, so both just close the menu.
enum SystemMenuItem : int { kAbort = 0, kConfig = 1, kWindowHide = 3, kSkip = 4, kExit = 5, kClose = 99 };

}  // namespace

void AvgRunSystemMenu(bool fixed) {
    AppClass* app = GetAppClass();
    IGScPlayer* player = GetScPlayer();
    GearRootJob* root = app ? app->GetRootJob() : nullptr;
    if (!player || !root) return;
    // A non-zero "%memory%" flag gives the scene-replay wording for the abort item.
    const bool replay = player->GetFlag("%memory%") != 0;

    ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu());
    const struct {
        int id;
        const char* text;
    } items[] = {
        {kAbort, replay ? "シーン再生中断" : "ゲーム中断"},
        {kWindowHide, "ウィンドウ消去"},
        {kSkip, "スキップ開始"},
        {kConfig, "設定"},
        {kExit, "ゲーム終了"},
        {kClose, "閉じる"},
    };
    // Items are added in this display order, which differs from their id order.
    for (const auto& item : items) menu->AddItem(item.id, GearSjis(item.text).c_str());
    // Held only by the root job once this returns (also when the application quits inside
    // a frame), the menu goes at its next flush.
    root->AddChild(menu.Get(), kMenuKey);
    menu->Build();
    int w = 0, h = 0;
    menu->GetSize(&w, &h);
    // Fixed: the right and bottom edges stand 10 pixels inside the 800×600 screen.
    int x = 790 - w, y = 590 - h;
    if (!fixed) {
        POINT mouse{0, 0};
        if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get())
            if (const POINT* at = input->GetMousePos()) mouse = *at;
        // Kept inside the screen on every side.
        x = std::max(0, std::min(static_cast<int>(mouse.x), 800 - w));
        y = std::max(0, std::min(static_cast<int>(mouse.y), 600 - h));
    }
    menu->SetPosition(x, y, 0);

    menu->StartEffect("open");
    while (menu->IsEffectRunning()) app->FrameStep();
    while (menu->GetResult() == -1 && !menu->IsCancelled()) app->FrameStep();
    // A cancel leaves the result -1, which takes the default case.
    const int result = menu->GetResult();

    // The close effect starts before the choice is acted on, and the wait for it to finish comes
    // after.
    menu->StartEffect("close");
    switch (result) {
    case kAbort:
        if (AvgCommonYesNo::Ask(GearSjis(kAvgAbortQuestion).c_str(), 0, kMenuQuestionKey, nullptr)) {
            // The abort is saved and "return" is posted only on a yes; a no leaves the game
            // running.
            player->SaveAbort();
            player->PostRequest("return", nullptr);
        }
        break;
    case kConfig: player->PostRequest("config", nullptr); break;
    case kWindowHide: player->PostRequest("win_hide", nullptr); break;
    case kSkip: player->PostRequest("skip_to_menu", "start"); break;
    case kExit:
        // As a click on the window's close box: its own handling (the question) applies.
        if (IGWindow* window = app->GetWindow(); window && window->GetHWND())
            window->GetHWND()->Dispatch(plat::Message{plat::Msg::Close});
        break;
    default: break;
    }
    while (menu->IsEffectRunning()) app->FrameStep();
    // Detached only after the close effect has finished.
    menu->Detach();
}
