// The game window's menu bar: the screen mode (window or full screen, as the window's
// own commands set it) and the game's New Game command. Its mode number tells which
// part of the program runs; the game run and the developer preview set it.
#pragma once
#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"

enum AVG_MENUBAR_MODE : int {
    AVG_MENUBAR_BOOT = 0,
    AVG_MENUBAR_IDLE_BUSY = 1,
    AVG_MENUBAR_IDLE = 2,
    AVG_MENUBAR_GAME_BUSY = 3,
    AVG_MENUBAR_GAME = 4,
    AVG_MENUBAR_REPLAY_BUSY = 5,
    AVG_MENUBAR_REPLAY = 6,
};

class AVGMenubar final : public GearMenubar {
public:
    AVGMenubar();
    // Ticks the screen mode in force and enables New Game only while a game runs.
    void Refresh() override;
    void SetMode(int mode) override;
    // Brought up to date each time it is shown.
    bool Show(bool show, plat::Window* window) override;
    void Attach(IGWindow* window) override;

    // Asks before leaving the running game; on yes the interrupted game is saved and
    // the run ends with the new-game exit code.
    void OnMenuNewGame(unsigned long param, IGCDBNode* item);
    void OnMenuScreenMode(unsigned long param, IGCDBNode* item);

private:
    int AddCommand(const char* utf8Path, int type, void (AVGMenubar::*member)(unsigned long, IGCDBNode*),
                   unsigned long param);

    IGWindow* window_ = nullptr;
    int windowId_ = 0, fullId_ = 0, newGameId_ = 0;
};

class AVGMenubarMng final : public GearMenubarMng {
public:
    AVGMenubarMng() { SetDelays(200, 400); }
};

// The window's menu bar when it is the game's, else null.
AVGMenubar* GetGameMenubar();
// Sets the game's bar's mode; nothing without one.
void SetMenubarMode(AVG_MENUBAR_MODE mode);
