// The game's menu bar: grey and tick states for every mode, the quick submenus from save
// files with set times, the busy twins of the modes, and each command chosen from the
// bar reaching its request or action once. The in-game system menu: where it stands and
// what each choice posts.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "engine/base/factory.h"
#include "engine/display/i_display.h"
#include "engine/registry/service.h"
#include "game/shell/common_menu.h"
#include "game/shell/game_menubar.h"
#include "game/shell/system_commands.h"
#include "game/shell/system_menu.h"
#include "window_fixture.h"
#include "platform/address_opener.h"
#include "platform/file_system.h"
#include "platform/wall_clock.h"
#include "tests/support/scoped_environment.h"

namespace shelltest {
namespace {

// The player, recording what the bar asks of it.
class SpyScenario final : public GearScenario {
public:
    // Checks the game's menu bar and the in-game system menu by choosing items as the window
    // reports them and recording what follows. SpyScenario replaces the player through the factory
    // so that each posted request, interrupted-game save and screen capture is noted, and
    // RecordingConfig stands in for the settings sheet, noting each page it is asked to show. The
    // Menubar fixture finds items by their paths, reads their status bits, lists submenus row by
    // row and sends an item's callback handle as a command message. SystemMenu adds a MenuChooser
    // job under the root job that waits for the menu's open effect to end before it records the
    // layout and acts.
    HRESULT PostRequest(const char* name, const char* param) override {
        // Notes the name with its param in parentheses, as in qsave(3), or the name alone when
        // param is null, then posts as usual.
        posts.push_back(std::string(name ? name : "") + (param ? "(" + std::string(param) + ")" : ""));
        return GearScenario::PostRequest(name, param);
    }
    HRESULT SaveAbort() override {
        // Counted and still carried out, since later cases look the saved file up.
        ++abortSaves;
        return GearScenario::SaveAbort();
    }
    HRESULT SaveScreenCapture() override {
        // Only counted; returns S_OK without capturing.
        ++captures;
        return S_OK;
    }
    std::vector<std::string> posts;
    int abortSaves = 0;
    int captures = 0;
};

class RecordingConfig final : public AvgConfigScreen {
public:
    explicit RecordingConfig(std::vector<std::string>* pages) : pages_(pages) {}
    // A null page is noted as <first>, the name the expectations use for the sheet's opening page.
    void Show(const char* page) override { pages_->push_back(page ? page : "<first>"); }

private:
    std::vector<std::string>* pages_;
};

// The time zone for the length of the scope (9 hours ahead of UTC, no summer time).
class ScopedTimeZone {
public:
    // tzset rereads TZ once the variable is set, so local-time conversions use the new zone at
    // once.
    explicit ScopedTimeZone(const char* zone) : variables_{{"TZ", zone}} { tzset(); }

private:
    // The zone is read anew once the variable is back.
    struct ReadZone {
        // readAtEnd_ is declared before variables_, so it is destroyed after the variable is put
        // back, and tzset then reads the restored zone.
        ~ReadZone() { tzset(); }
    } readAtEnd_;
    gear_test::ScopedEnvironment variables_;
};

// Sets both the access and modification times to whole seconds; an ASSERT failure here only
// returns from this function.
void SetWriteTime(const std::string& sjisPath, int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, plat::ToFileSystemPath(sjisPath).c_str(), times, 0), 0) << sjisPath;
}

// One submenu row as the bar shows it; the defaulted == compares all four fields, so a row matches
// only when caption, enabled state, handler and param all agree.
struct Entry {
    std::string caption;
    bool enabled;
    bool command;  // carries a handler
    int param;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Entry& e) {
        return out << "{" << e.caption << ", " << e.enabled << ", " << e.command << ", " << e.param << "}";
    }
};

