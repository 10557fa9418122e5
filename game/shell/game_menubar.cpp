/*
 * Builds the game window's menu bar from one table of rows and keeps its grey and tick states in
 * step with the game. BuildMenu adds every row of kItems once and inserts the quick-save and
 * quick-load submenus after row kQuickMenusAfter. Refresh takes a GameState snapshot (mode, system
 * and user flags, display and window sizes, whether an autosave exists) and applies the When and
 * Tick rules of kMenus and kItems. UpdateQuickMenus keeps packed file times by key and rebuilds
 * both submenus only when a time changed or an extra save appeared or went away. The manager's
 * Step moves the mode to its busy twin and back while requests run.
 */
#include "game/shell/game_menubar.h"

#include <algorithm>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/display/i_display.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_save_data.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stream/file_stream.h"
#include "game/shell/app_class.h"
#include "game/shell/system_commands.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace {

// When an item (or a whole menu) may be chosen.
enum class When {
    Always,        // no rule of its own: follows the menu that holds it
    Never,
    Game,          // mode 4
    GameOrReplay,  // mode 4 or 6
    NotBusy,       // mode 2, 4 or 6
    NotBoot,       // any mode but 0
    Autosave,      // the running game has a latest autosave
    NotActualSize, // windowed, and the client area is not the game's width
};

enum class Tick { None, AutoPlay, Skip, History, Windowed, FullScreen, WindowHide, Mute };

// One row per item. The handler is null for separators, and param is handed to the handler:
// OnMenuScreenMode receives 0 for the window and 1 for full screen.
struct ItemRow {
    const char* path;  // UTF-8; "\\" between levels, "\t" before a shortcut
    int type;
    void (AVGMenubar::*handler)(unsigned long, IGCDBNode*);
    unsigned long param;
    When enable;
    Tick tick;
};

constexpr int kCommand = GEAR_MENU_COMMAND;
constexpr int kSeparator = GEAR_MENU_SEPARATOR;
constexpr int kRadioFirst = GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_FIRST;
constexpr int kRadioLast = GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_LAST;
// Every item is added enabled and unticked; the Refresh that follows BuildMenu then gives each one
// its real state.
constexpr int kAddedStatus = GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED;

// Captions are kept in UTF-8 and converted to Shift-JIS with GearSjis before the menu code sees
// them.
constexpr char kQuickSaveMenu[] = "ファイル(&F)\\クイックセーブ(&Q)";
constexpr char kQuickLoadMenu[] = "ファイル(&F)\\クイックロード(&O)";

