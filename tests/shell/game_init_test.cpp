// The game's initialisation: the player's system tree, the picture aliases, the save
// place, add-on archives, the global save probe, the screens' font styles and the bar.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/archive/i_archive.h"
#include "engine/archive/i_stream_mng.h"
#include "engine/codec/pgx_codec.h"
#include "engine/font/font_maker.h"
#include "engine/image/bg.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_menubar.h"
#include "game_fixture.h"
#include "tests/support/scoped_environment.h"

namespace shelltest {
namespace {

class GameInit : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
        here_.emplace(dir_ / "data");
    }
    void TearDown() override {
        if (started_) app_->Shutdown();
        GameTest::TearDown();
    }
    void Start() {
        ASSERT_EQ(app_->Init(), S_OK);
        started_ = true;
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
    }
    static std::string Contents(const char* path) {
        ref_ptr<IGStream> stream = GearOpenStream(path);
        if (!stream.Get()) return "<missing>";
        std::string text(stream->GetSize(), '\0');
        stream->Read(text.data(), static_cast<uint32_t>(text.size()));
        return text;
    }
    void Data(const std::string& path, const std::string& text) { gear_test::WriteFile(dir_ / "data" / path, text); }
    // An archive the engine writes, holding one entry.
    void Archive(const std::string& path, const char* entry, const std::string& text) {
        ref_ptr<IGArchive> archive;
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown()), S_OK);
        std::filesystem::create_directories((dir_ / "data" / path).parent_path());
        ref_ptr<GearFileStream> out(new GearFileStream());
        ASSERT_TRUE(out->Open((dir_ / "data" / path).string().c_str(), "wb"));
        ASSERT_EQ(archive->Create(out.Get()), S_OK);
        ref_ptr<GearMemStream> bytes(new GearMemStream());
        bytes->Write(text.data(), static_cast<uint32_t>(text.size()));
        bytes->Seek(0);
        ASSERT_EQ(archive->AddStream(entry, bytes.Get(), 0), S_OK);
        ASSERT_EQ(archive->Finish(), S_OK);
    }

    bool started_ = false;
};

TEST_F(GameInit, WritesTheSystemTreeAndMountsEachKindFromItsOwnArchive) {
    UseSettings({{"archive/pic", "pics"},
                 {"archive/scenario", "scen"},
                 {"archive/se", "snd"},
                 {"archive/voice", "vo"},
                 {"archive/music", "mu"},
                 {"config/savedest", (dir_ / "saves").string()}});
    Data("pics/bg.txt", "picture");
    Data("pics/parts/button.txt", "part");
    Data("snd/click.txt", "sound");
    Start();
    EXPECT_EQ(SystemText("app/productname"), "Quillbrae体験版");
    EXPECT_EQ(SystemText("app/productname_a"), "Quillbrae Trial Orv");
    EXPECT_EQ(SystemText("app/manufacture"), "Pelmar Soft");
    EXPECT_FALSE(SystemText("app/name").empty());
    IGCDBNode* system = Player()->GetSystemConfig();
    for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{{"savedata/thumbnail", 1},
                                                                            {"savedata/thumbnail_size_cx", 800},
                                                                            {"savedata/thumbnail_size_cy", 600},
                                                                            {"savedata/history/autosave", 10},
                                                                            {"savedata/history/abort", 1}}) {
        ASSERT_NE(system->FindLong(key), nullptr) << key;
        EXPECT_EQ(system->FindLong(key)->GetValue(), value) << key;
    }
    const std::string gsave = SystemText("global_savedata/filename");
    EXPECT_EQ(gsave.rfind((dir_ / "saves").string(), 0), 0u) << gsave;
    EXPECT_EQ(gsave.substr(gsave.size() - 9), "gsave.dat");
    EXPECT_EQ(SystemText("folder/scenario"), "scen");
    EXPECT_EQ(SystemText("folder/pic"), "pics");
    EXPECT_EQ(SystemText("folder/se"), "snd");
    EXPECT_EQ(SystemText("folder/voice"), "vo");
    EXPECT_EQ(SystemText("folder/music"), "mu");
    EXPECT_EQ(SystemText("folder/parts"), "pics/parts/");
    EXPECT_EQ(Contents("pic/bg.txt"), "picture");
    EXPECT_EQ(Contents("parts/button.txt"), "part");
    EXPECT_EQ(Contents("se/click.txt"), "sound");
    // A new game has not started: "%memory%" says no replay either.
    EXPECT_EQ(Player()->GetFlag("%memory%"), 0);
}