class Menubar : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Boxes() and windows_->answers, used below, rely on the windows being watched from here
        // on.
        WatchWindows();
        // The settings sheet is replaced by a recorder writing into configPages_.
        app_->Screens().config = [this] { return std::make_unique<RecordingConfig>(&configPages_); };
        spy_ = dynamic_cast<SpyScenario*>(Player());
        ASSERT_NE(spy_, nullptr);
        bar_ = GetGameMenubar();
        ASSERT_NE(bar_, nullptr);
    }
    void RegisterPlayerFactory() override { GearRegisterFactory(CLSID_GearScenario, new GearFactory<SpyScenario>()); }

    // Paths are written in UTF-8 and converted with Sjis, the form the bar's items are looked up
    // in.
    IGCDBNode* Item(const char* utf8Path) { return bar_->FindItem(nullptr, Sjis(utf8Path).c_str()); }
    int Status(const char* utf8Path) {
        IGCDBNode* item = Item(utf8Path);
        EXPECT_NE(item, nullptr) << utf8Path;
        // 0 for a missing item after noting the failure, which Enabled then reads as enabled.
        return item ? bar_->GetItemStatus(item) : 0;
    }
    bool Enabled(const char* utf8Path) { return (Status(utf8Path) & GEAR_MENU_DISABLED) == 0; }
    bool Ticked(const char* utf8Path) { return (Status(utf8Path) & GEAR_MENU_CHECKED) != 0; }
    std::vector<Entry> Entries(const char* utf8Menu) {
        std::vector<Entry> out;
        IGCDBNode* menu = bar_->FindSubmenu(nullptr, Sjis(utf8Menu).c_str());
        EXPECT_NE(menu, nullptr) << utf8Menu;
        // Rows are child nodes named 0 to GEAR_MENU_ITEMS - 1; missing numbers are skipped.
        for (int i = 0; menu && i < GEAR_MENU_ITEMS; ++i) {
            IGCDBNode* item = menu->FindNode(std::to_string(i).c_str());
            if (!item) continue;
            // A row carries a command when its callback_handle is nonzero.
            out.push_back({Utf8(item->FindString("string")->GetValue()),
                           (bar_->GetItemStatus(item) & GEAR_MENU_DISABLED) == 0,
                           item->FindLong("callback_handle")->GetValue() != 0,
                           item->FindLong("callback_param")->GetValue()});
        }
        return out;
    }
    // The message the window reports the item's choice with.
    plat::Message CommandOf(const char* utf8Path) {
        IGCDBNode* item = Item(utf8Path);
        EXPECT_NE(item, nullptr) << utf8Path;
        // The item's callback_handle is the command id the window would report.
        const int id = item ? static_cast<int>(item->FindLong("callback_handle")->GetValue()) : 0;
        EXPECT_NE(id, 0) << utf8Path;
        return plat::Message{plat::Msg::Command, plat::CommandArgs{id}};
    }
    // Chooses the item as the window reports it.
    void Choose(const char* utf8Path) { app_->GetWindow()->GetHWND()->Dispatch(CommandOf(utf8Path)); }
    IGDisplay* Display() { return GearFindService<IGDisplay>(IID_IGDisplay).Get(); }
    void SetLong(IGCDBNode* node, const char* path, int value) { node->CreateLong(path)->SetValue(value); }

    SpyScenario* spy_ = nullptr;
    AVGMenubar* bar_ = nullptr;
    std::vector<std::string> configPages_;
};

TEST_F(Menubar, EnableStatesFollowTheModeForEveryItemAndMenu) {
    // One mark per mode 0 to 6: x enabled, - disabled. Windowed at the game's size, no autosave.
    const struct {
        const char* path;
        const char* modes;
    } rows[] = {
        {"ファイル(&F)\\新規ゲーム(&N)", "----x--"},
        {"ファイル(&F)\\ゲーム中断(&B)", "----x-x"},
        {"ファイル(&F)\\セーブ(&S)...", "-------"},
        {"ファイル(&F)\\ロード(&L)...", "-------"},
        {"ファイル(&F)\\クイックセーブ(&Q)", "----x--"},
        {"ファイル(&F)\\クイックロード(&O)", "----x--"},
        {"ファイル(&F)\\設定(&C)...", "--x-x-x"},
        {"ファイル(&F)\\スクリーンキャプチャ(&P)\tPrintScreen", "-xxxxxx"},
        {"ファイル(&F)\\終了(&X)", "-xxxxxx"},
        {"ゲーム(&G)", "----x-x"},
        {"ゲーム(&G)\\オートプレイ(&A)\tP", "xxxxxxx"},
        {"ゲーム(&G)\\スキップ開始(&S)\tTab", "xxxxxxx"},
        {"ゲーム(&G)\\最後のオートセーブまで戻る(&B)", "-------"},
        {"ゲーム(&G)\\テキストログ表示(&L)", "xxxxxxx"},
        {"表示(&V)\\画面モード(&M)", "-xxxxxx"},
        {"表示(&V)\\画面モード(&M)\\ウィンドウ(&W)", "xxxxxxx"},
        {"表示(&V)\\画面モード(&M)\\フルクスリーン(&F)", "xxxxxxx"},
        {"表示(&V)\\画面モード(&M)\\画面等倍", "-------"},
        {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", "----x-x"},
        {"サウンド(&S)\\消音(&M)", "-xxxxxx"},
        {"サウンド(&S)\\音量調節(&C)...", "--x-x-x"},
        {"ヘルプ(&H)\\バージョン情報(&A)...", "-xxxxxx"},
        {"ヘルプ(&H)\\メーカーサイトへ(&S)", "-xxxxxx"},
    };
    // Before any SetMode the bar is in its boot mode.
    EXPECT_EQ(bar_->GetMode(), AVG_MENUBAR_BOOT);
    // Mode 0 comes again at the end, so the states must return after the other modes.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 0}) {
        bar_->SetMode(mode);
        // row.modes[mode] is the mark for this mode; the new-game row, for one, is enabled only at
        // index 4.
        for (const auto& row : rows) EXPECT_EQ(Enabled(row.path), row.modes[mode] == 'x') << row.path << " in mode " << mode;
    }
}

