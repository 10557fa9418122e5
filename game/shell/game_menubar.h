// The game window's menu bar (File, Game, View, Sound, Help) and the job that shows it.
// The bar's mode number tells which part of the program runs; the game run, the
// developer preview and the gallery's event replay set it, and the job moves it to its
// busy twin while a request of the player is being processed. Every grey and tick state
// follows the mode and the game's state each time the bar is shown or the mode changes;
// the quick-save and quick-load submenus carry the dates of their files and are built
// again only when one of the watched files changed.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"

enum AVG_MENUBAR_MODE : int {
    AVG_MENUBAR_BOOT = 0,         // no game has run yet
    AVG_MENUBAR_IDLE_BUSY = 1,
    AVG_MENUBAR_IDLE = 2,         // outside a game: title, gallery
    AVG_MENUBAR_GAME_BUSY = 3,
    AVG_MENUBAR_GAME = 4,         // a game or the developer preview runs
    AVG_MENUBAR_REPLAY_BUSY = 5,
    AVG_MENUBAR_REPLAY = 6,       // an event replay of the gallery runs
};

// The file-time cache's keys beside the quick-save slots 1 to 10; also the parameters of
// the two extra quick-load entries.
inline constexpr int kAvgMenuAbortSave = 10000;
inline constexpr int kAvgMenuLatestAutosave = 20000;

class AVGMenubar final : public GearMenubar {
public:
    AVGMenubar();

    void Refresh() override;
    // A new mode also forgets the file times, so the next showing rebuilds the quick submenus.
    void SetMode(int mode) override;
    void Attach(IGWindow* window) override;
    // Coming up, the bar is brought up to date first (quick submenus, then every state).
    bool Show(bool show, plat::Window* window) override;

    void BuildMenu();
    void UpdateQuickMenus();
    // Items by their caption path from the root (Shift-JIS); written only when changed.
    void SetItemEnabled(const char* path, bool enable);
    void SetItemCheck(const char* path, bool on);
    // Times in the cache (local time as YYYYMMDDhhmmss; 0 for none), by key.
    const std::map<int, int64_t>& FileTimes() const { return fileTimes_; }
    // How often the quick submenus were built.
    int QuickMenuBuilds() const { return quickBuilds_; }

    // The commands behind the items.
    void OnMenuNewGame(unsigned long param, IGCDBNode* item);
    void OnMenuAbort(unsigned long param, IGCDBNode* item);
    void OnMenuSave(unsigned long param, IGCDBNode* item);
    void OnMenuLoad(unsigned long param, IGCDBNode* item);
    void OnMenuQuickSave(unsigned long slot, IGCDBNode* item);
    void OnMenuQuickLoad(unsigned long slot, IGCDBNode* item);
    void OnMenuQuickLoadEx(unsigned long which, IGCDBNode* item);
    void OnMenuConfig(unsigned long param, IGCDBNode* item);
    void OnMenuCapture(unsigned long param, IGCDBNode* item);
    void OnMenuExit(unsigned long param, IGCDBNode* item);
    void OnMenuAutoPlay(unsigned long param, IGCDBNode* item);
    void OnMenuSkip(unsigned long param, IGCDBNode* item);
    void OnMenuBackToAutosave(unsigned long param, IGCDBNode* item);
    void OnMenuHistory(unsigned long param, IGCDBNode* item);
    // 0 window, 1 full screen.
    void OnMenuScreenMode(unsigned long param, IGCDBNode* item);
    void OnMenuWindowSize(unsigned long param, IGCDBNode* item);
    void OnMenuWindowHide(unsigned long param, IGCDBNode* item);
    void OnMenuMute(unsigned long param, IGCDBNode* item);
    void OnMenuVolume(unsigned long param, IGCDBNode* item);
    void OnMenuAbout(unsigned long param, IGCDBNode* item);
    void OnMenuMakerSite(unsigned long param, IGCDBNode* item);

    // The request the bar posted last, whether it still waits or not.
    struct Request {
        std::string name, parameter;
    };
    const Request& LastRequest() const { return lastRequest_; }

private:
    using Handler = void (AVGMenubar::*)(unsigned long, IGCDBNode*);
    void Add(IGCDBNode* parent, const std::string& path, int type, int status, Handler handler, unsigned long param);
    // Sets one status bit and clears its opposite; written only when the status changes.
    void SetItemBits(const char* path, int set, int clear);
    // The bar's yes/no question (UTF-8), one at a time: false, asking nothing, while one stands.
    bool Ask(const char* utf8);
    void Post(const char* name, const char* param = nullptr);

    std::map<int, int64_t> fileTimes_;
    bool built_ = false;
    int quickBuilds_ = 0;
    bool asking_ = false;
    Request lastRequest_;
};

class AVGMenubarMng final : public GearMenubarMng {
public:
    AVGMenubarMng() { SetDelays(200, 400); }
    // Then the busy twin of the mode while a request is being processed, and back.
    void Step() override;
};

// The interrupted-game save of the save folder, or "" when there is none; *writeTime
// (when not null) gets its last-write time in 100 ns steps since 1601 (UTC).
std::string FindAbortSave(uint64_t* writeTime);
// The running game's latest autosave (the one its local variables name, when it still
// belongs to this game), or "".
std::string FindLatestAutosave(uint64_t* writeTime);

// The window's menu bar when it is the game's, else null.
AVGMenubar* GetGameMenubar();
// Sets the game's bar's mode; nothing without one.
void SetMenubarMode(AVG_MENUBAR_MODE mode);