TEST_F(GameInit, OneDataArchiveServesEveryKindWhateverTheOtherKeysSay) {
    UseSettings({{"archive/data", "all"},
                 {"archive/pic", "pics"},
                 {"archive/se", "snd"},
                 {"config/savedest", (dir_ / "saves").string()}});
    Data("all/bg.txt", "from all");
    Data("all/parts/button.txt", "part of all");
    Data("pics/bg.txt", "not this one");
    Start();
    for (const char* kind : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        EXPECT_EQ(SystemText(kind), "all") << kind;
    EXPECT_EQ(SystemText("folder/parts"), "all/parts/");
    EXPECT_EQ(Contents("pic/bg.txt"), "from all");
    EXPECT_EQ(Contents("parts/button.txt"), "part of all");
}

// A place of the settings that is gone, or that stands but cannot be read, would leave
// the game without its pictures, sounds or story, and without a word: each is named
// once, by its key.
TEST_F(GameInit, APlaceOfTheArchiveSettingsThatIsGoneOrUnreadableIsNamed) {
    UseSettings({{"archive/pic", "pics"},
                 {"archive/se", "se.dat"},
                 {"archive/voice", "gone.dat"},
                 {"archive/music", "text.dat"},
                 {"archive/scenario", "pipe.dat"},
                 {"config/savedest", (dir_ / "saves").string()}});
    Data("pics/bg.txt", "a picture");
    // An archive the engine wrote, with one sound.
    ASSERT_NO_FATAL_FAILURE(Archive("se.dat", "chime.txt", "a sound"));
    Data("text.dat", "no archive");
    ASSERT_EQ(mkfifo((dir_ / "data/pipe.dat").c_str(), 0600), 0);
    Start();
    EXPECT_EQ(Contents("se/chime.txt"), "a sound");
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    const std::pair<const char*, const char*> named[] = {
        {"pipe.dat", "を読み込めません"}, {"gone.dat", "が見つかりません"}, {"text.dat", "を読み込めません"}};
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NE(boxes[i].find(named[i].first), std::string::npos) << boxes[i];
        EXPECT_NE(boxes[i].find(named[i].second), std::string::npos) << boxes[i];
    }

    // One data archive serves every kind: it alone is named.
    UseSettings({{"archive/data", "all.dat"}, {"config/savedest", (dir_ / "saves").string()}});
    app_->InitGame();
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_NE(Boxes()[3].find("all.dat"), std::string::npos) << Boxes()[3];
}

// Data copied from a system that ignores case may keep other capitals than the settings
// write: the lookups find such a place all the same, so it is no place that is gone.
TEST_F(GameInit, APlaceThatDiffersOnDiskOnlyInCaseIsNotNamed) {
    UseSettings({{"archive/pic", "pics"},
                 {"archive/voice", "voice"},
                 {"archive/se", "sound/se"},
                 {"archive/music", "data/music.dat"},
                 {"config/savedest", (dir_ / "saves").string()}});
    Data("PICS/bg.txt", "a picture");
    Data("Voice/line.txt", "a voice");
    Data("SOUND/Se/click.txt", "a click");
    ASSERT_NO_FATAL_FAILURE(Archive("DATA/MUSIC.DAT", "song.txt", "a tune"));
    Start();
    EXPECT_EQ(Contents("pic/bg.txt"), "a picture");
    EXPECT_EQ(Contents("voice/line.txt"), "a voice");
    EXPECT_EQ(Contents("se/click.txt"), "a click");
    EXPECT_EQ(Contents("music/song.txt"), "a tune");
    for (const std::string& box : Boxes()) ADD_FAILURE() << box;
}