TEST_F(Menubar, TicksFollowTheGameStateAndTheScreenMode) {
    bar_->SetMode(AVG_MENUBAR_GAME);
    IGCDBNode* system = Player()->GetSystemConfig();
    const struct {
        const char* path;
        IGCDBNode* node;
        const char* key;
    } rows[] = {
        {"ゲーム(&G)\\オートプレイ(&A)\tP", system, "avg/auto_play/state"},
        {"ゲーム(&G)\\スキップ開始(&S)\tTab", system, "avg/skip_to_menu/state"},
        {"ゲーム(&G)\\テキストログ表示(&L)", Player()->GetLocalNode(), "/system/history/active"},
        {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", system, "avg/window_hide/state"},
        {"サウンド(&S)\\消音(&M)", Player()->GetUserConfig(), "sound/mute"},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(Ticked(row.path)) << row.path;
        // Each tick follows one key; Refresh is called after each change before the tick is read.
        SetLong(row.node, row.key, 1);
        bar_->Refresh();
        EXPECT_TRUE(Ticked(row.path)) << row.path;
        SetLong(row.node, row.key, 0);
        bar_->Refresh();
        EXPECT_FALSE(Ticked(row.path)) << row.path;
    }

    const char* window = "表示(&V)\\画面モード(&M)\\ウィンドウ(&W)";
    const char* full = "表示(&V)\\画面モード(&M)\\フルクスリーン(&F)";
    const char* actualSize = "表示(&V)\\画面モード(&M)\\画面等倍";
    EXPECT_TRUE(Ticked(window));
    EXPECT_FALSE(Ticked(full));
    EXPECT_FALSE(Enabled(actualSize)) << "the client area has the game's width";
    // A 1000 x 750 client area differs from the game's 800 x 600, so actual size becomes
    // available, and choosing it brings the area back to 800 x 600.
    app_->GetWindow()->SetClientSize(1000, 750);
    bar_->Refresh();
    EXPECT_TRUE(Enabled(actualSize));
    Choose(actualSize);
    int w = 0, h = 0;
    app_->GetWindow()->GetClientSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(800, 600));
    // Enlarged again so the switch to full screen starts from a window of another size.
    app_->GetWindow()->SetClientSize(1000, 750);

    Choose(full);
    bool fullScreen = false;
    int bpp = 0;
    Display()->GetScreenMode(&w, &h, &bpp, &fullScreen);
    EXPECT_TRUE(fullScreen);
    // Full screen is set at 32 bits per pixel.
    EXPECT_EQ(bpp, 32);
    bar_->Refresh();
    EXPECT_FALSE(Ticked(window));
    EXPECT_TRUE(Ticked(full));
    EXPECT_FALSE(Enabled(actualSize)) << "not in full screen";
    Choose(window);
    Display()->GetScreenMode(&w, &h, &bpp, &fullScreen);
    EXPECT_FALSE(fullScreen);
    // Back in a window the screen mode is the game's 800 x 600, not the 1000 x 750 from before.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(800, 600));
    bar_->Refresh();
    EXPECT_TRUE(Ticked(window));
    EXPECT_FALSE(Ticked(full));
}

TEST_F(Menubar, ModesTurnToTheirBusyTwinsWhileARequestRunsAndBack) {
    // The job's step inside a request, as a frame of the request's own wait runs it.
    ref_ptr<AVGMenubarMng> manager(new AVGMenubarMng());
    int seen = -1;
    ref_ptr<IGScRequestCallback> probe(
        new GearScRequestCallback([&](const char*, const char*, IGScPlayer*) -> GEAR_SC_SEQ_RESULT {
            // Stepping the manager inside the request switches the bar to the busy mode that seen
            // records.
            manager->Step();
            seen = bar_->GetMode();
            return GEAR_SC_SEQ_DONE;
        }));
    director_->actions[1] = [&] {
        Player()->RegisterRequest("probe", probe.Get());
        const struct {
            int mode, busy;
        } cases[] = {{0, 0}, {2, 1}, {4, 3}, {6, 5}};
        for (const auto& c : cases) {
            bar_->SetMode(c.mode);
            seen = -1;
            Player()->PostRequest("probe", nullptr);
            Player()->ProcessRequest();
            EXPECT_EQ(seen, c.busy) << c.mode;
            // A step outside any request brings back the mode set before.
            manager->Step();
            EXPECT_EQ(bar_->GetMode(), c.mode) << c.mode;
        }
        bar_->SetMode(AVG_MENUBAR_GAME);
        Player()->PostRequest("probe", nullptr);
        Player()->ProcessRequest();
        EXPECT_FALSE(Enabled("ファイル(&F)\\新規ゲーム(&N)")) << "left busy by the last step of the request";
    };
    // The actions run inside this run of the player, so each request is processed during a real
    // page.
    ASSERT_EQ(Player()->Restart(kNewGameLabel), S_OK);
    Player()->Run(director_.Get());
    // The last probe left the bar busy, and no step ran after it.
    EXPECT_EQ(seen, AVG_MENUBAR_GAME_BUSY);
}

