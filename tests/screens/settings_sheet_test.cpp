// The settings sheet run in the game on the headless platform: the user's steps come
// from the overlay's script on the virtual clock.
#include <map>

#include "engine/logs/special_folder.h"
#include "game/screens/config_dialog.h"
#include "game/screens/save_folder_dialogs.h"
#include "platform/headless/headless_glyphs.h"
#include "tests/screens/screen_fixture.h"

namespace shelltest {
namespace {

using What = plat::ui::Dialog::Input::What;
using plat::HeadlessOverlay;

// Runs the settings sheet on the sample game. Each test queues the user's steps with Script, then
// calls Show, and checks the settings once Show has returned.
class SettingsSheet : public ScreenTest {
protected:
    // True makes the fixture load the sample game and initialise it before each test.
    SettingsSheet() : ScreenTest(true) {}
    // Builds a fresh dialog for every opening. The page name is passed through as given, including
    // null.
    void Show(const char* page) {
        ref_ptr<AVGConfigDlg> dialog(new AVGConfigDlg());
        dialog->Show(page);
    }
    IGCDBNode* Settings() { return Player()->GetUserConfig(); }
    // Returns -999 when the key is absent, so a missing setting cannot pass for a stored zero or a
    // negative level.
    int32_t Long(const char* key) { return Settings()->FindLong(key) ? Settings()->FindLong(key)->GetValue() : -999; }
    std::string Text(const char* key) {
        return Settings()->FindString(key) ? Settings()->FindString(key)->GetValue() : "<none>";
    }
};

// Named pages open on their own index. A null name, a name in another case ("Sound") and an
// unknown name ("config") all open page 0.
TEST_F(SettingsSheet, OpensOnTheNamedPageOrTheFirst) {
    const std::vector<std::pair<const char*, int>> cases = {{"view", 0},    {"control", 1}, {"system", 2},
                                                            {"sound", 3},   {nullptr, 0},   {"Sound", 0},
                                                            {"config", 0}};
    for (const auto& [name, page] : cases) {
        std::vector<int> created;
        // Only the first watch call of each opening fills the list. It therefore records just the
        // pages created on opening, not those created later.
        window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
            if (created.empty())
                for (int i = 0; i < 4; ++i)
                    if (d.PageCreated(i)) created.push_back(i);
        };
        Script(What::Cancel);
        Show(name);
        EXPECT_EQ(created, std::vector<int>{page}) << (name ? name : "null");
    }
    EXPECT_EQ(window_->overlay.dialogCaptions.back(), GearSjis("設定"));
    EXPECT_TRUE(window_->overlay.dialogs.empty());
}

// A slider writes its setting while the sheet is open. Cancel and the close box give back the old
// value, -4, while OK keeps the new one, -7.
TEST_F(SettingsSheet, ASliderMovedThenCancelledComesBackAndOkKeepsIt) {
    struct Case {
        What close;
        int32_t kept;
    };
    for (const Case c : {Case{What::Cancel, -4}, Case{What::CloseBox, -4}, Case{What::Ok, -7}}) {
        // The value is reset before every case, so each close starts from the same -4.
        Settings()->CreateLong("sound/bgm")->SetValue(-4);
        int32_t whileOpen = 0;
        // Reads the stored level on every watched frame. The last reading is the one taken after
        // the slide step.
        window_->overlay.watchDialog = [&](plat::ui::Dialog&) { whileOpen = Long("sound/bgm"); };
        Script(What::Slide, 1401, -7);
        Script(What::ShowPage, 0, 0);  // a step later: the slider's value is seen meanwhile
        Script(c.close);
        Show("sound");
        EXPECT_EQ(whileOpen, -7) << "a slider writes the setting at once";
        EXPECT_EQ(Long("sound/bgm"), c.kept);
    }
}

// Every control of the settings: its key and its default, as the player's defaults give
// it and as the control shows it on a fresh start.
TEST_F(SettingsSheet, EveryControlShowsItsKeyWithItsDefault) {
    // Each control id with its settings key and its default value, written as the value it stores.
    // For sliders this is the number as text.
    const std::map<int, std::pair<std::string, std::string>> expected = {
        {1100, {"view/screen", "window"}},
        {1101, {"view/screen_effect", "normal"}},
        {1102, {"view/text_speed", "normal"}},
        {1103, {"view/textwindow_alpha", "200"}},
        {1104, {"view/textfont", "ＭＳ ゴシック"}},
        {1105, {"view/textsize_adj", "0"}},
        {1200, {"control/message_skip", "readonly"}},
        {1201, {"control/autoplay_speed", "0"}},
        {1202, {"control/screen_replay", "enable"}},
        {1203, {"control/voice_auto_replay", "enable"}},
        {1204, {"control/mouse_move", "disable"}},
        {1205, {"control/mouse_hide", "5sec"}},
        {1206, {"control/right_button", "system_menu"}},
        {1207, {"control/middle_button", "autoplay"}},
        {1300, {"system/cpu_share", "0"}},
        {1309, {"system/jpeg_quality", "standard"}},
        {1400, {"sound/master", "0"}},
        {1401, {"sound/bgm", "-4"}},
        {1402, {"sound/se", "-2"}},
        {1403, {"sound/voice", "-2"}},
        {1404, {"sound/music_over_voice", "disable"}},
        {1411, {"sound/name/Kessa", "0"}},
        {1412, {"sound/name/Moiri", "0"}},
    };
    // Equal sizes, together with the per-row count check below, mean every row of the settings is
    // in the table.
    ASSERT_EQ(AvgSettingRows().size(), expected.size());
    Player()->ResetConfig();
    std::map<int, std::string> shown;  // what each control shows, as the value it stands for
    // Turns each created control's state back into the value it stands for. A choice uses the
    // row's value list when it has one and the item's text otherwise, a check box uses its two
    // values, and a slider uses its position.
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
        for (const AvgSettingRow& row : AvgSettingRows()) {
            const plat::ui::Control* control = d.Find(row.id, row.page);
            if (!control || !d.PageCreated(row.page)) continue;
            switch (row.kind) {
            case AvgSettingKind::Choice:
                if (control->selected >= 0 && !row.choices.empty())
                    shown[row.id] = row.choices[static_cast<size_t>(control->selected)].value;
                else if (control->selected >= 0)
                    shown[row.id] = Utf8(control->items[static_cast<size_t>(control->selected)].c_str());
                break;
            case AvgSettingKind::Check: shown[row.id] = control->checked ? row.checkedValue : row.uncheckedValue; break;
            case AvgSettingKind::Slider: shown[row.id] = std::to_string(control->pos); break;
            }
        }
    };
    // Page 0 opens with "view". Visiting pages 1 to 3 creates every other control before OK, so
    // every row can be read.
    for (int page = 1; page < 4; ++page) Script(What::ShowPage, 0, page);
    Script(What::Ok);
    Show("view");
    for (const AvgSettingRow& row : AvgSettingRows()) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(expected.count(row.id), 1u);
        const auto& [key, value] = expected.at(row.id);
        EXPECT_EQ(row.key, key);
        // The default as the row itself gives it: a slider's number, or its text converted to
        // UTF-8.
        const std::string made =
            row.kind == AvgSettingKind::Slider ? std::to_string(row.defaultNumber) : Utf8(GearSjis(row.defaultText).c_str());
        EXPECT_EQ(made, value);
        // The speakers' levels are made when the sheet first shows them, and kept by OK.
        const std::string stored = row.kind == AvgSettingKind::Slider ? std::to_string(Long(row.key)) : Utf8(Text(row.key).c_str());
        EXPECT_EQ(stored, value);
        // The font list depends on the machine's fonts: the default face may be missing.
        if (row.id != 1104 || shown.count(row.id)) {
            EXPECT_EQ(shown[row.id], value);
        }
    }
}