TEST_F(GameInit, AddOnArchivesJoinTheAliasTheirAliasFileNames) {
    UseSettings({{"archive/pic", "pics"},
                 {"archive/se", "snd"},
                 {"archive/add", "add1,missing,add2,"},
                 {"config/savedest", (dir_ / "saves").string()}});
    Data("pics/bg.txt", "base");
    Data("add1/alias", "pic\r\n");
    Data("add1/extra.txt", "added picture");
    Data("add2/alias", "se");
    Data("add2/chime.txt", "added sound");
    Data("missing/other.txt", "never mounted");
    Start();
    EXPECT_EQ(Contents("pic/bg.txt"), "base") << "the alias keeps its own target first";
    EXPECT_EQ(Contents("pic/extra.txt"), "added picture");
    EXPECT_EQ(Contents("se/chime.txt"), "added sound");
    EXPECT_EQ(Contents("pic/other.txt"), "<missing>");
    EXPECT_EQ(Contents("se/other.txt"), "<missing>");
}

TEST_F(GameInit, TheSavePlaceFollowsTheSettingComparedExactly) {
    const std::string custom = (dir_ / "my saves").string();
    const struct {
        std::string setting;
        int mode;
        std::string written;
    } cases[] = {
        {"", GearSpecialFolder::kModeSavedGames, "<savedgame>"},  // first start: the default place
        {"<savedgame>", GearSpecialFolder::kModeSavedGames, "<savedgame>"},
        {"<mygame>", GearSpecialFolder::kModeDocuments, "<mygame>"},
        {custom, GearSpecialFolder::kModeCustom, custom},
    };
    ASSERT_EQ(app_->Init(), S_OK);
    started_ = true;
    GearRegisterApp(app_.Get());
    for (const auto& c : cases) {
        UseSettings({{"config/savedest", c.setting}});
        app_->GetSpecialFolder()->SetMode(GearSpecialFolder::kModeCurrent, nullptr);
        app_->InitGame();
        EXPECT_EQ(app_->GetSpecialFolder()->GetMode(), c.mode) << c.setting;
        EXPECT_EQ(Setting("config/savedest"), c.written) << c.setting;
        // The global save data lives in the save place.
        const std::string saves = Utf8(app_->GetSpecialFolder()->GetPath("").c_str());
        EXPECT_EQ(SystemText("global_savedata/filename"), saves + "gsave.dat") << c.setting;
    }
    // Letter case counts: this is no special name, so not the documents place.
    UseSettings({{"config/savedest", "<MyGame>"}});
    app_->InitGame();
    EXPECT_NE(app_->GetSpecialFolder()->GetMode(), GearSpecialFolder::kModeDocuments);
}

// The question of the first start, counted, answering the default place.
class CountingSaveFolderQuestion final : public AvgSaveFolderQuestion {
public:
    explicit CountingSaveFolderQuestion(int* asked, std::string answer = {}) : asked_(asked), answer_(std::move(answer)) {}
    std::string Ask() override {
        ++*asked_;
        return answer_;
    }

private:
    int* asked_;
    std::string answer_;
};

// A save place that cannot be made would leave the saves and the global data in the game's
// own folder: the player is told which place and asked again.
TEST_F(GameInit, ASavePlaceThatCannotBeMadeIsToldAndAskedAgain) {
    int asked = 0;
    app_->Screens().saveFolder = [&] { return std::make_unique<CountingSaveFolderQuestion>(&asked); };
    gear_test::WriteFile(dir_ / "a file", "not a folder");
    const std::string unusable = (dir_ / "a file" / "saves").string();
    UseSettings({{"config/savedest", unusable}});
    Start();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(unusable), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Setting("config/savedest"), "<savedgame>");
    EXPECT_EQ(app_->GetSpecialFolder()->GetMode(), GearSpecialFolder::kModeSavedGames);
    EXPECT_EQ(SystemText("global_savedata/filename"), Utf8(app_->GetSpecialFolder()->GetPath("gsave.dat").c_str()));
}

// The default place that cannot be made is named by its folder, which the player can look
// for, not by the setting's word for it.
TEST_F(GameInit, ADefaultSavePlaceThatCannotBeMadeIsNamedByItsFolder) {
    int asked = 0;
    app_->Screens().saveFolder = [&] {
        return std::make_unique<CountingSaveFolderQuestion>(&asked, (dir_ / "saves").string());
    };
    gear_test::WriteFile(dir_ / "a file", "not a folder");
    {
        gear_test::ScopedEnvironment variables{{"XDG_DATA_HOME", (dir_ / "a file").c_str()}};
        UseSettings({{"config/savedest", "<savedgame>"}});
        Start();
    }
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find((dir_ / "a file").string() + "/"), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Boxes()[0].find("<savedgame>"), std::string::npos) << Boxes()[0];
}

