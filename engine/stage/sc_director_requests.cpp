// The requests the director serves inside its waits, and its per-frame manager job.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/frame/i_window.h"
#include "engine/frame/menubar.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stage/sc_director.h"
#include "engine/stage/sc_node_read.h"

namespace {

constexpr float kPi = 3.141592f;

// Does nothing when there is no window service or no menubar.
void RefreshMenubar() {
    if (auto window = GearFindService<IGWindow>(IID_IGWindow); window.Get())
        if (GearMenubar* bar = window->GetMenubar()) bar->Refresh();
}

IGCDBNode* SystemOf(IGScPlayer* player) { return player ? player->GetSystemConfig() : nullptr; }

// A null node is ignored, so the requests still run when there is no player or config.
void SetLong(IGCDBNode* node, const char* path, int32_t value) {
    if (node) node->CreateLong(path)->SetValue(value);
}

bool AnyInputPressed() {
    auto input = GearFindService<IGInput>(IID_IGInput);
    return input.Get() && input->AnyPressed();
}

// Both windows' alpha over a 100 ms cosine ease; fadeIn runs it the other way.
void FadeWindows(GearScWindow* a, GearScWindow* b, bool fadeIn, GearTimeCounter& timer,
                 void (*frame)()) {
    constexpr int kMs = 100;
    for (;;) {
        // Example: e = (cos(π − πt/100) + 1)/2 gives 0 at t = 0, 0.5 at t = 50 and 1 at t = 100. A
        // fade-out therefore goes from 255 through about 127 down to 0.
        const int t = std::clamp(timer.GetTime(), 0, kMs);
        const float e = (std::cos(kPi - kPi * float(t) / kMs) + 1.0f) / 2.0f;
        const auto alpha = static_cast<uint8_t>(fadeIn ? 255.0f * e : 255.0f * (1.0f - e));
        a->SetAlpha(alpha);
        b->SetAlpha(alpha);
        frame();
        // The break comes after the frame, so the final alpha is drawn once before the loop
        // returns.
        if (t >= kMs) break;
    }
}

}  // namespace