// A text face this system lacks (the settings' default names one from elsewhere) shows
// as the installed face that draws the text in its place, and stays stored as it was.
TEST_F(SettingsSheet, AMissingTextFaceShowsAsTheFaceStandingInForIt) {
    // Fakes two installed faces, with IPAGothic as the face drawing text that lacks its own. It
    // also adds the same two names to the game's font list.
    plat::HeadlessGlyphSource& glyphs = static_cast<plat::HeadlessGlyphSource&>(plat::CurrentGlyphSource());
    IGCDBNode* list = app_->GetFontMaker()->GetFontList();
    for (const char* face : {"IPAGothic", "IPAMincho"}) list->CreateNode((std::string("fontlist/") + face).c_str());
    glyphs.fallback = "IPAGothic";
    glyphs.families.push_back({"IPAGothic"});
    glyphs.families.push_back({"IPAMincho"});
    std::string shown = "none";
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
        const plat::ui::Control* fonts = d.Find(1104, 0);
        if (fonts && fonts->selected >= 0) shown = fonts->items[static_cast<size_t>(fonts->selected)];
    };
    Script(What::Cancel);
    Show("view");
    // Removes the fallback and exactly the two families pushed above once the sheet has closed.
    glyphs.fallback.clear();
    glyphs.families.resize(glyphs.families.size() - 2);
    // The list selects the face drawing in place of the stored one. The stored name itself is left
    // unchanged.
    EXPECT_EQ(shown, "IPAGothic");
    EXPECT_EQ(Text("view/textfont"), GearSjis("ＭＳ ゴシック"));
}