// Asked again in vain, the player is not promised another choice: the game's own folder
// keeps the saves, all of them, and the player is told where. Without a folder the
// interrupted game and the automatic saves were skipped without a word.
TEST_F(GameInit, ASavePlaceAnsweredAgainInVainLeavesTheSavesInTheGamesFolderAndSaysSo) {
    int asked = 0;
    gear_test::WriteFile(dir_ / "a file", "not a folder");
    const std::string first = (dir_ / "a file" / "saves").string(), second = (dir_ / "a file" / "other").string();
    app_->Screens().saveFolder = [&] { return std::make_unique<CountingSaveFolderQuestion>(&asked, second); };
    UseSettings({{"config/savedest", first}});
    Start();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].find("選び直して"), std::string::npos) << Boxes()[0];
    EXPECT_NE(Boxes()[1].find(second), std::string::npos) << Boxes()[1];
    EXPECT_EQ(Boxes()[1].find("選び直して"), std::string::npos) << Boxes()[1];
    const std::string here = std::filesystem::current_path().string();
    EXPECT_NE(Boxes()[1].find(here), std::string::npos) << Boxes()[1];
    // The answer stays the setting: the next start tries it again.
    EXPECT_EQ(Setting("config/savedest"), second);
    // A save folder, which the automatic and interrupted-game saves need, and the global data in it.
    GearSpecialFolder* folders = app_->GetSpecialFolder();
    EXPECT_EQ(folders->GetMode(), GearSpecialFolder::kModeCustom);
    EXPECT_EQ(plat::ToFileSystemPath(folders->GetPath("")), here + "/");
    EXPECT_EQ(plat::ToFileSystemPath(SystemText("global_savedata/filename")), here + "/gsave.dat");
}

// The game's folder keeps the saves only where files can be made in it: a read-only one was
// promised to the player all the same, and every save failed there.
TEST_F(GameInit, ASavePlaceAnsweredAgainInVainInAReadOnlyGameFolderSaysNoSavesCanBeKept) {
    int asked = 0;
    gear_test::WriteFile(dir_ / "a file", "not a folder");
    const std::string first = (dir_ / "a file" / "saves").string(), second = (dir_ / "a file" / "other").string();
    app_->Screens().saveFolder = [&] { return std::make_unique<CountingSaveFolderQuestion>(&asked, second); };
    UseSettings({{"config/savedest", first}});
    const gear_test::UnwritableFolder readOnly(std::filesystem::current_path());
    if (!readOnly.made()) GTEST_SKIP() << "no folder here refuses this user's files";
    Start();
    ASSERT_EQ(asked, 1);
    const std::vector<std::string> boxes = Boxes();
    const auto place = std::find_if(boxes.begin(), boxes.end(), [&](const std::string& box) {
        return box.find(second) != std::string::npos;
    });
    ASSERT_NE(place, boxes.end());
    EXPECT_NE(place->find("ゲームのフォルダーにも保存できないため、セーブデータは保存されません。"), std::string::npos) << *place;
    EXPECT_EQ(place->find(std::filesystem::current_path().string()), std::string::npos) << *place;
}

TEST_F(GameInit, WithoutGlobalSaveDataNoHeroNameWasEnteredAndLaterItIsKept) {
    UseSettings({{"config/savedest", (dir_ / "saves").string()}});
    Start();
    IGCDBNode* global = Player()->GetGlobalNode();
    ASSERT_NE(global->FindString("namemod/last_enter/first"), nullptr);
    EXPECT_STREQ(global->FindString("namemod/last_enter/first")->GetValue(), "");
    EXPECT_STREQ(global->FindString("namemod/last_enter/last")->GetValue(), "");
    global->CreateString("namemod/last_enter/first")->SetValue("Rin");
    ASSERT_EQ(Player()->SaveGlobal(), S_OK);
    ASSERT_EQ(app_->InitGame(), S_OK);  // the next start
    ASSERT_NE(Player()->GetGlobalNode()->FindString("namemod/last_enter/first"), nullptr);
    EXPECT_STREQ(Player()->GetGlobalNode()->FindString("namemod/last_enter/first")->GetValue(), "Rin");
}

