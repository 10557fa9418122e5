// AppClass: the game's application object. It adds the popup manager to the engine's
// services, owns the scenario player, initialises the game (aliases, fonts and styles,
// save place, the player's system tree, add-on archives, system sounds, menu bar) and
// runs the title-command loop with its game runs. One instance exists; game code
// reaches its player through GetScPlayer. Main thread only.
//
// The screens that come with their own work (title, save/load, settings, gallery, spec
// pages, first-start folder question) and the game's director are reached through the
// small interfaces of game/shell/screens.h and game/shell/run_director.h; the
// application holds one maker for each and can be given others.
#pragma once
#include <memory>
#include <string>

#include "engine/app/app.h"
#include "engine/base/ref_ptr.h"
#include "engine/scenario/sc_player.h"
#include "game/shell/popup_notices.h"
#include "game/shell/run_director.h"
#include "game/shell/screens.h"
#include "game/shell/title_commands.h"

class AppClass : public GearApp {
public:
    AppClass();
    ~AppClass() override;

    // The engine's services, then the popup manager under the root job (key 0),
    // published as its singleton.
    HRESULT Init() override;
    HRESULT Shutdown() override;
    // A message of the modeless dialog that the player's system tree names goes to it.
    void ProcessMessage(plat::Window& window, const plat::Message& message) override;
    // The title-command loop: the negative result of InitGame, or 0 after the exit command.
    HRESULT Main() override;

    // The game's initialisation; the player's Initialize result (its later steps run
    // in any case).
    HRESULT InitGame();
    void SetupFontStyles();
    void LoadSystemSounds();
    void SetupMenubar();

    // The screens before the title loop and the title itself.
    virtual void ShowBrandLogo();
    virtual AVG_TITLE_RESULT RunTitle(AVG_TITLE_RESULT previous);

    // One game: from a save file's path, or a new game for null. 0, or E_FAIL when the
    // save cannot be loaded or the entry label cannot be entered.
    HRESULT RunGame(const char* savePath);
    HRESULT TerminatePlayer();
    HRESULT RunScenarioCheck(bool withoutFileCheck);
    // Loops on the live preview until the application quits; returns only when the
    // program has no director or its player no live preview.
    void RunDebugPreview(bool askName);
    void SetNewGameKeys();

    IGScPlayer* GetPlayer() { return player_.Get(); }
    AvgPopupMng* GetPopupMng() { return popupMng_.Get(); }
    // The makers of the screens and of the director; stand-ins until replaced.
    AvgScreenMakers& Screens() { return screens_; }
    // The title result that the loop acts on first instead of asking the title (the
    // developer modes of the command line); AVG_TITLE_NONE for none.
    void SetStartCommand(AVG_TITLE_RESULT command) { startCommand_ = command; }

protected:
    // One cross fade of ms from the picture frozen last to the live one.
    static void CrossFade(int ms);

private:
    // Each item of the comma-separated list becomes a further target of the alias that
    // its "alias" file names; items without one are skipped.
    void MountAddOnArchives(const std::string& list);
    // A box naming a place of the settings' [archive] key that is no folder and no archive
    // that opens, on disk or in a packed archive: gone, or standing but unreadable;
    // nothing for an empty place.
    void SayWhenMissing(const std::string& place, const char* key);
    // One title result acted on; true when the loop ends.
    bool ActOnTitle(AVG_TITLE_RESULT result);
    // A new director for a run; without one the player is told no game can be shown.
    std::unique_ptr<AvgRunDirector> MakeDirectorOrSay();
    // The gallery after a run left for it, then back into the interrupted game.
    void OpenGalleryAndReturn(IGStream* interrupted);

    ref_ptr<AvgPopupMng> popupMng_;
    ref_ptr<IGScPlayer> player_;
    AvgScreenMakers screens_;
    AVG_TITLE_RESULT startCommand_ = AVG_TITLE_NONE;
};

// The application's scenario player (borrowed), or null before InitGame or without an
// application.
IGScPlayer* GetScPlayer();
// The one AppClass, or null.
AppClass* GetAppClass();