// Going by the scripted values, item 2 of control 1101 is "none" and item 1 of control 1100 is
// full screen. Apply is expected to be disabled after the other list changes and enabled by the
// end.
TEST_F(SettingsSheet, ChoosingTheScreenModeEnablesApplyAndAppliesOnlyWhatWasShown) {
    std::vector<bool> applyEnabled;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) { applyEnabled.push_back(d.ApplyEnabled()); };
    Script(What::Select, 1101, 2);  // "none"
    Script(What::Select, 1100, 1);  // full screen
    Script(What::ShowPage, 0, 0);
    Script(What::Ok);
    Show("view");
    EXPECT_EQ(Text("view/screen_effect"), "none");
    EXPECT_EQ(Text("view/screen"), "full32");
    ASSERT_GE(applyEnabled.size(), 3u);
    EXPECT_FALSE(applyEnabled[1]) << "another list does not enable Apply";
    EXPECT_TRUE(applyEnabled.back());
    bool fullScreen = false;
    // OK applies the chosen screen mode after the sheet closes. The second round switches back to
    // a window the same way.
    app_->GetDisplay()->GetScreenMode(nullptr, nullptr, nullptr, &fullScreen);
    EXPECT_TRUE(fullScreen) << "OK left the window as it was";

    Script(What::Select, 1100, 0);  // the window
    Script(What::Ok);
    Show("view");
    app_->GetDisplay()->GetScreenMode(nullptr, nullptr, nullptr, &fullScreen);
    EXPECT_FALSE(fullScreen) << "OK left the full screen";
}

// Apply switches the screen at once, the sheet staying open; Cancel then puts back the
// screen the sheet opened on.
TEST_F(SettingsSheet, ApplySwitchesTheScreenWhileTheSheetStaysOpen) {
    // Keeps only the frames where the screen mode changed. Each Apply therefore adds one entry,
    // and the expected history is window, full, window, full.
    std::vector<bool> fullScreen;  // at each frame of the sheet
    window_->overlay.watchDialog = [&](plat::ui::Dialog&) {
        bool full = false;
        app_->GetDisplay()->GetScreenMode(nullptr, nullptr, nullptr, &full);
        if (fullScreen.empty() || fullScreen.back() != full) fullScreen.push_back(full);
    };
    Script(What::Select, 1100, 1);  // full screen
    Script(What::Apply);
    Script(What::Select, 1100, 0);  // the window
    Script(What::Apply);
    Script(What::Select, 1100, 1);
    Script(What::Apply);
    Script(What::Cancel);
    Show("view");
    EXPECT_EQ(fullScreen, (std::vector<bool>{false, true, false, true}));
    // Starts at true so that the false expected below can only come from GetScreenMode.
    bool full = true;
    app_->GetDisplay()->GetScreenMode(nullptr, nullptr, nullptr, &full);
    EXPECT_FALSE(full) << "Cancel kept the screen applied";
}