TEST_F(Menubar, QuickMenusShowTheFilesLocalTimesAndAreRebuiltOnlyWhenAFileChanged) {
    // JST-9 puts local time 9 hours ahead of UTC, so each caption shows its file's write time 9
    // hours later.
    ScopedTimeZone zone("JST-9");
    gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(1)), "one");
    SetWriteTime(QuickSavePath(1), 1772654767);  // 2026-03-04 20:06:07 UTC
    gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(3)), "kept");
    // A read-only file at slot 3 and a folder at slot 4 both show as unusable, with no handler and
    // param 0.
    ASSERT_EQ(::chmod(plat::ToFileSystemPath(QuickSavePath(3)).c_str(), 0444), 0);
    plat::MakeFolders(QuickSavePath(4));
    gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(10)), "ten");
    SetWriteTime(QuickSavePath(10), 1767225598);  // 2025-12-31 23:59:58 UTC
    bar_->SetMode(AVG_MENUBAR_GAME);
    plat::Window* hwnd = app_->GetWindow()->GetHWND();
    const int builds = bar_->QuickMenuBuilds();
    ASSERT_TRUE(bar_->Show(true, hwnd));
    EXPECT_EQ(bar_->QuickMenuBuilds(), builds + 1) << "the mode changed since the last build";

    // Numbers below 10 get a space after the dot: no. 1 against no.10.
    auto slot = [](int n, const char* rest) { return std::string(n < 10 ? "no. " : "no.") + std::to_string(n) + "    " + rest; };
    // On the save side a file or an empty slot can be saved to and slot 1 also shows F1; on the
    // load side only slots holding a file are enabled, slot 1 showing F5.
    std::vector<Entry> save = {
        {slot(1, "[2026/03/05 05:06:07]\tF1"), true, true, 1},
        {slot(2, "[データなし]"), true, true, 2},
        {slot(3, "[使用不可]"), false, false, 0},
        {slot(4, "[使用不可]"), false, false, 0},
    };
    std::vector<Entry> load = {
        {slot(1, "[2026/03/05 05:06:07]\tF5"), true, true, 1},
        {slot(2, "[データなし]"), false, false, 0},
        {slot(3, "[使用不可]"), false, false, 0},
        {slot(4, "[使用不可]"), false, false, 0},
    };
    for (int n = 5; n <= 9; ++n) {
        save.push_back({slot(n, "[データなし]"), true, true, n});
        load.push_back({slot(n, "[データなし]"), false, false, 0});
    }
    save.push_back({slot(10, "[2026/01/01 08:59:58]"), true, true, 10});
    load.push_back({slot(10, "[2026/01/01 08:59:58]"), true, true, 10});
    // The load menu ends with the interrupted game and the latest autosave, both absent here.
    load.push_back({"<中断したゲーム(&A)>    [データなし]", false, false, 0});
    load.push_back({"<最新のオートセーブ(&B)>    [データなし]", false, false, 0});
    EXPECT_EQ(Entries("ファイル(&F)\\クイックセーブ(&Q)"), save);
    EXPECT_EQ(Entries("ファイル(&F)\\クイックロード(&O)"), load);

    // Shown again with nothing changed: nothing is rebuilt.
    ASSERT_TRUE(bar_->Show(false, hwnd));
    ASSERT_TRUE(bar_->Show(true, hwnd));
    EXPECT_EQ(bar_->QuickMenuBuilds(), builds + 1);
    // An empty slot 1 keeps the save hint; a new file shows at the next showing.
    std::filesystem::remove(plat::ToFileSystemPath(QuickSavePath(1)));
    gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(2)), "two");
    SetWriteTime(QuickSavePath(2), 1772654767);
    bar_->Show(false, hwnd);
    bar_->Show(true, hwnd);
    // Removing slot 1 and writing slot 2 count as a change, so there is exactly one more build.
    EXPECT_EQ(bar_->QuickMenuBuilds(), builds + 2);
    const std::vector<Entry> saveNow = Entries("ファイル(&F)\\クイックセーブ(&Q)");
    const std::vector<Entry> loadNow = Entries("ファイル(&F)\\クイックロード(&O)");
    // An empty slot 1 keeps its F1 hint on the save side but loses it, and its handler, on the
    // load side.
    EXPECT_EQ(saveNow[0], (Entry{slot(1, "[データなし]\tF1"), true, true, 1}));
    EXPECT_EQ(loadNow[0], (Entry{slot(1, "[データなし]"), false, false, 0}));
    EXPECT_EQ(saveNow[1], (Entry{slot(2, "[2026/03/05 05:06:07]"), true, true, 2}));
    EXPECT_EQ(loadNow[1], (Entry{slot(2, "[2026/03/05 05:06:07]"), true, true, 2}));
}

// The game's identity is the start time to the millisecond: two games started in one
// second are told apart when the latest autosave is looked for.
TEST_F(Menubar, GamesStartedInOneSecondHaveTheirOwnIdentity) {
    // The wall clock is fixed at a whole second, so only the milliseconds set next tell the two
    // games apart.
    plat::ScopedFixedWallClock wall({}, 1772654767);
    auto uid = [this] {
        // SetNewGameKeys writes game/uid into the local node; a missing value is read as an empty
        // string.
        app_->SetNewGameKeys();
        IGCDBDataString* value = Player()->GetLocalNode()->FindString("game/uid");
        return std::string(value ? value->GetValue() : "");
    };
    EXPECT_EQ(uid(), "5635618001DCAC12");
    wall.clock().SetMilliseconds(250);
    EXPECT_EQ(uid(), "565B872001DCAC12");
}

