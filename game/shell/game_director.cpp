/*
 * The game's scenario director, extending the engine director with the system menu, game commands,
 * chapter titles, save information, autosave, history and text fonts, mostly by handing work to
 * shell helpers. Begin registers the "system" request, the system commands and the message fonts.
 * CreatePlaneLayers makes the message and menu windows and RemovePlaneLayers detaches them. End
 * can keep the run in a memory stream, which TakeStateStream hands on once. Setting changes
 * re-register the fonts and make the message window apply them.
 */
#include "game/shell/game_director.h"

#include <cstring>
#include <utility>

#include "engine/stream/mem_stream.h"
#include "game/shell/app_class.h"
#include "game/shell/director_parts.h"
#include "game/shell/font_styles.h"
#include "game/shell/history_screen.h"
#include "game/shell/system_menu.h"
#include "game/shell/system_commands.h"
#include "game/shell/title_commands.h"

AvgDirector::AvgDirector() = default;

AvgDirector::~AvgDirector() {
    stateStream_.Release();
    menuWindow_.Release();
    messageWindow_.Release();
}

HRESULT AvgDirector::Begin(IGScPlayer* player) {
    // The base Begin runs first. Requests and commands are registered only when there is a player,
    // while the fonts are set up either way.
    GearScDirector::Begin(player);
    if (player) {
        ref_ptr<IGScRequestCallback> system(new GearScRequestCallback(this, &AvgDirector::OnSystem));
        player->RegisterRequest("system", system.Get());
        RegisterSystemCommands(player);
    }
    SetupTextFonts();
    return S_OK;
}

HRESULT AvgDirector::End() {
    // A run that leaves for the gallery is kept before anything restarts the player.
    if (IGScPlayer* player = GetPlayer()) {
        IGCDBNode* system = player->GetSystemConfig();
        IGCDBDataString* code = system ? system->FindString("exit/code") : nullptr;
        // State is kept only for the exit code kExitAbortForMemory and only if saving to memory
        // succeeds, and it happens before the base End.
        if (code && std::strcmp(code->GetValue(), kExitAbortForMemory) == 0) {
            ref_ptr<GearMemStream> memory(new GearMemStream());
            if (SUCCEEDED(player->SaveGameToStream(memory.Get(), nullptr))) stateStream_ = memory;
        }
    }
    return GearScDirector::End();
}

// Hands the kept stream over once: the member is left empty, so a second call returns nothing.
ref_ptr<IGStream> AvgDirector::TakeStateStream() { return std::exchange(stateStream_, ref_ptr<IGStream>()); }

HRESULT AvgDirector::SaveState(IGCDBNode* info) {
    AvgFillSaveState(GetPlayer(), info);
    return S_OK;
}

HRESULT AvgDirector::OnEnterLabel(const char* label) {
    AvgEnterChapter(GetPlayer(), label);
    return S_OK;
}

int32_t AvgDirector::ShowMenu(IGCDBNode* menu) {
    // The autosave runs before the base director shows the menu.
    AvgAutosaveBeforeMenu(GetPlayer());
    return GearScDirector::ShowMenu(menu);
}

GEAR_SC_SEQ_RESULT AvgDirector::SequenceCommand(IGCDBNode* page, bool checkOnly) {
    // The live preview hands the name entry over before any run has begun this director.
    IGScPlayer* player = GetPlayer() ? GetPlayer() : GetScPlayer();
    return AvgGameCommand(player, page, checkOnly);
}

HRESULT AvgDirector::UpdateSetting() {
    // Fonts are re-registered after the base update, then the message window reloads them if it is
    // the game's own window type.
    GearScDirector::UpdateSetting();
    SetupTextFonts();
    if (auto* window = dynamic_cast<AVG_TextWindow*>(GetTextWindow())) window->ApplyFontSetting();
    return S_OK;
}

void AvgDirector::SetupTextFonts() { RegisterMessageFontStyles(GetPlayer()); }

HRESULT AvgDirector::CreatePlaneLayers() {
    GearScDirector::CreatePlaneLayers();
    Frame();
    messageWindow_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(this));
    SetTextWindow(messageWindow_.Get());
    // The message window starts hidden.
    messageWindow_->SetVisible(false);
    menuWindow_ = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(this));
    SetMenuWindow(menuWindow_.Get());
    return S_OK;
}

HRESULT AvgDirector::RemovePlaneLayers() {
    // The windows are hidden and unhooked from the director before the base removes the layers;
    // the members keep holding them until destruction.
    if (messageWindow_) messageWindow_->SetVisible(false);
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    return GearScDirector::RemovePlaneLayers();
}

GEAR_SC_SEQ_RESULT AvgDirector::OnSystem(const char*, const char* param, IGScPlayer*) {
    // A parameter of exactly "free" passes false; any other parameter, or none, passes true.
    AvgRunSystemMenu(!(param && std::strcmp(param, "free") == 0));
    return GEAR_SC_SEQ_DONE;
}

HRESULT AvgDirector::ShowHistory(IGCDBNode* history, int32_t) {
    // History gets its own text window, separate from the live message window.
    ref_ptr<AVG_TextWindow> window(new AVG_TextWindow(this));
    return AvgShowHistory(this, history, window.Get());
}

AvgGameRunDirector::AvgGameRunDirector() : director_(new AvgDirector()) {}

HRESULT AvgGameRunDirector::SetupTextFonts() {
    // Forwards to the inner director, which reads its own player's settings, or the plain face
    // without a player.
    director_->SetupTextFonts();
    return S_OK;
}