// A player picks by the words shown: the item or box that says a thing stores the value the
// game reads for that thing, not another's.
TEST_F(SettingsSheet, WhatAnItemOrBoxSaysIsWhatItStores) {
    // Each case finds a control by the words it shows and stores what that item or box says. For
    // check boxes the case also gives the state to leave the box in.
    struct Case {
        int id;
        const char* words;  // an item's text, or a box's caption
        bool checked;       // a box: the state it is left in
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {1100, "フルスクリーン", false, "view/screen", "full32"},
        {1100, "ウィンドウモード", false, "view/screen", "window"},
        {1101, "高速", false, "view/screen_effect", "high"},
        {1101, "なし", false, "view/screen_effect", "none"},
        {1102, "高速", false, "view/text_speed", "high"},
        {1102, "通常", false, "view/text_speed", "normal"},
        {1200, "未読のテキストはスキップしない", true, "control/message_skip", "readonly"},
        {1200, "未読のテキストはスキップしない", false, "control/message_skip", "all"},
        {1203, "音声のあるページでは音声を自動的に再生する", false, "control/voice_auto_replay", "disable"},
        {1205, "消去しない", false, "control/mouse_hide", "disable"},
        {1206, "オートプレイ", false, "control/right_button", "autoplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + (c.checked ? " checked" : ""));
        // Resets to the defaults before each case, so a box's starting state is its default.
        Player()->ResetConfig();
        int page = -1;
        // Looks up the control's page in the settings rows. The test stops if the id has no row.
        for (const AvgSettingRow& row : AvgSettingRows())
            if (row.id == c.id) page = row.page;
        ASSERT_GE(page, 0);
        bool found = false;
        // Acts once, on the first frame where the control is found. It opens the control's page,
        // then either matches a check box's caption and clicks it into the wanted state, or
        // selects the list item with the same text.
        window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
            if (found) return;
            d.ShowPage(page);
            const plat::ui::Control* control = d.Find(c.id, page);
            if (!control) return;
            const std::string words = GearSjis(c.words);
            if (control->layout.kind == plat::ui::ControlKind::CheckBox) {
                found = control->layout.textSjis == words;
                if (found && control->checked != c.checked) d.Click(c.id);
                return;
            }
            for (size_t i = 0; i < control->items.size() && !found; ++i)
                if (control->items[i] == words) {
                    found = true;
                    d.Select(c.id, static_cast<int>(i));
                }
        };
        // The page step gives the watcher at least one frame before OK. Show(nullptr) opens on the
        // first page.
        Script(What::ShowPage, 0, 0);
        Script(What::Ok);
        Show(nullptr);
        EXPECT_TRUE(found) << "no such words on the control";
        EXPECT_EQ(Text(c.key), c.value);
    }
    Player()->ResetConfig();
}

// While the sheet is open, requests are disabled. The watcher enables them only around its own
// post, so the post would go through if the sheet did not drop it.
TEST_F(SettingsSheet, RequestsPostedWhileTheSheetIsOpenAreDropped) {
    bool enabledWhileOpen = true;
    window_->overlay.watchDialog = [&](plat::ui::Dialog&) {
        enabledWhileOpen = Player()->IsRequestEnabled();
        Player()->SetRequestEnable(true);
        Player()->PostRequest("save", nullptr);
        Player()->SetRequestEnable(false);
    };
    Script(What::Ok);
    Show(nullptr);
    EXPECT_FALSE(enabledWhileOpen);
    // After closing, requests are enabled again, and the post made during the sheet left nothing
    // pending.
    EXPECT_TRUE(Player()->IsRequestEnabled());
    EXPECT_EQ(Player()->GetPendingRequest(), nullptr);
}