TEST_F(Menubar, TheInterruptedGameAndTheLatestAutosaveOfThisGameAreOffered) {
    ScopedTimeZone zone("JST-9");
    // Action 2 runs on the second page, inside the game that Restart starts below.
    director_->actions[2] = [this] {
        // The new-game keys give this game the uid its autosaves are matched by.
        app_->SetNewGameKeys();
        ASSERT_EQ(Player()->SaveHistory("autosave"), S_OK);
        ASSERT_EQ(Player()->SaveAbort(), S_OK);
        uint64_t abortTime = 0, autosaveTime = 0;
        // Both files must exist and differ, so each load entry can be checked against its own
        // path.
        const std::string abort = FindAbortSave(&abortTime), autosave = FindLatestAutosave(&autosaveTime);
        ASSERT_FALSE(abort.empty());
        ASSERT_FALSE(autosave.empty());
        EXPECT_NE(abort, autosave);
        // The times are set apart so that each entry's caption shows which file it names.
        SetWriteTime(abort, 1772654767);
        SetWriteTime(autosave, 1767225598);
        bar_->SetMode(AVG_MENUBAR_GAME);
        EXPECT_TRUE(Enabled("ゲーム(&G)\\最後のオートセーブまで戻る(&B)"));
        bar_->UpdateQuickMenus();
        std::vector<Entry> load = Entries("ファイル(&F)\\クイックロード(&O)");
        ASSERT_EQ(load.size(), 12u);
        // The two entries follow the ten slots and carry kAvgMenuAbortSave and
        // kAvgMenuLatestAutosave as params.
        EXPECT_EQ(load[10], (Entry{"<中断したゲーム(&A)>    [2026/03/05 05:06:07]", true, true, kAvgMenuAbortSave}));
        EXPECT_EQ(load[11], (Entry{"<最新のオートセーブ(&B)>    [2026/01/01 08:59:58]", true, true,
                                   kAvgMenuLatestAutosave}));

        spy_->posts.clear();
        Choose("ファイル(&F)\\クイックロード(&O)\\<中断したゲーム(&A)>    [2026/03/05 05:06:07]");
        Choose("ゲーム(&G)\\最後のオートセーブまで戻る(&B)");
        // Both go through qloadex with the file path rather than a slot number.
        EXPECT_EQ(spy_->posts, (std::vector<std::string>{"qloadex(" + abort + ")", "qloadex(" + autosave + ")"}));
        // The posted loads are cleared so they are not carried out on the page.
        Player()->ClearPendingRequest();

        // The same file named by a game of another identity is not this game's.
        Player()->GetLocalNode()->CreateString("game/uid")->SetValue("another");
        EXPECT_EQ(FindLatestAutosave(nullptr), "");
        bar_->Refresh();
        EXPECT_FALSE(Enabled("ゲーム(&G)\\最後のオートセーブまで戻る(&B)"));
        const int builds = bar_->QuickMenuBuilds();
        bar_->UpdateQuickMenus();
        EXPECT_EQ(bar_->QuickMenuBuilds(), builds + 1) << "an entry that went away is a change";
        load = Entries("ファイル(&F)\\クイックロード(&O)");
        EXPECT_EQ(load[11], (Entry{"<最新のオートセーブ(&B)>    [データなし]", false, false, 0}));
        spy_->posts.clear();
        // With no autosave for this uid, calling the handlers directly posts nothing, and the
        // unknown param 12345 posts nothing either.
        bar_->OnMenuBackToAutosave(0, nullptr);
        bar_->OnMenuQuickLoadEx(kAvgMenuLatestAutosave, nullptr);
        bar_->OnMenuQuickLoadEx(12345, nullptr);
        EXPECT_TRUE(spy_->posts.empty());
    };
    ASSERT_EQ(Player()->Restart(kNewGameLabel), S_OK);
    Player()->Run(director_.Get());
    EXPECT_GE(director_->pages.size(), 2u);
}