// The tree in the order it is added; the quick submenus go in after the File menu's
// second separator, the row kQuickMenusAfter.
constexpr size_t kQuickMenusAfter = 5;
// ItemPaths is indexed in step with this table. Save and Load are added like every other row, but
// When::Never keeps them grey through every refresh.
const ItemRow kItems[] = {
    {"ファイル(&F)\\新規ゲーム(&N)", kCommand, &AVGMenubar::OnMenuNewGame, 0, When::Game, Tick::None},
    {"ファイル(&F)\\ゲーム中断(&B)", kCommand, &AVGMenubar::OnMenuAbort, 0, When::GameOrReplay, Tick::None},
    {"ファイル(&F)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ファイル(&F)\\セーブ(&S)...", kCommand, &AVGMenubar::OnMenuSave, 0, When::Never, Tick::None},
    {"ファイル(&F)\\ロード(&L)...", kCommand, &AVGMenubar::OnMenuLoad, 0, When::Never, Tick::None},
    {"ファイル(&F)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ファイル(&F)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ファイル(&F)\\設定(&C)...", kCommand, &AVGMenubar::OnMenuConfig, 0, When::NotBusy, Tick::None},
    {"ファイル(&F)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ファイル(&F)\\スクリーンキャプチャ(&P)\tPrintScreen", kCommand, &AVGMenubar::OnMenuCapture, 0, When::NotBoot,
     Tick::None},
    {"ファイル(&F)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ファイル(&F)\\終了(&X)", kCommand, &AVGMenubar::OnMenuExit, 0, When::NotBoot, Tick::None},
    {"ゲーム(&G)\\オートプレイ(&A)\tP", kCommand, &AVGMenubar::OnMenuAutoPlay, 0, When::Always, Tick::AutoPlay},
    {"ゲーム(&G)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ゲーム(&G)\\スキップ開始(&S)\tTab", kCommand, &AVGMenubar::OnMenuSkip, 0, When::Always, Tick::Skip},
    {"ゲーム(&G)\\最後のオートセーブまで戻る(&B)", kCommand, &AVGMenubar::OnMenuBackToAutosave, 0, When::Autosave,
     Tick::None},
    {"ゲーム(&G)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"ゲーム(&G)\\テキストログ表示(&L)", kCommand, &AVGMenubar::OnMenuHistory, 0, When::Always, Tick::History},
    {"表示(&V)\\画面モード(&M)\\ウィンドウ(&W)", kRadioFirst, &AVGMenubar::OnMenuScreenMode, 0, When::Always,
     Tick::Windowed},
    {"表示(&V)\\画面モード(&M)\\フルクスリーン(&F)", kRadioLast, &AVGMenubar::OnMenuScreenMode, 1, When::Always,
     Tick::FullScreen},
    {"表示(&V)\\画面モード(&M)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"表示(&V)\\画面モード(&M)\\画面等倍", kRadioLast, &AVGMenubar::OnMenuWindowSize, 0, When::NotActualSize,
     Tick::None},
    {"表示(&V)\\--------", kSeparator, nullptr, 0, When::Always, Tick::None},
    {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", kCommand, &AVGMenubar::OnMenuWindowHide, 0, When::GameOrReplay,
     Tick::WindowHide},
    {"サウンド(&S)\\消音(&M)", kCommand, &AVGMenubar::OnMenuMute, 0, When::NotBoot, Tick::Mute},
    {"サウンド(&S)\\音量調節(&C)...", kCommand, &AVGMenubar::OnMenuVolume, 0, When::NotBusy, Tick::None},
    {"ヘルプ(&H)\\バージョン情報(&A)...", kCommand, &AVGMenubar::OnMenuAbout, 0, When::NotBoot, Tick::None},
    {"ヘルプ(&H)\\メーカーサイトへ(&S)", kCommand, &AVGMenubar::OnMenuMakerSite, 0, When::NotBoot, Tick::None},
};

// Whole menus with a rule of their own.
const struct {
    const char* path;
    When enable;
} kMenus[] = {
    {"ゲーム(&G)", When::GameOrReplay},
    {"表示(&V)\\画面モード(&M)", When::NotBoot},
    {kQuickSaveMenu, When::Game},
    {kQuickLoadMenu, When::Game},
};

// The Shift-JIS paths of a table's rows.
template <class Rows>
std::vector<std::string> SjisPaths(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(GearSjis(row.path));
    return out;
}

// Converted once.
const std::vector<std::string>& ItemPaths() {
    // The function-local static converts the paths on the first call only. Every later refresh
    // reuses the same vector, whose indexes match the rows of kItems.
    static const std::vector<std::string> paths = SjisPaths(kItems);
    return paths;
}

const std::vector<std::string>& MenuPaths() {
    static const std::vector<std::string> paths = SjisPaths(kMenus);
    return paths;
}

// What the rules read, gathered once per refresh.
struct GameState {
    // These defaults stand when no player, display or window exists: mode 0, nothing ticked, both
    // widths 0 and no autosave.
    int mode = 0;
    bool autoPlay = false, skip = false, history = false, windowHide = false, mute = false;
    bool haveDisplay = false, fullScreen = false;
    int modeWidth = 0, clientWidth = 0;
    bool autosave = false;
};

GameState ReadState(int mode) {
    GameState s;
    s.mode = mode;
    // Without a player every flag stays false, so Refresh clears each tick that depends on the
    // game.
    if (IGScPlayer* player = GetScPlayer()) {
        IGCDBNode* system = player->GetSystemConfig();
        // Each flag counts as on only when its value is exactly 1.
        s.autoPlay = ScLongOf(system, "avg/auto_play/state") == 1;
        s.skip = ScLongOf(system, "avg/skip_to_menu/state") == 1;
        s.windowHide = ScLongOf(system, "avg/window_hide/state") == 1;
        s.history = ScLongOf(player->GetLocalNode(), "/system/history/active") == 1;
        s.mute = ScLongOf(player->GetUserConfig(), "sound/mute") == 1;
    }
    if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
        s.haveDisplay = true;
        // Only the mode's width and the full-screen flag are asked for; the other out-pointers are
        // null.
        display->GetScreenMode(&s.modeWidth, nullptr, nullptr, &s.fullScreen);
    }
    if (auto window = GearFindService<IGWindow>(IID_IGWindow); window.Get()) {
        int height = 0;
        window->GetClientSize(&s.clientWidth, &height);
    }
    // A null pointer is passed because no write time is needed here, only whether a latest
    // autosave was found.
    s.autosave = !FindLatestAutosave(nullptr).empty();
    return s;
}