GEAR_SC_SEQ_RESULT GearScDirector::OnWinHide(const char*, const char*, IGScPlayer* player) {
    GearScTextWindow* text = GetTextWindow();
    GearScMenuWindow* menu = GetMenuWindow();
    if (!text || !menu) return GEAR_SC_SEQ_DONE;
    GearTimeCounter timer;
    Frame();
    // The timer restarts at 0 between two frames, so the fade begins at alpha 255.
    timer.Set(0, 0);
    Frame();
    // Visibility is saved before hiding so each window comes back as it was. Otherwise both would
    // be forced visible.
    const bool textVisible = text->IsVisible(), menuVisible = menu->IsVisible();
    FadeWindows(text, menu, false, timer, &GearScDirector::Frame);
    text->SetVisible(false);
    menu->SetVisible(false);
    IGCDBNode* system = SystemOf(player);
    SetLong(system, "avg/window_hide/state", 1);
    while (AnyInputPressed()) Frame();
    while (!AnyInputPressed()) Frame();
    // Alpha goes to 0 before the windows are shown again, so they do not flash at full alpha
    // before the fade in.
    text->SetAlpha(0);
    menu->SetAlpha(0);
    text->SetVisible(textVisible);
    menu->SetVisible(menuVisible);
    Frame();
    timer.Set(0, 0);
    Frame();
    FadeWindows(text, menu, true, timer, &GearScDirector::Frame);
    text->SetAlpha(255);
    menu->SetAlpha(255);
    SetLong(system, "avg/window_hide/state", 0);
    // The pending request is cleared on the run's own player, not on the one passed in.
    if (player_) player_->ClearPendingRequest();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT GearScDirector::OnQuit(const char*, const char*, IGScPlayer*) { return GEAR_SC_SEQ_END; }

GEAR_SC_SEQ_RESULT GearScDirector::OnSkipToMenu(const char*, const char* param, IGScPlayer* player) {
    IGCDBNode* system = SystemOf(player);
    // Nothing changes while the feature is disabled or the param is null. Params other than
    // "start" and "stop" are ignored, yet the menubar is refreshed in every case.
    if (ScLongOf(system, "avg/skip_to_menu/enable") != 0 && param) {
        if (std::strcmp(param, "start") == 0) SetLong(system, "avg/skip_to_menu/state", 1);
        else if (std::strcmp(param, "stop") == 0) SetLong(system, "avg/skip_to_menu/state", 0);
    }
    RefreshMenubar();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT GearScDirector::OnAutoPlayBegin(const char*, const char*, IGScPlayer* player) {
    IGCDBNode* system = SystemOf(player);
    // With auto play disabled the state stays as it is, so a toggle on does nothing.
    if (ScLongOf(system, "avg/auto_play/enable") != 0) SetLong(system, "avg/auto_play/state", 1);
    RefreshMenubar();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT GearScDirector::OnAutoPlayEnd(const char*, const char*, IGScPlayer* player) {
    SetLong(SystemOf(player), "avg/auto_play/state", 0);
    RefreshMenubar();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT GearScDirector::OnAutoPlay(const char* name, const char* param, IGScPlayer* player) {
    // Any nonzero state ends auto play and a zero state begins it. Begin may then refuse if the
    // feature is disabled.
    if (ScLongOf(SystemOf(player), "avg/auto_play/state") != 0) return OnAutoPlayEnd(name, param, player);
    return OnAutoPlayBegin(name, param, player);
}

GEAR_SC_SEQ_RESULT GearScDirector::OnHistory(const char*, const char*, IGScPlayer* player) {
    if (player) player->ShowHistory();
    RefreshMenubar();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT GearScDirector::OnMute(const char*, const char*, IGScPlayer* player) {
    if (IGCDBNode* user = player ? player->GetUserConfig() : nullptr)
        SetLong(user, "sound/mute", ScLongOf(user, "sound/mute") == 0 ? 1 : 0);
    RefreshMenubar();
    return GEAR_SC_SEQ_DONE;
}

// ---- the manager job ----

void GearScDirector::ManagerJob::Step() {
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    if (!player) return;
    // No new input requests are posted while one is still being handled, but the duck keeps
    // running each step.
    if (!player->IsRequestInProcess()) PostInputRequests(player);
    Duck(player);
}

GearFrameDue GearScDirector::ManagerJob::FrameDue() {
    GearScVoiceMng* voice = director_ ? director_->GetVoiceMng() : nullptr;
    // No frames are asked for while the duck is idle and no voice plays. Otherwise the job asks
    // for every frame, so a running fade is never left half done.
    return duck_.GetPhase() == 0 && !(voice && voice->IsPlaying()) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
}

void GearScDirector::ManagerJob::PostInputRequests(IGScPlayer* player) {
    auto inputRef = GearFindService<IGInput>(IID_IGInput);
    IGInput* input = inputRef.Get();
    if (!input) return;
    // Bit 0 of the input state counts as pressed.
    auto pressed = [input](int code) { return (input->GetState(code) & 1) != 0; };
    // The settings are read only for a press: most frames have none.
    const bool skipPressed = pressed(GEAR_INPUT_SC_SKIP_TO_MENU);
    // While skip-to-menu is off, only its own key (with the feature enabled) starts it, through a
    // request. While it is on, any press stops it by writing the state directly, with no request.
    if (skipPressed || input->AnyPressed()) {
        IGCDBNode* system = player->GetSystemConfig();
        const bool skipEnabled = ScLongOf(system, "avg/skip_to_menu/enable") != 0;
        if (ScLongOf(system, "avg/skip_to_menu/state") == 0) {
            if (skipPressed && skipEnabled) player->PostRequest("skip_to_menu", "start");
        } else if (input->AnyPressed() && skipEnabled) {
            SetLong(system, "avg/skip_to_menu/state", 0);
        }
    }
    // Rows are checked in order and only the first pressed one acts, so each step posts at most
    // one request from this table.
    const struct {
        int code;
        const char* name;
        const char* param;
    } rows[] = {
        {GEAR_INPUT_SC_SYSTEM_MENU, "system", "free"}, {GEAR_INPUT_SC_SYSTEM_FIX, "system", "fix"},
        {GEAR_INPUT_SC_WINDOW_HIDE, "win_hide", nullptr}, {GEAR_INPUT_SC_HISTORY_WHEEL, "history", nullptr},
        {GEAR_INPUT_SC_SCROLL_DOWN, nullptr, nullptr},   {GEAR_INPUT_SC_SCROLL_UP, "history", nullptr},
        {GEAR_INPUT_SC_AUTOPLAY, "autoplay", nullptr},    {GEAR_INPUT_SC_MUTE, "mute", nullptr},
        {GEAR_INPUT_SC_QUICK_SAVE, "qsave", nullptr},     {GEAR_INPUT_SC_QUICK_LOAD, "qload", nullptr},
    };
    for (const auto& row : rows) {
        if (!pressed(row.code)) continue;
        if (row.code == GEAR_INPUT_SC_HISTORY_WHEEL) {
            // The wheel opens the backlog only after a pause in scrolling down through text.
            if (wheel_.GetTime() > 300) player->PostRequest(row.name, row.param);
        } else if (row.code == GEAR_INPUT_SC_SCROLL_DOWN) {
            // Scroll-down posts nothing; it only restarts the pause timer. The wheel row comes
            // first, so in a step where both are pressed the wheel is judged on the old timer.
            wheel_.Set(0, 0);
        } else {
            player->PostRequest(row.name, row.param);
        }
        break;
    }
}

void GearScDirector::ManagerJob::Duck(IGScPlayer* player) {
    auto musicRef = GearFindService<IGMusicMng>(IID_IGMusicMng);
    IGMusicMng* music = musicRef.Get();
    if (!music) return;
    GearScVoiceMng* voice = director_->GetVoiceMng();
    bool voiced = false;
    // Without a voice kept there is nothing to duck for: the setting is read only then.
    if (voice && !voice->Streams().empty()) {
        // Only "down" and "down_more" duck here, and both give the same depth.
        const std::string setting = ScStringOf(player->GetUserConfig(), "sound/music_over_voice");
        voiced = (setting == "down" || setting == "down_more") && voice->IsPlaying();
    }
    // Example with kDuckMs 700 and kDuckDepth 1000: 350 ms into lowering, u = 0.5 and the volume
    // is saved − 500. At 700 ms it settles at saved − 1000, and phase 1 holds it there.
    const int t = std::clamp(duck_.GetTime(), 0, kDuckMs);
    const float u = float(t) / kDuckMs;
    switch (duck_.GetPhase()) {
        case 0:
            if (voiced) {
                // The volume is saved once on entering the duck and given back exactly at the end
                // of phase 3.
                saved_ = music->GetMasterVolume();
                duck_.Set(0, 2);
            }
            break;
        case 2:
            if (t < kDuckMs) {
                music->SetMasterVolume(saved_ - int(kDuckDepth * u));
            } else {
                duck_.Set(0, 1);
                music->SetMasterVolume(saved_ - kDuckDepth);
            }
            break;
        case 1:
            // This is written every step, so any outside change to the master volume is overridden
            // while the duck is lowered.
            music->SetMasterVolume(saved_ - kDuckDepth);
            // Restoring always starts from the full depth. A voice that starts again during phase
            // 3 does not stop the restore; a new duck begins only after phase 0 is reached.
            if (!voiced) duck_.Set(0, 3);
            break;
        case 3:
            if (t < kDuckMs) {
                music->SetMasterVolume(saved_ - int(kDuckDepth * (1.0f - u)));
            } else {
                duck_.Set(0, 0);
                music->SetMasterVolume(saved_);
            }
            break;
        default:
            break;
    }
}