// The save place switches the moment a radio button is used; Cancel puts it back with
// the settings, OK writes it into the settings file. After Apply, Cancel keeps what was
// applied: the running folder, the settings file and the global save agree.
TEST_F(SettingsSheet, TheSavePlaceSwitchesAtOnceAndCancelPutsItBack) {
    // Three ways to close after switching to the other folder. Cancel alone restores the custom
    // folder, while OK, or Apply followed by Cancel, keeps the new place.
    const std::string custom = (dir_ / "saves").string();
    struct Case {
        std::vector<What> closes;
        bool kept;
    };
    for (const Case& c : {Case{{What::Cancel}, false}, Case{{What::Ok}, true}, Case{{What::Apply, What::Cancel}, true}}) {
        // Each case starts with the settings file naming the custom folder and the running folder
        // set to it.
        UseSettings({{"archive/scenario", "scenario"}, {"config/savedest", custom}});
        GearSpecialFolder* folders = app_->GetSpecialFolder();
        folders->SetMode(GearSpecialFolder::kModeCustom, custom.c_str());
        int modeWhileOpen = -1;
        std::string editWhileOpen, folderWhileOpen;
        window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
            modeWhileOpen = folders->GetMode();
            folderWhileOpen = folders->GetPath("");
            if (const plat::ui::Control* edit = d.Find(1307, 2)) editWhileOpen = edit->text;
        };
        // Cleared, so the checks below show whether the global save's path was written again.
        Player()->GetSystemConfig()->CreateString("global_savedata/filename")->SetValue("");
        // Selecting full screen and then the window again enables Apply without changing the mode
        // in the end. The sheet then returns to the system page.
        if (c.closes.front() == What::Apply) {
            // Only the screen mode enables Apply: it is changed and changed back.
            Script(What::ShowPage, 0, 0);
            Script(What::Select, 1100, 1);
            Script(What::Select, 1100, 0);
            Script(What::ShowPage, 0, 2);
        }
        // Clicking 1303 switches the running folder to the Documents mode at once, as the watched
        // mode shows.
        Script(What::Click, 1303);
        Script(What::ShowPage, 0, 2);
        for (const What close : c.closes) Script(close);
        Show("system");
        // While open, the edit box shows the running folder in its shown form, without backslashes
        // and under "My Games".
        EXPECT_EQ(modeWhileOpen, GearSpecialFolder::kModeDocuments);
        EXPECT_EQ(editWhileOpen, AvgShownFolder(folderWhileOpen)) << "the edit box shows the new place";
        EXPECT_EQ(editWhileOpen.find('\\'), std::string::npos) << "as the system writes it: " << editWhileOpen;
        EXPECT_NE(folderWhileOpen.find("My Games"), std::string::npos) << folderWhileOpen;
        if (!c.kept) {
            EXPECT_EQ(folders->GetMode(), GearSpecialFolder::kModeCustom);
            EXPECT_EQ(folders->GetCustomFolder(), custom);
            EXPECT_EQ(Setting("config/savedest"), custom);
        } else {
            EXPECT_EQ(folders->GetMode(), GearSpecialFolder::kModeDocuments);
            EXPECT_EQ(Setting("config/savedest"), "<mygame>");
            EXPECT_EQ(SystemText("global_savedata/filename"), Utf8(folders->GetPath("gsave.dat").c_str()));
        }
    }
}

// A folder of the player's own is checked when OK is pressed: a refusal tells why and
// keeps the sheet open on the system page, whichever page was showing.
TEST_F(SettingsSheet, AnUnusableCustomFolderKeepsTheSheetOpenOnTheSystemPage) {
    // A relative path is refused on OK even from page 3. The error box names the path after a tab,
    // and the sheet comes back on page 2. A second OK with an existing absolute folder is then
    // accepted and stored.
    UseSettings({{"archive/scenario", "scenario"}, {"config/savedest", "<mygame>"}});
    const std::string good = (dir_ / "mine").string();
    std::filesystem::create_directories(good);
    std::vector<int> pages;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) { pages.push_back(d.CurrentPage()); };
    Script(What::Click, 1305);
    Script(What::Type, 1307, 0, "relative/path");
    Script(What::ShowPage, 0, 3);
    Script(What::Ok);
    Script(What::Type, 1307, 0, good);
    Script(What::Ok);
    Show("system");
    ASSERT_EQ(boxes_.sink().shown.size(), 1u);
    EXPECT_EQ(Utf8(boxes_.sink().shown[0].caption.c_str()), "エラー");
    EXPECT_NE(Utf8(boxes_.sink().shown[0].text.c_str()).find("\trelative/path"), std::string::npos);
    EXPECT_EQ(boxes_.sink().shown[0].icon, plat::MessageBoxIcon::Error);
    // Reads the page from the frame before the last. By then the refusal has reopened the system
    // page, before the user types the good folder.
    EXPECT_EQ(pages[pages.size() - 2], 2) << "the refusal brought the system page back";
    EXPECT_EQ(Setting("config/savedest"), good);
    EXPECT_EQ(app_->GetSpecialFolder()->GetMode(), GearSpecialFolder::kModeCustom);
    EXPECT_EQ(SystemText("global_savedata/filename"), Utf8(app_->GetSpecialFolder()->GetPath("gsave.dat").c_str()));
}