TEST_F(Menubar, EachCommandReachesItsRequestOrActionOnce) {
    IGCDBNode* system = Player()->GetSystemConfig();
    IGCDBNode* local = Player()->GetLocalNode();
    const struct {
        const char* path;
        int mode;
        // before sets state the command depends on, such as the skip state.
        std::function<void()> before;
        std::vector<std::string> posts;
        std::vector<std::string> config;
    } cases[] = {
        {"ファイル(&F)\\セーブ(&S)...", 4, {}, {"save"}, {}},
        {"ファイル(&F)\\ロード(&L)...", 4, {}, {"load"}, {}},
        {"ファイル(&F)\\クイックセーブ(&Q)\\no. 3    [データなし]", 4, {}, {"qsave(3)"}, {}},
        {"ファイル(&F)\\設定(&C)...", 4, {}, {"config"}, {}},
        {"ファイル(&F)\\設定(&C)...", 6, {}, {"config"}, {}},
        {"ファイル(&F)\\設定(&C)...", 2, {}, {}, {"<first>"}},
        {"サウンド(&S)\\音量調節(&C)...", 4, {}, {"volume"}, {}},
        {"サウンド(&S)\\音量調節(&C)...", 6, {}, {"volume"}, {}},
        {"サウンド(&S)\\音量調節(&C)...", 2, {}, {}, {"sound"}},
        {"ゲーム(&G)\\オートプレイ(&A)\tP", 4, {}, {"autoplay"}, {}},
        {"ゲーム(&G)\\スキップ開始(&S)\tTab", 4, [&] { SetLong(system, "avg/skip_to_menu/state", 0); },
         {"skip_to_menu(start)"}, {}},
        {"ゲーム(&G)\\スキップ開始(&S)\tTab", 4, [&] { SetLong(system, "avg/skip_to_menu/state", 1); },
         {"skip_to_menu(stop)"}, {}},
        {"ゲーム(&G)\\テキストログ表示(&L)", 4, {}, {"history"}, {}},
        {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", 4, {}, {"win_hide"}, {}},
    };
    for (const auto& c : cases) {
        bar_->SetMode(c.mode);
        // before runs after the mode is set, so the state it writes is the one the command sees.
        if (c.before) c.before();
        spy_->posts.clear();
        configPages_.clear();
        Choose(c.path);
        EXPECT_EQ(spy_->posts, c.posts) << c.path << " in mode " << c.mode;
        EXPECT_EQ(configPages_, c.config) << c.path << " in mode " << c.mode;
        // Each posted request is cleared so the next case starts with none pending.
        Player()->ClearPendingRequest();
    }

    // In a game the posted requests open the sheet, each on its own page, as the items do at the title.
    configPages_.clear();
    AvgOnRequestConfig("config", nullptr, Player());
    AvgOnRequestVolume("volume", nullptr, Player());
    EXPECT_EQ(configPages_, (std::vector<std::string>{"<first>", "sound"}));

    // A quick load of a slot with a file.
    gear_test::WriteFile(plat::ToFileSystemPath(QuickSavePath(7)), "seven");
    bar_->SetMode(AVG_MENUBAR_GAME);
    bar_->UpdateQuickMenus();
    spy_->posts.clear();
    bar_->OnMenuQuickLoad(7, nullptr);
    EXPECT_EQ(spy_->posts, (std::vector<std::string>{"qload(7)"}));

    // The backlog open: Text Log closes it instead of opening another.
    spy_->posts.clear();
    SetLong(local, "/system/history/active", 1);
    Choose("ゲーム(&G)\\テキストログ表示(&L)");
    EXPECT_TRUE(spy_->posts.empty());
    // The open log is closed by setting its input stop flag instead of posting history.
    ASSERT_NE(local->FindLong("system/history/input/stop"), nullptr);
    EXPECT_EQ(local->FindLong("system/history/input/stop")->GetValue(), 1);

    // Acting at once: mute and its tick, a screenshot, the about box, the maker's page.
    IGCDBNode* user = Player()->GetUserConfig();
    // Two choices toggle mute on, then off, the tick following each.
    for (int expected : {1, 0}) {
        Choose("サウンド(&S)\\消音(&M)");
        EXPECT_EQ(user->FindLong("sound/mute")->GetValue(), expected);
        EXPECT_EQ(Ticked("サウンド(&S)\\消音(&M)"), expected == 1);
    }
    Choose("ファイル(&F)\\スクリーンキャプチャ(&P)\tPrintScreen");
    EXPECT_EQ(spy_->captures, 1);
    // The about box waits for input, so a Space is scheduled 1000 ms in to close it.
    At(1000, [this] { Tap(plat::vk::kSpace); });  // the box waits for input alone
    Choose("ヘルプ(&H)\\バージョン情報(&A)...");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Quillbrae体験版\n\n(C) 2026 Pelmar Soft\nhttps://pelmar-soft.example/"}));
    // The recording opener notes the address the item opens instead of opening it.
    plat::ScopedRecordingOpener opener;
    Choose("ヘルプ(&H)\\メーカーサイトへ(&S)");
    EXPECT_EQ(opener.opener().opened, (std::vector<std::string>{"https://pelmar-soft.example/"}));
    EXPECT_TRUE(spy_->posts.empty());
    // None of these immediate actions posts a request or saves the game.
    EXPECT_EQ(spy_->abortSaves, 0);

    EXPECT_FALSE(app_->QuitRequested());
    // Exit sets the same quit request as the window's close box.
    Choose("ファイル(&F)\\終了(&X)");
    EXPECT_TRUE(app_->QuitRequested()) << "as the window's close box";
}

TEST_F(Menubar, TheAbortAndNewGameQuestionsAndTheirAnswers) {
    const std::string abortQuestion = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    const std::string replayQuestion = "回想を終了します。\nよろしいですか？";
    const std::string newGameQuestion = "現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？";
    const struct {
        const char* path;
        // memory is the %memory% flag; 1 marks a replay, which asks another question and, on the
        // bar, skips the interrupted-game save.
        int memory;
        bool yes;
        const std::string& question;
        int abortSaves;
        std::vector<std::string> posts;
        const char* exitCode;
    } cases[] = {
        {"ファイル(&F)\\ゲーム中断(&B)", 0, true, abortQuestion, 1, {"return(abort)"}, ""},
        // No: the game goes on and nothing is posted, so nothing ends the run.
        {"ファイル(&F)\\ゲーム中断(&B)", 0, false, abortQuestion, 0, {}, ""},
        // In a replay yes ends it without an interrupted-game save.
        {"ファイル(&F)\\ゲーム中断(&B)", 1, true, replayQuestion, 0, {"return(abort)"}, ""},
        {"ファイル(&F)\\ゲーム中断(&B)", 1, false, replayQuestion, 0, {}, ""},
        {"ファイル(&F)\\新規ゲーム(&N)", 0, true, newGameQuestion, 1, {"return(newgame)"}, "@@_Abort_for_Newgame_"},
        {"ファイル(&F)\\新規ゲーム(&N)", 0, false, newGameQuestion, 0, {}, ""},
    };
    bar_->SetMode(AVG_MENUBAR_GAME);
    for (const auto& c : cases) {
        Player()->SetFlag("%memory%", c.memory);
        // exit/code is cleared so that only a yes to a new game leaves its code.
        Player()->GetSystemConfig()->CreateString("exit/code")->SetValue("");
        spy_->posts.clear();
        spy_->abortSaves = 0;
        windows_->shown.clear();
        // Each box takes its answer from this list, one answer per box.
        windows_->answers = {c.yes};
        Choose(c.path);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{c.question})) << c.path << " " << c.yes;
        EXPECT_EQ(spy_->abortSaves, c.abortSaves) << c.path << " " << c.yes;
        EXPECT_EQ(spy_->posts, c.posts) << c.path << " " << c.yes;
        // Only a yes to a new game writes an exit code, @@_Abort_for_Newgame_.
        EXPECT_EQ(SystemText("exit/code"), c.exitCode) << c.path << " " << c.yes;
        Player()->ClearPendingRequest();
    }
}