// For example, in mode 3 (GAME_BUSY) only Always and NotBoot pass, plus Autosave and NotActualSize
// when their conditions hold. New Game, Settings and Volume therefore grey out while a request is
// being processed.
bool Allowed(When rule, const GameState& s) {
    switch (rule) {
    case When::Always: return true;
    case When::Never: return false;
    case When::Game: return s.mode == AVG_MENUBAR_GAME;
    case When::GameOrReplay: return s.mode == AVG_MENUBAR_GAME || s.mode == AVG_MENUBAR_REPLAY;
    case When::NotBusy:
        return s.mode == AVG_MENUBAR_IDLE || s.mode == AVG_MENUBAR_GAME || s.mode == AVG_MENUBAR_REPLAY;
    case When::NotBoot: return s.mode != AVG_MENUBAR_BOOT;
    case When::Autosave: return s.autosave;
    // For example, windowed with a mode width of 800 and a client width of 1024 enables the
    // actual-size item; a client width of 800 greys it, and full screen always greys it.
    case When::NotActualSize: return s.haveDisplay && !s.fullScreen && s.clientWidth != s.modeWidth;
    }
    // Reached only for a value outside the enum.
    return true;
}

bool Ticked(Tick tick, const GameState& s) {
    switch (tick) {
    case Tick::None: return false;
    case Tick::AutoPlay: return s.autoPlay;
    case Tick::Skip: return s.skip;
    case Tick::History: return s.history;
    // Windowed and FullScreen are opposites of one flag, so with a display exactly one item of the
    // radio pair is ticked.
    case Tick::Windowed: return !s.fullScreen;
    case Tick::FullScreen: return s.fullScreen;
    case Tick::WindowHide: return s.windowHide;
    case Tick::Mute: return s.mute;
    }
    return false;
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochGap = 11644473600;

// A file time as local time; false when it cannot be converted.
bool LocalOf(uint64_t fileTime, plat::LocalTime* out) {
    // The 100 ns steps are divided down to whole seconds, dropping the fraction, and the epoch is
    // moved to 1970. A file time of 116444736000000000 gives second 0.
    const int64_t seconds = static_cast<int64_t>(fileTime / 10000000u) - kFileTimeEpochGap;
    return plat::ToLocalTime(seconds, out);
}

// The cache's form of a local time: its digits YYYYMMDDhhmmss.
int64_t Packed(const plat::LocalTime& t) {
    // Each field takes two decimal digits and the year takes the rest, so month 3 and day 5 appear
    // as the digits 0305. A LocalTime that is all zero packs as 0, which is the cache's value for
    // "none".
    return ((((int64_t{t.year} * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

plat::LocalTime Unpacked(int64_t v) {
    plat::LocalTime t;
    // Two digits are peeled off from the right at a time, the reverse of Packed. The comma
    // operator keeps each field and its division on one line.
    t.second = static_cast<int>(v % 100), v /= 100;
    t.minute = static_cast<int>(v % 100), v /= 100;
    t.hour = static_cast<int>(v % 100), v /= 100;
    t.day = static_cast<int>(v % 100), v /= 100;
    t.month = static_cast<int>(v % 100), v /= 100;
    t.year = static_cast<int>(v);
    return t;
}

int64_t PackedFileTime(uint64_t fileTime) {
    plat::LocalTime local;
    // A time that cannot be converted becomes 0, which QuickSlotState later reads as an unusable
    // slot.
    return LocalOf(fileTime, &local) ? Packed(local) : 0;
}

std::string DateText(int64_t packed) {
    const plat::LocalTime t = Unpacked(packed);
    // Every field is zero-padded to a fixed width, so each dated caption has the same length.
    return GearFormatString("[%04d/%02d/%02d %02d:%02d:%02d]", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// A quick-save file's last-write time as the cache keeps it: 0 when it cannot be read.
int64_t QuickSaveTime(const std::string& path) {
    // Only plain files are timed; a missing path or a folder gives 0 at once.
    if (plat::GetPathKind(path) != plat::PathKind::Other) return 0;
    ref_ptr<GearFileStream> file(new GearFileStream());
    uint64_t written = 0;
    // The file must both open for reading and report a write time. Either failure gives 0, and the
    // stream is released when the function returns.
    if (!file->Open(path.c_str(), "rb") || !plat::GetWriteTime(path, &written)) return 0;
    return PackedFileTime(written);
}

enum class SlotState { Missing, Unusable, Usable };

// A missing file can still be saved to. A folder, a read-only file, or a file whose cached time is
// 0 (it could not be opened or converted) takes neither a save nor a load.
SlotState QuickSlotState(const std::string& path, int64_t cachedTime) {
    switch (plat::GetPathKind(path)) {
    case plat::PathKind::Missing: return SlotState::Missing;
    case plat::PathKind::Folder: return SlotState::Unusable;
    case plat::PathKind::Other: break;
    }
    return plat::IsReadOnly(path) || cachedTime == 0 ? SlotState::Unusable : SlotState::Usable;
}

}  // namespace

AVGMenubar::AVGMenubar() = default;

void AVGMenubar::Attach(IGWindow* window) {
    GearMenubar::Attach(window);
    // The bar is built as soon as it has a window; a second Attach does not add the rows again,
    // because BuildMenu checks built_.
    BuildMenu();
}

void AVGMenubar::Add(IGCDBNode* parent, const std::string& path, int type, int status, Handler handler,
                     unsigned long param) {
    ref_ptr<IGMenuCallback> callback;
    // Separators and grey entries pass a null handler and so get no callback object.
    if (handler) callback = ref_ptr<IGMenuCallback>(new GearMenuCallback(this, handler));
    AddItem(parent, path.c_str(), type, status, callback.Get(), param);
}

void AVGMenubar::BuildMenu() {
    // built_ also keeps Refresh from doing anything until the tree exists.
    if (built_) return;
    built_ = true;
    const std::vector<std::string>& paths = ItemPaths();
    for (size_t i = 0; i < std::size(kItems); ++i) {
        const ItemRow& row = kItems[i];
        Add(nullptr, paths[i], row.type, kAddedStatus, row.handler, row.param);
        // This first call always rebuilds, because the file-time cache is still empty.
        if (i == kQuickMenusAfter) UpdateQuickMenus();
    }
    // One refresh after the whole tree is added, so every item gets its state in a single pass.
    Refresh();
}

void AVGMenubar::SetMode(int mode) {
    GearMenubar::SetMode(mode);
    // Clearing the cache makes the next UpdateQuickMenus see it empty and rebuild even if no file
    // changed.
    fileTimes_.clear();
    Refresh();
}

bool AVGMenubar::Show(bool show, plat::Window* window) {
    // Brought up to date before it is built, so the bar comes up right; a bar already
    // on the screen is only rebuilt when its items changed.
    if (show && !IsShown()) {
        UpdateQuickMenus();
        Refresh();
    }
    return GearMenubar::Show(show, window);
}

void AVGMenubar::SetItemEnabled(const char* path, bool enable) {
    // Enabling sets ENABLED and clears DISABLED, and disabling does the reverse, so the two bits
    // never stand together.
    SetItemBits(path, enable ? GEAR_MENU_ENABLED : GEAR_MENU_DISABLED, enable ? GEAR_MENU_DISABLED : GEAR_MENU_ENABLED);
}

void AVGMenubar::SetItemCheck(const char* path, bool on) {
    SetItemBits(path, on ? GEAR_MENU_CHECKED : GEAR_MENU_UNCHECKED, on ? GEAR_MENU_UNCHECKED : GEAR_MENU_CHECKED);
}

void AVGMenubar::SetItemBits(const char* path, int set, int clear) {
    IGCDBNode* item = FindItem(nullptr, path);
    if (!item) return;
    const int status = GetItemStatus(item);
    // For example, an item with ENABLED and CHECKED that is asked to disable loses ENABLED, gains
    // DISABLED and keeps CHECKED. If the result equals the old status, nothing is written.
    const int wanted = (status & ~clear) | set;
    if (wanted != status) SetItemState(item, wanted);
}

void AVGMenubar::Refresh() {
    if (!built_) return;
    const GameState state = ReadState(GetMode());
    const std::vector<std::string>& menus = MenuPaths();
    // Whole menus are set first, then their items; the two rules are applied independently, so an
    // item keeps its own state under a grey menu.
    for (size_t i = 0; i < std::size(kMenus); ++i) SetItemEnabled(menus[i].c_str(), Allowed(kMenus[i].enable, state));
    const std::vector<std::string>& paths = ItemPaths();
    for (size_t i = 0; i < std::size(kItems); ++i) {
        const ItemRow& row = kItems[i];
        if (row.type == kSeparator) continue;
        // Rows with When::Always are never written here and keep the enabled status they were
        // added with.
        if (row.enable != When::Always) SetItemEnabled(paths[i].c_str(), Allowed(row.enable, state));
        // Screen-mode ticks say nothing without a display to ask.
        const bool screenTick = row.tick == Tick::Windowed || row.tick == Tick::FullScreen;
        if (row.tick != Tick::None && (!screenTick || state.haveDisplay))
            SetItemCheck(paths[i].c_str(), Ticked(row.tick, state));
    }
}

void AVGMenubar::UpdateQuickMenus() {
    // An empty cache, on the first build or after SetMode, forces a rebuild.
    bool changed = fileTimes_.empty();
    // Index 0 is unused, so slot n sits at slotPaths[n].
    std::string slotPaths[11];
    for (int n = 1; n <= 10; ++n) {
        slotPaths[n] = QuickSavePath(n);
        const int64_t time = QuickSaveTime(slotPaths[n]);
        // A slot seen for the first time, or whose packed time moved (including to or from 0),
        // counts as a change. The cache is updated in either case.
        if (fileTimes_.find(n) == fileTimes_.end() || fileTimes_[n] != time) changed = true;
        fileTimes_[n] = time;
    }
    struct Extra {
        int key;
        std::string path;
        uint64_t written = 0;
    };
    // The extras are listed in the same order as the entries further down, so extras[i] and
    // entries[i] refer to the same save.
    Extra extras[] = {{kAvgMenuAbortSave, {}}, {kAvgMenuLatestAutosave, {}}};
    for (Extra& extra : extras) {
        extra.path = extra.key == kAvgMenuAbortSave ? FindAbortSave(&extra.written) : FindLatestAutosave(&extra.written);
        if (extra.path.empty()) {
            // A save that went away must not stay on offer.
            if (fileTimes_.erase(extra.key)) changed = true;
            continue;
        }
        const int64_t time = PackedFileTime(extra.written);
        if (fileTimes_.find(extra.key) == fileTimes_.end() || fileTimes_[extra.key] != time) changed = true;
        fileTimes_[extra.key] = time;
    }
    // When nothing changed, the submenus already show these dates and are left as they are.
    if (!changed) return;
    ++quickBuilds_;

    // Both submenus are emptied and refilled from scratch on every rebuild, never patched item by
    // item.
    IGCDBNode* saveMenu = AddSubmenu(nullptr, GearSjis(kQuickSaveMenu).c_str());
    IGCDBNode* loadMenu = AddSubmenu(nullptr, GearSjis(kQuickLoadMenu).c_str());
    ClearItems(saveMenu);
    ClearItems(loadMenu);
    const std::string empty = GearSjis("[データなし]"), unusable = GearSjis("[使用不可]");
    constexpr int kDisabled = GEAR_MENU_DISABLED;
    for (int n = 1; n <= 10; ++n) {
        // %2d pads one-digit numbers with a space, so "no. 1" lines up under "no.10".
        const std::string slot = GearFormatString("no.%2d    ", n);
        // The loop above stored a time for every slot from 1 to 10, so this lookup always finds
        // one.
        const int64_t time = fileTimes_[n];
        switch (QuickSlotState(slotPaths[n], time)) {
        case SlotState::Missing:
            // Only slot 1 carries a shortcut text: F1 in the save menu and F5 in the load menu. An
            // empty slot can be saved to, but its load entry is grey.
            Add(saveMenu, slot + empty + (n == 1 ? "\tF1" : ""), kCommand, kAddedStatus, &AVGMenubar::OnMenuQuickSave,
                n);
            Add(loadMenu, slot + empty, kCommand, kDisabled, nullptr, 0);
            break;
        case SlotState::Unusable:
            Add(saveMenu, slot + unusable, kCommand, kDisabled, nullptr, 0);
            Add(loadMenu, slot + unusable, kCommand, kDisabled, nullptr, 0);
            break;
        case SlotState::Usable:
            Add(saveMenu, slot + DateText(time) + (n == 1 ? "\tF1" : ""), kCommand, kAddedStatus,
                &AVGMenubar::OnMenuQuickSave, n);
            Add(loadMenu, slot + DateText(time) + (n == 1 ? "\tF5" : ""), kCommand, kAddedStatus,
                &AVGMenubar::OnMenuQuickLoad, n);
            break;
        }
    }
    const struct {
        const char* caption;
        int key;
    } entries[] = {{"<中断したゲーム(&A)>    ", kAvgMenuAbortSave}, {"<最新のオートセーブ(&B)>    ", kAvgMenuLatestAutosave}};
    for (size_t i = 0; i < std::size(entries); ++i) {
        const std::string caption = GearSjis(entries[i].caption);
        // A save that was found loads through OnMenuQuickLoadEx with its cache key as the
        // parameter. A save that is missing still gets a grey line, so the list keeps its shape.
        if (!extras[i].path.empty())
            Add(loadMenu, caption + DateText(fileTimes_[entries[i].key]), kCommand, kAddedStatus,
                &AVGMenubar::OnMenuQuickLoadEx, static_cast<unsigned long>(entries[i].key));
        else
            Add(loadMenu, caption + empty, kCommand, kDisabled, nullptr, 0);
    }
}

// Takes only the first save that the "abort" filter finds. EndFindSave closes the search before
// either return.
std::string FindAbortSave(uint64_t* writeTime) {
    IGScPlayer* player = GetScPlayer();
    if (!player) return {};
    player->SetSaveFilter("abort");
    ScSaveFindData found;
    const bool any = player->FindNextSave(&found);
    player->EndFindSave();
    if (!any) return {};
    // The high and low 32-bit halves are joined into one 64-bit file time.
    if (writeTime) *writeTime = (uint64_t{found.writeTimeHigh} << 32) | found.writeTimeLow;
    return found.path;
}

// Lists every autosave, then accepts only the one at the save-folder path of the file name
// recorded in the local node. The match also needs the save's info to read back and its game/uid
// to equal the running game's.
std::string FindLatestAutosave(uint64_t* writeTime) {
    IGScPlayer* player = GetScPlayer();
    if (!player) return {};
    std::vector<std::pair<std::string, uint64_t>> autosaves;
    player->SetSaveFilter("autosave");
    ScSaveFindData found;
    while (player->FindNextSave(&found))
        autosaves.push_back({found.path, (uint64_t{found.writeTimeHigh} << 32) | found.writeTimeLow});
    player->EndFindSave();
    // The pairs are sorted by path, then by time; the match below is by exact path, so the first
    // equal path is the one checked.
    std::sort(autosaves.begin(), autosaves.end());

    IGCDBNode* local = player->GetLocalNode();
    const std::string uid = ScStringOf(local, "game/uid");
    IGCDBDataString* name = local ? local->FindString("game/lastautosave/filename") : nullptr;
    // With no recorded name there is no latest autosave, whatever files exist.
    if (!name || !name->GetValue()) return {};
    const std::string wanted = AvgSaveFolderPath(name->GetValue());
    for (const auto& [path, written] : autosaves) {
        if (path != wanted) continue;
        ref_ptr<IGCDBNode> info;
        ScSaveHeader header;
        // A file that fails to read, or that yields no info node, ends the search with no result
        // instead of trying further entries.
        if (FAILED(player->ReadSaveInfoFile(path.c_str(), &header, nullptr, reinterpret_cast<IGCDBNode**>(info.Receive()))) || !info.Get()) return {};
        // An autosave left by another game is not offered, because SetNewGameKeys writes a new uid
        // for each new game.
        if (ScStringOf(info.Get(), "game/uid") != uid) return {};
        if (writeTime) *writeTime = written;
        return path;
    }
    return {};
}

// After the base manager's step, the mode moves one down to its busy twin while the player
// processes a request (2 to 1, 4 to 3, 6 to 5) and one back up once it is done. BOOT is never
// moved.
void AVGMenubarMng::Step() {
    GearMenubarMng::Step();
    AVGMenubar* bar = GetGameMenubar();
    IGScPlayer* player = GetScPlayer();
    if (!bar || !player) return;
    const int mode = bar->GetMode();
    int next = mode;
    if (player->IsRequestInProcess()) {
        if (mode == AVG_MENUBAR_IDLE || mode == AVG_MENUBAR_GAME || mode == AVG_MENUBAR_REPLAY) next = mode - 1;
    } else if (mode == AVG_MENUBAR_IDLE_BUSY || mode == AVG_MENUBAR_GAME_BUSY || mode == AVG_MENUBAR_REPLAY_BUSY) {
        next = mode + 1;
    }
    // SetMode is called only on a real change, because it clears the file-time cache and refreshes
    // every item.
    if (next != mode) bar->SetMode(next);
}

AVGMenubar* GetGameMenubar() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    // dynamic_cast gives null when the window's bar is not an AVGMenubar.
    return window.Get() ? dynamic_cast<AVGMenubar*>(window->GetMenubar()) : nullptr;
}

void SetMenubarMode(AVG_MENUBAR_MODE mode) {
    if (AVGMenubar* bar = GetGameMenubar()) bar->SetMode(mode);
}