// A new save place the settings file cannot take (a full disk, a file kept read-only)
// would be forgotten at the next start: the player is told and the sheet stays open, so
// Cancel leaves the old place. A place left as it was asks nothing of the file.
TEST_F(SettingsSheet, ASavePlaceTheSettingsFileCannotTakeIsRefused) {
    // With config.cfg made read-only, any change of place must be refused and undone by Cancel.
    // Leaving the place as it was must show no box.
    const std::string mine = (dir_ / "mine").string();
    std::filesystem::create_directories(mine);
    struct Case {
        const char* what;
        std::vector<std::pair<What, std::string>> steps;  // before OK
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the other folder", {{What::Click, "1303"}}, true},
        {"a folder of the player's", {{What::Click, "1305"}, {What::Type, mine}}, true},
        {"the same folder", {}, false},
    };
    for (const Case& c : cases) {
        UseSettings({{"archive/scenario", "scenario"}, {"config/savedest", "<savedgame>"}});
        GearSpecialFolder* folders = app_->GetSpecialFolder();
        folders->SetMode(GearSpecialFolder::kModeSavedGames, nullptr);
        const std::string global = folders->GetPath("gsave.dat");
        Player()->GetSystemConfig()->CreateString("global_savedata/filename")->SetValue(global.c_str());
        // Removing the owner's write permission makes the settings file refuse the new place.
        std::filesystem::permissions(dir_ / "config.cfg", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        // Boxes pile up across cases, so only the ones shown during this case are counted.
        const size_t boxesBefore = boxes_.sink().shown.size();
        std::vector<int> pages;
        window_->overlay.watchDialog = [&](plat::ui::Dialog& d) { pages.push_back(d.CurrentPage()); };
        for (const auto& [what, arg] : c.steps) {
            // A click's argument holds the control id as text. Any other step types its argument
            // into edit box 1307.
            if (what == What::Click) Script(What::Click, std::stoi(arg));
            else Script(what, 1307, 0, arg);
        }
        Script(What::ShowPage, 0, 0);
        Script(What::Ok);
        if (c.refused) Script(What::Cancel);
        Show("system");
        // The write permission is given back before checking, so the next case starts with a
        // writable file.
        std::filesystem::permissions(dir_ / "config.cfg", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size() - boxesBefore, c.refused ? 1u : 0u) << c.what;
        if (c.refused) {
            EXPECT_NE(texts.back().find("セーブデータの保存先を変更できません"), std::string::npos) << texts.back();
            EXPECT_NE(texts.back().find("config.cfg"), std::string::npos) << texts.back();
            EXPECT_EQ(pages.back(), 2) << c.what << ": the refusal brought the system page back";
        }
        // In every case the stored place, the running mode and the global save's path stay as they
        // were.
        EXPECT_EQ(Setting("config/savedest"), "<savedgame>") << c.what;
        EXPECT_EQ(folders->GetMode(), GearSpecialFolder::kModeSavedGames) << c.what;
        EXPECT_EQ(SystemText("global_savedata/filename"), Utf8(global.c_str())) << c.what;
    }
}

TEST_F(SettingsSheet, ATypedFolderIsCutOnAWholeCharacter) {
    UseSettings({{"archive/scenario", "scenario"}, {"config/savedest", (dir_ / "saves").string()}});
    const std::string kanji = GearSjis("表");  // its second byte is a backslash
    // The typed text is 1 plus 258 plus 2 times 2, which is 263 bytes. The first kanji takes bytes
    // 260 and 261.
    const std::string typed = "/" + std::string(258, 'a') + kanji + kanji;  // 263 bytes
    std::string kept;
    window_->overlay.watchDialog = [&](plat::ui::Dialog& d) {
        if (const plat::ui::Control* edit = d.Find(1307, 2)) kept = edit->text;
    };
    Script(What::Type, 1307, 0, typed);
    Script(What::ShowPage, 0, 2);
    Script(What::Cancel);
    Show("system");
    // The kept text ends at byte 259, so the first kanji is dropped whole instead of leaving only
    // its lead byte.
    EXPECT_EQ(kept, "/" + std::string(258, 'a')) << "259 bytes: the character at 260 is not split";
}

}  // namespace
}  // namespace shelltest