// A 4 × 6 picture of one colour, written where the "parts" alias finds it.
void WritePicture(const std::filesystem::path& path, uint32_t colour) {
    ref_ptr<GearBg> bg(new GearBg());
    ASSERT_EQ(bg->Create(4, 6, true, false), S_OK);
    bg->Fill(colour, nullptr);
    std::filesystem::create_directories(path.parent_path());
    ref_ptr<GearFileStream> file(new GearFileStream());
    ASSERT_TRUE(file->Open(path.c_str(), "wb"));
    GearPGXSaver saver;
    ASSERT_EQ(saver.Save(file.Get(), bg.Get()), 1);
}

TEST_F(GameInit, ScreenStylesAreRegisteredTheHeartsReplaceTheMarkAt12And16AndTheWindowHasItsIcon) {
    UseSettings({{"archive/pic", "pics"}, {"config/savedest", (dir_ / "saves").string()}});
    WritePicture(dir_ / "data/pics/parts/gaiji/heart12.pgx", 0xFFFF0000);
    WritePicture(dir_ / "data/pics/parts/gaiji/heart16.pgx", 0xFF00FF00);
    WritePicture(dir_ / "data/pics/sys/icon.pgx", 0xFF0000FF);
    Start();
    // The window's icon is a picture of the game's data too.
    auto* window = static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND());
    EXPECT_EQ(window->iconWidth, 4);
    EXPECT_EQ(window->iconHeight, 6);
    IGFontMaker* maker = app_->GetFontMaker();
    const struct {
        const GUID& style;
        int size;
        bool heart;
    } styles[] = {{GUID_AvgStyleSave10, 10, false},
                  {GUID_AvgStyleSave12, 12, true},
                  {GUID_AvgStyleSave16, 16, true},
                  {GUID_AvgStylePreview16, 16, true},
                  {GUID_AvgStyleCommon20, 20, false}};
    for (const auto& s : styles) {
        ref_ptr<IGFont> font;
        GearFontStyle decoration;
        ASSERT_EQ(maker->GetFontInfo(&s.style, reinterpret_cast<IGFont**>(font.Receive()), &decoration), S_OK) << s.size;
        EXPECT_EQ(font->GetCellSize()[1], s.size);
        EXPECT_EQ(decoration.color.Argb(), 0xFFF2F8F9u);
        EXPECT_EQ(decoration.edgeSize, 1);
        EXPECT_EQ(decoration.edgeColor.Argb(), 0xFF1D3663u);
        ref_ptr<IGBg> glyph;
        GearGlyphMetrics metrics;
        ASSERT_EQ(font->GetGlyphImage(kGaijiHeartCode, reinterpret_cast<IGBg**>(glyph.Receive()), &metrics), S_OK);
        int w = 0, h = 0;
        glyph->GetWidthHeight(&w, &h);
        EXPECT_EQ(s.heart, w == 4 && h == 6) << s.size << ": " << w << " x " << h;
    }
}