// The bar works on while its question stands, and its question chosen again (or the other
// one) stood a second question over the first: the game then followed whichever answer
// ended it, a "no" given last or not, and a "yes" to leave for the title over a new game's
// "yes" started a new game. A second choice while one stands asks nothing.
TEST_F(Menubar, ABarQuestionChosenAgainWhileItStandsAsksNothingMore) {
    const std::string abortQuestion = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    const std::string newGameQuestion = "現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？";
    const char* newGame = "ファイル(&F)\\新規ゲーム(&N)";
    const char* abort = "ファイル(&F)\\ゲーム中断(&B)";
    const struct {
        const char* first;
        const char* again;
        bool yes;
        const std::string& question;
        std::vector<std::string> posts;
        const char* exitCode;
    } cases[] = {
        {newGame, newGame, false, newGameQuestion, {}, ""},
        {newGame, newGame, true, newGameQuestion, {"return(newgame)"}, "@@_Abort_for_Newgame_"},
        {abort, newGame, true, abortQuestion, {"return(abort)"}, ""},
        {newGame, abort, false, newGameQuestion, {}, ""},
    };
    bar_->SetMode(AVG_MENUBAR_GAME);
    for (const auto& c : cases) {
        Player()->GetSystemConfig()->CreateString("exit/code")->SetValue("");
        spy_->posts.clear();
        windows_->shown.clear();
        // Two answers are ready so that a second box would be answered and counted too.
        windows_->answers = {c.yes, c.yes};
        // Chosen again while the first question opens.
        const plat::Message again = CommandOf(c.again);
        // Post queues the second choice for the window's loop, so it arrives 150 ms in, while the
        // first question is still open.
        At(150, [this, again] { window_->Post(again); });
        Choose(c.first);
        FramesFor(1000);
        // Exactly one box, the first choice's question, whatever was chosen again.
        EXPECT_EQ(Boxes(), (std::vector<std::string>{c.question})) << c.first << " " << c.again << " " << c.yes;
        EXPECT_EQ(spy_->posts, c.posts) << c.first << " " << c.again << " " << c.yes;
        EXPECT_EQ(SystemText("exit/code"), c.exitCode) << c.first << " " << c.again << " " << c.yes;
        Player()->ClearPendingRequest();
    }
}

// Acts on the system menu under the root job once its "open" has run, noting where it
// stood, how large it was and which items it had.
class MenuChooser final : public GearJob {
public:
    // Takes the last AvgCommonMenu child of its parent and acts at most once, only after the
    // menu's open effect has ended.
    void Step() override {
        GearJob* root = GetParent();
        AvgCommonMenu* menu = nullptr;
        GearJobEnum* e = root->EnumBegin();
        while (GearJob* child = root->EnumNext(e))
            if (auto* m = dynamic_cast<AvgCommonMenu*>(child)) menu = m;
        root->EnumEnd(e);
        if (!menu || menu->IsEffectRunning() || acted) return;
        acted = true;
        x = static_cast<int>(menu->GetPosition()[0]);
        y = static_cast<int>(menu->GetPosition()[1]);
        w = menu->GetSize()[0];
        h = menu->GetSize()[1];
        // Probes a fixed set of ids and keeps those with a button; 99 is the close item.
        for (int id : {0, 1, 3, 4, 5, 99})
            if (menu->ItemButton(id)) ids.push_back(id), labels.push_back(Utf8(menu->ItemText(id).c_str()));
        act(menu);
    }
    std::function<void(AvgCommonMenu*)> act;
    bool acted = false;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<int> ids;
    std::vector<std::string> labels;  // UTF-8, of ids in order
};