TEST_F(GameInit, TheMenuBarIsTheGamesAndOffersNewGameOnlyInAGame) {
    UseSettings({{"config/savedest", (dir_ / "saves").string()}});
    Start();
    AVGMenubar* bar = GetGameMenubar();
    ASSERT_NE(bar, nullptr);
    IGCDBNode* item = bar->FindItem(nullptr, Sjis("ファイル(&F)\\新規ゲーム(&N)").c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(bar->GetItemStatus(item) & GEAR_MENU_DISABLED);
    SetMenubarMode(AVG_MENUBAR_GAME);
    EXPECT_TRUE(bar->GetItemStatus(item) & GEAR_MENU_ENABLED);
    EXPECT_FALSE(bar->GetItemStatus(item) & GEAR_MENU_DISABLED);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

TEST_F(GameInit, TheMessageFontDrawsEachEmotionMarkWithItsPictureWhereTheGameHasOne) {
    UseSettings({{"archive/pic", "pics"}, {"config/savedest", (dir_ / "saves").string()}});
    WritePicture(dir_ / "data/pics/parts/gaiji/sweat.pgx", 0xFF00FF00);
    WritePicture(dir_ / "data/pics/parts/gaiji/dash.pgx", 0xFF0000FF);
    Start();
    RegisterMessageFontStyles(Player());
    ref_ptr<IGFont> font;
    ASSERT_EQ(app_->GetFontMaker()->GetFontInfo(&GUID_AvgTextStyles[0][0], reinterpret_cast<IGFont**>(font.Receive()),
                                                nullptr),
              S_OK);
    // (汗) and the long dash have pictures here, (驚) has none and keeps the font's own glyph.
    for (const auto& [code, pictured] : std::vector<std::pair<int, bool>>{{0x9882, true}, {0x9887, true}, {0x9880, false}}) {
        ref_ptr<IGBg> glyph;
        GearGlyphMetrics metrics;
        int w = 0, h = 0;
        if (SUCCEEDED(font->GetGlyphImage(code, reinterpret_cast<IGBg**>(glyph.Receive()), &metrics)) && glyph.Get())
            glyph->GetWidthHeight(&w, &h);
        EXPECT_EQ(pictured, w == 4 && h == 6) << std::hex << code << ": " << std::dec << w << " x " << h;
    }
}

TEST_F(GameInit, MessageStylesFollowTheSizeSettingAndEveryStyleTheWindowCanReachIsThere) {
    UseSettings({{"config/savedest", (dir_ / "saves").string()}});
    Start();
    IGFontMaker* maker = app_->GetFontMaker();
    auto cellHeight = [&](const GUID& style) {
        ref_ptr<IGFont> font;
        if (FAILED(maker->GetFontInfo(&style, reinterpret_cast<IGFont**>(font.Receive()), nullptr))) return -1;
        return font->GetCellSize()[1];
    };
    IGCDBNode* user = Player()->GetUserConfig();
    for (const auto& [adjust, size] : std::vector<std::pair<int, int>>{{-5, 19}, {0, 24}, {5, 29}, {9999, 29}, {-9999, 19}}) {
        user->CreateLong("view/textsize_adj")->SetValue(adjust);
        RegisterMessageFontStyles(Player());
        EXPECT_EQ(cellHeight(GUID_AvgTextStyles[0][0]), size) << adjust;
        EXPECT_EQ(cellHeight(GUID_AvgChoiceStyle), size) << adjust;
    }
    // Styles the message window names beyond the director's own rows are there too.
    std::vector<GUID> reachable = {GUID_AvgOtherSpeakerRuby, GUID_AvgWindowRubyMain, GUID_AvgWindowRubySmall,
                                   GUID_AvgChoiceFocusStyle};
    for (const auto& row : GUID_AvgTextStyles) reachable.insert(reachable.end(), std::begin(row), std::end(row));
    for (const auto& pair : GUID_AvgViewpointStyles) reachable.insert(reachable.end(), std::begin(pair), std::end(pair));
    for (size_t i = 0; i < reachable.size(); ++i) EXPECT_GT(cellHeight(reachable[i]), 0) << "style " << i;
    // Without a face of its own the plain face is used, and the small font grows to 18.
    user->CreateString("view/textfont")->SetValue("");
    RegisterMessageFontStyles(Player());
    EXPECT_EQ(cellHeight(GUID_AvgTextStyles[0][2]), 18);
}

}  // namespace
}  // namespace shelltest

#include "game/shell/modeless_dialogs.h"

namespace shelltest {
namespace {

TEST_F(GameInit, AModelessDialogNamedByTheSystemTreeSeesTheWindowsMessagesFirst) {
    UseSettings({{"config/savedest", (dir_ / "saves").string()}});
    Start();
    std::vector<plat::Msg> seen;
    const int32_t id = AvgModelessDialogs::Register([&](const plat::Message& message) {
        seen.push_back(message.kind);
        return message.kind == plat::Msg::KeyDown;
    });
    plat::Window* window = app_->GetWindow()->GetHWND();
    const plat::Message key{plat::Msg::KeyDown, plat::KeyArgs{13}};
    IGCDBNode* system = Player()->GetSystemConfig();
    app_->ProcessMessage(*window, key);
    EXPECT_TRUE(seen.empty()) << "no dialog is active";
    system->CreateLong("win_dialog/active")->SetValue(1);
    system->CreateLong("win_dialog/hwnd")->SetValue(id);
    app_->ProcessMessage(*window, key);
    app_->ProcessMessage(*window, plat::Message{plat::Msg::MouseMove});
    EXPECT_EQ(seen, (std::vector<plat::Msg>{plat::Msg::KeyDown, plat::Msg::MouseMove}));
    AvgModelessDialogs::Unregister(id);
    app_->ProcessMessage(*window, key);  // a dialog gone is asked no more
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace shelltest