class SystemMenu : public Menubar {
protected:
    void SetUp() override {
        Menubar::SetUp();
        chooser_ = ref_ptr<MenuChooser>(new MenuChooser());
        // A child of the root job at priority -2, so GetParent reaches the root the menu is hung
        // under.
        app_->GetRootJob()->AddChild(chooser_.Get(), -2);
    }
    void TearDown() override {
        // Detached so the root job no longer holds it once the case ends.
        chooser_->Detach();
        Menubar::TearDown();
    }
    // Runs the menu with the chooser's act; false when it was left under the root job.
    bool Run(bool fixed, std::function<void(AvgCommonMenu*)> act) {
        chooser_->acted = false;
        chooser_->ids.clear();
        chooser_->labels.clear();
        chooser_->act = std::move(act);
        // One more Frame after the run, so Run returns true only when the chooser acted and the
        // menu has left the root job.
        AvgRunSystemMenu(fixed);
        Frame();
        return chooser_->acted && !MenuShown();
    }
    bool MenuShown() {
        bool shown = false;
        GearJob* root = app_->GetRootJob();
        GearJobEnum* e = root->EnumBegin();
        while (GearJob* child = root->EnumNext(e)) shown = shown || dynamic_cast<AvgCommonMenu*>(child);
        root->EnumEnd(e);
        return shown;
    }
    static std::function<void(AvgCommonMenu*)> Decide(int id) {
        return [id](AvgCommonMenu* menu) { menu->Decide(id); };
    }

    ref_ptr<MenuChooser> chooser_;
};

TEST_F(SystemMenu, FixedItStandsTenPixelsFromTheCornerAndFreeAtThePointerInsideTheScreen) {
    const struct {
        bool fixed;
        int mouseX, mouseY;
        bool atPointer;  // else pushed against the lower right (fixed: 10 pixels off it)
    } cases[] = {{true, 100, 80, false}, {false, 100, 80, true}, {false, 795, 598, false}};
    for (const auto& c : cases) {
        window_->MoveCursorByUser(c.mouseX, c.mouseY);
        // The pointer is moved and 50 ms of frames run before the menu opens.
        FramesFor(50);
        spy_->posts.clear();
        ASSERT_TRUE(Run(c.fixed, Decide(99))) << c.fixed << " " << c.mouseX;
        const int margin = c.fixed ? 10 : 0;
        // Against the corner: x = 800 - margin - width, so a 200-pixel menu at a fixed place would
        // stand at 590.
        const int wantX = c.atPointer ? c.mouseX : 800 - margin - chooser_->w;
        const int wantY = c.atPointer ? c.mouseY : 600 - margin - chooser_->h;
        EXPECT_GT(chooser_->w, 0);
        EXPECT_EQ(std::make_pair(chooser_->x, chooser_->y), std::make_pair(wantX, wantY)) << c.fixed << " " << c.mouseX;
        EXPECT_EQ(chooser_->ids, (std::vector<int>{0, 1, 3, 4, 5, 99}));
        // Each label names what its item does (the ids' order, not the rows').
        EXPECT_EQ(chooser_->labels,
                  (std::vector<std::string>{"ゲーム中断", "設定", "ウィンドウ消去", "スキップ開始", "ゲーム終了", "閉じる"}));
        EXPECT_TRUE(spy_->posts.empty()) << "closing posts nothing";
    }
}

TEST_F(SystemMenu, EachChoicePostsItsRequestAndAbortAsksFirst) {
    const std::string question = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    const struct {
        const char* what;
        std::function<void(AvgCommonMenu*)> act;
        int memory;
        bool yes;
        std::vector<std::string> posts;
        int abortSaves;
        bool asked;
    } cases[] = {
        {"abort, yes", Decide(0), 0, true, {"return"}, 1, true},
        {"abort, no", Decide(0), 0, false, {}, 0, true},
        {"end of a replay, yes", Decide(0), 1, true, {"return"}, 1, true},
        {"settings", Decide(1), 0, true, {"config"}, 0, false},
        {"hide the text window", Decide(3), 0, true, {"win_hide"}, 0, false},
        {"skip", Decide(4), 0, true, {"skip_to_menu(start)"}, 0, false},
        {"close", Decide(99), 0, true, {}, 0, false},
        {"Escape", [this](AvgCommonMenu*) { Tap(plat::vk::kEscape); }, 0, true, {}, 0, false},
    };
    for (const auto& c : cases) {
        Player()->SetFlag("%memory%", c.memory);
        spy_->posts.clear();
        spy_->abortSaves = 0;
        windows_->shown.clear();
        windows_->answers = {c.yes};
        // Runs at the fixed place; false means the chooser never acted or the menu stayed up.
        ASSERT_TRUE(Run(true, c.act)) << c.what;
        EXPECT_EQ(spy_->posts, c.posts) << c.what;
        EXPECT_EQ(spy_->abortSaves, c.abortSaves) << c.what;
        EXPECT_EQ(Boxes(), c.asked ? std::vector<std::string>{question} : std::vector<std::string>{}) << c.what;
        Player()->ClearPendingRequest();
    }
}

TEST_F(SystemMenu, LeavingTheProgramClosesTheWindowAndTheMenuGoesWithTheQuit) {
    chooser_->act = Decide(5);
    // Choosing id 5 ends the program, and AvgRunSystemMenu leaves by throwing
    // GearAppQuitException.
    EXPECT_THROW(AvgRunSystemMenu(true), GearAppQuitException);
    EXPECT_TRUE(chooser_->acted);
    EXPECT_TRUE(app_->QuitRequested()) << "as the window's close box";
    app_->GetRootJob()->Flush();  // the removal the menu posted on its way out
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(spy_->posts.empty());
}

}  // namespace
}  // namespace shelltest
