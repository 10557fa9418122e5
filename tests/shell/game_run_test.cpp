// The title-command loop and the game run on the sample game: endings and their count,
// the exit codes, a new game from the menu bar, a load inside a game, the return from
// the gallery, failures to start, the developer modes; all from AppClass::Main on the
// virtual clock.
#include <algorithm>
#include <set>

#include "engine/archive/i_stream_mng.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stream/mem_stream.h"
#include "game/shell/game_menubar.h"
#include "game/shell/shell.h"
#include "game_fixture.h"
#include "tests/support/sample_features.h"
#include "tests/support/sample_story.h"
#include "tests/support/build_paths.h"

namespace shelltest {
namespace {

using namespace sample_story;

// The sample's pages from the third of the prologue on, along item 1 up to the last menu:
// where a game saved on its third page goes on.
Pages FromThirdPage() { return Join({Pages(kPrologue.begin() + 2, kPrologue.end()), kHill, kLampToDawn}); }
// Items 2 of the first two menus: the keeper's house, its thanks, and Moiri.
Pages SidePath() {
    Pages hill = kHill;
    hill.insert(hill.end() - 1, kHelped);
    return Join({kPrologue, kKeeperHouse, hill, kMoiriLamp, kLampToDawn});
}

// Presses Enter a given time after it joined the tree: once, or (tapping) down and up
// on alternate frames from then on.
class KeyPresser final : public GearJob {
public:
    KeyPresser(plat::HeadlessPlatform& platform, plat::Window& window, uint32_t atMs, bool tapping = false)
        : platform_(platform), window_(window), at_(plat::CurrentClock().NowMs() + atMs), tapping_(tapping) {}
    void Step() override {
        if (!plat::TimeReached(plat::CurrentClock().NowMs(), at_) || (pressedAt && !tapping_)) return;
        down_ = !down_;
        platform_.PressKey(window_, plat::vk::kReturn, down_);
        if (!pressedAt) pressedAt = plat::CurrentClock().NowMs();
    }
    uint32_t pressedAt = 0;

private:
    plat::HeadlessPlatform& platform_;
    plat::Window& window_;
    uint32_t at_;
    bool tapping_;
    bool down_ = false;
};

// Away from the top edge, where the menu bar would take the input.
void CursorToTheMiddle(AppClass* app) {
    static_cast<plat::HeadlessWindow*>(app->GetWindow()->GetHWND())->MoveCursorByUser(400, 300);
}

class GameRun : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
    }
    void Play() { EXPECT_EQ(app_->Run(), 0); }
    // From the brand logo on, Enter is tapped after ms (the cursor away from the bar).
    void TapEnterAfter(uint32_t ms) {
        onLogo_ = [this, ms] {
            CursorToTheMiddle(app_.Get());
            tapper_ = ref_ptr<KeyPresser>(new KeyPresser(platform_, *app_->GetWindow()->GetHWND(), ms, true));
            app_->GetRootJob()->AddChild(tapper_.Get(), 0);
        };
    }
    // The action at the page with that number ends the run with the exit code.
    void ExitAt(int page, const std::string& code) {
        director_->actions[page] = [this, code] { director_->player->Exit(code.c_str()); };
    }

    ref_ptr<KeyPresser> tapper_;
};

TEST_F(GameRun, EachEndingFromTheTitleCountsAndShowsTheSpecPages) {
    const uint32_t start = plat::CurrentClock().NowMs();
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    // Ending 2, then ending 1 twice, the second time by the third way that an ending opened.
    director_->choices = {2, 2, 2, 1, 1, 1, 1, 3, 1};
    Play();
    // Ending 1 opens the gallery; the game then goes on after the row that opened it, where
    // the story ends, to the title: no page is shown again.
    EXPECT_EQ(director_->pages, Join({SidePath(), kEnding2, MainPath(), kEnding1,
                                      kPrologue, kHill, kThirdBell, kLampToDawn, kEnding1}));
    EXPECT_EQ(galleryRuns_, 2);
    const std::vector<std::pair<bool, std::string>> endings = {{false, kEnding2Code}};
    EXPECT_EQ(specPages_, endings);
    // The loop hands the title its last result; the first title waits out the minimum time.
    EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_NONE, AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME,
                                                          AVG_TITLE_NEWGAME}));
    ASSERT_FALSE(titleTimes_.empty());
    EXPECT_GE(titleTimes_[0] - start, 1600u);
    EXPECT_LT(titleTimes_[0] - start, 1700u);
    EXPECT_EQ(directorStarts_, 5);
    EXPECT_EQ(directorStops_, 5);
    EXPECT_EQ(app_->GetPlayer(), nullptr) << "the exit command lets the player go";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRun, AKeyDuringTheMinimumTimeEndsItAtOnce) {
    ref_ptr<KeyPresser> presser;
    onLogo_ = [&] {
        CursorToTheMiddle(app_.Get());
        presser = ref_ptr<KeyPresser>(new KeyPresser(platform_, *app_->GetWindow()->GetHWND(), 600));
        app_->GetRootJob()->AddChild(presser.Get(), 0);
    };
    Play();
    ASSERT_EQ(titleTimes_.size(), 1u);
    ASSERT_NE(presser->pressedAt, 0u);
    EXPECT_LT(titleTimes_[0] - presser->pressedAt, 30u);
}

TEST_F(GameRun, ExitCodesTellEndingsFromReturns) {
    // Only exactly "bad" is no ending; the abort codes are handled elsewhere.
    const struct {
        const char* code;
        AVG_EXIT_CODE kind;
    } cases[] = {
        {"", AVG_EXIT_NONE},
        {nullptr, AVG_EXIT_NONE},
        {"bad", AVG_EXIT_BAD},
        {"Bad", AVG_EXIT_ENDING},
        {"bad ", AVG_EXIT_ENDING},
        {"_AbortSubtitle_for_Memory_", AVG_EXIT_ABORT_FOR_MEMORY},
        {"@@_Abort_for_Newgame_", AVG_EXIT_ABORT_FOR_NEWGAME},
        {"@@_abort_for_newgame_", AVG_EXIT_ENDING},
        {"ending_a", AVG_EXIT_ENDING},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyExitCode(c.code), c.kind) << (c.code ? c.code : "null");

    // Through the run: "bad" goes back to the title without the closing pages shown after an ending.
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    ExitAt(1, "bad");
    ExitAt(2, "Bad");
    ExitAt(3, "bad ");
    int counted = -1;
    onTitle_ = [&] {
        if (titleGiven_.size() == 4) counted = GetExitCount(Player());
    };
    Play();
    const std::vector<std::pair<bool, std::string>> endings = {{false, "Bad"}, {true, "bad "}};
    EXPECT_EQ(specPages_, endings);
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(director_->pages.size(), 3u);
}

TEST_F(GameRun, TheEndingCountStopsAt9999) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    onTitle_ = [&] {
        IGCDBNode* global = Player()->GetGlobalNode();
        if (titleGiven_.size() == 1) global->CreateLong("exitcount")->SetValue(9998);
        if (titleGiven_.size() == 3) {
            EXPECT_EQ(GetExitCount(Player()), 9999);
        }
    };
    director_->choices = {1, 1, 2, 1, 1, 2};
    Play();
    const std::vector<std::pair<bool, std::string>> endings = {{true, kEnding2Code}, {true, kEnding2Code}};
    EXPECT_EQ(specPages_, endings);
    EXPECT_EQ(titleGiven_.size(), 3u);
}

TEST_F(GameRun, NewGameFromTheMenuBarStartsOverWithoutTheTitleAndDropsAPendingLoad) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    director_->actions[2] = [this] {
        // A load left pending by an earlier request must not win over the new game.
        ref_ptr<IGStream> other = GearOpenStream((std::string(gear_test::SampleDataDir()) + "/scenario/main.csv").c_str());
        director_->player->SetLoadStream(other.Get());
        AVGMenubar* bar = GetGameMenubar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetMode(), AVG_MENUBAR_GAME);
        bar->OnMenuNewGame(0, nullptr);  // the question is answered yes
    };
    director_->choices = {1, 1, 2};
    Play();
    EXPECT_EQ(director_->pages, Join({{kPrologue[0], kPrologue[1]}, MainPath(), kEnding2}));
    EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_NONE, AVG_TITLE_NEWGAME}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？");
    EXPECT_EQ(SaveFiles().size(), 1u) << "the interrupted game was kept";
    const std::vector<std::pair<bool, std::string>> endings = {{false, kEnding2Code}};
    EXPECT_EQ(specPages_, endings);
}

TEST_F(GameRun, ALoadChosenInsideAGameContinuesWithThatSave) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    director_->actions[3] = [this] { director_->player->PostRequest("qsave", "1"); };
    std::string noticeAfterSave;
    director_->actions[4] = [&] {
        AvgPopupMng* popups = app_->GetPopupMng();
        if (popups && !popups->Notices().empty()) noticeAfterSave = Utf8(popups->Notices().back().Peek()->Text().c_str());
    };
    // The second game loads the quick save from its first page.
    const int secondStart = static_cast<int>(SidePath().size() + kEnding2.size()) + 1;
    director_->actions[secondStart] = [this] {
        loadChoice_ = QuickSavePath(1);
        director_->player->PostRequest("load", nullptr);
    };
    director_->choices = {2, 2, 2, 1, 1, 2};
    Play();
    EXPECT_EQ(noticeAfterSave, "クイックセーブデータ 1番にセーブしました。");
    ASSERT_GT(director_->pages.size(), static_cast<size_t>(secondStart));
    const std::vector<std::string> afterLoad(director_->pages.begin() + secondStart, director_->pages.end());
    EXPECT_EQ(afterLoad, Join({FromThirdPage(), kEnding2}));
    // An ending reached in a loaded game counts like any.
    const std::vector<std::pair<bool, std::string>> endings = {{false, kEnding2Code}, {true, kEnding2Code}};
    EXPECT_EQ(specPages_, endings);
    EXPECT_EQ(titleGiven_.size(), 3u) << "the load did not pass the title";
}

TEST_F(GameRun, TheGalleryReturnResumesTheInterruptedGame) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    ExitAt(3, kExitAbortForMemory);
    director_->choices = {1, 1, 2};
    Play();
    EXPECT_EQ(galleryRuns_, 1);
    for (const std::string& box : Boxes()) EXPECT_EQ(box.find("サブタイトルへの復帰に失敗"), std::string::npos) << box;
    ASSERT_GE(director_->pages.size(), 4u);
    const std::vector<std::string> resumed(director_->pages.begin() + 3, director_->pages.end());
    EXPECT_EQ(resumed, Join({FromThirdPage(), kEnding2}));
    EXPECT_EQ(titleGiven_.size(), 2u);
}

// A load the player chose before the game left for the gallery is what follows the gallery:
// the interrupted game does not take its place.
TEST_F(GameRun, TheGalleryReturnLeavesALoadThatWaitsInPlace) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    director_->actions[3] = [this] { director_->player->PostRequest("qsave", "1"); };
    director_->actions[6] = [this] {
        ref_ptr<IGStream> chosen = GearOpenStream(QuickSavePath(1).c_str());
        ASSERT_TRUE(chosen.Get());
        director_->player->SetLoadStream(chosen.Get());
        director_->player->Exit(kExitAbortForMemory);
    };
    director_->choices = {1, 1, 2};
    Play();
    EXPECT_EQ(galleryRuns_, 1);
    const Pages first(kPrologue.begin(), kPrologue.begin() + 6);
    EXPECT_EQ(director_->pages, Join({first, FromThirdPage(), kEnding2}));
}

// A page's macro effect whose macro leaves by "$exit" for the gallery: the "$exit" ends the
// macro's run alone and the game goes on. A request that ends the game later does what it
// asks (a load of another save, a quick load, the return to the title): the gallery does
// not open, and the interrupted game does not come back over the player's choice.
class GameRunAfterAMacrosExit : public GameRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(GameRunAfterAMacrosExit, TheRequestThatEndsTheGameDoesWhatItAsks) {
    const std::string request = GetParam();
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    director_->actions[3] = [this] { director_->player->PostRequest("qsave", "1"); };
    std::string codeAfterMacro = "<unset>";
    director_->actions[5] = [&] {
        const std::string rows = Sjis("%line%,%seq%,%text%\r\n1,&to_gallery,\r\n2,$exit _AbortSubtitle_for_Memory_,\r\n");
        ref_ptr<GearMemStream> file(new GearMemStream());
        file->Write(rows.data(), static_cast<uint32_t>(rows.size()));
        file->Seek(0);
        ASSERT_EQ(director_->player->AppendFile(file.Get(), "macro"), S_OK);
        // As the stage runs a page's macro effect.
        director_->player->CallMacro(nullptr, "to_gallery", nullptr);
        codeAfterMacro = SystemText("exit/code");
    };
    director_->actions[6] = [this, request] {
        if (request == "load") {
            loadChoice_ = QuickSavePath(1);
            director_->player->PostRequest("load", nullptr);
        } else if (request == "qload") {
            director_->player->PostRequest("qload", "1");
        } else {
            director_->player->PostRequest("return", nullptr);
        }
    };
    director_->choices = {1, 1, 2};
    Play();
    EXPECT_EQ(codeAfterMacro, "");
    EXPECT_EQ(galleryRuns_, 0);
    const Pages first(kPrologue.begin(), kPrologue.begin() + 6);
    if (request == "return") {
        EXPECT_EQ(director_->pages, first);
        EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_NONE, AVG_TITLE_NEWGAME}));
    } else {
        EXPECT_EQ(director_->pages, Join({first, FromThirdPage(), kEnding2}));
        EXPECT_EQ(titleGiven_.size(), 2u) << "the load did not pass the title";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, GameRunAfterAMacrosExit, ::testing::Values("load", "qload", "return"));

TEST_F(GameRun, ASaveThatCannotBeLoadedIsReportedAndTheTitleComesBack) {
    gear_test::WriteFile(dir_ / "broken.sav", "SAVEDATA_Ver_2.00 \r\nnot a game");
    loadChoice_ = (dir_ / "broken.sav").string();
    titleAnswers_ = {AVG_TITLE_LOAD};
    Play();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "ロードに失敗しました。\nファイルが壊れている可能性があります");
    EXPECT_TRUE(director_->pages.empty());
    EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_NONE, AVG_TITLE_LOAD}));
}

TEST_F(GameRun, AScenarioWithoutTheEntryLabelCannotStart) {
    here_.reset();
    gear_test::WriteFile(dir_ / "data/scenario/_project.csv", "%filename%,%macro%\nother,\n");
    gear_test::WriteFile(dir_ / "data/scenario/other.csv", "%line%,%seq%,%text%\n1,@elsewhere,\n2,,text\n");
    here_.emplace(dir_ / "data");
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    Play();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "シナリオ不適合です。ゲームを開始できません。");
    EXPECT_EQ(directorStarts_, 0);
}

TEST_F(GameRun, DeveloperSwitchesEnterTheirPathOfTheLoop) {
    const struct {
        std::vector<std::string> arguments;
        AVG_TITLE_RESULT command;
    } cases[] = {
        {{}, AVG_TITLE_NONE},
        {{"--check-scenario"}, AVG_TITLE_SCRIPT_CHECK},
        {{"--check-scenario-nofile"}, AVG_TITLE_SCRIPT_CHECK_NOFILE},
        {{"--preview"}, AVG_TITLE_DEBUG},
        {{"no3d", "--preview-name"}, AVG_TITLE_DEBUG_NAME},
        {{"check-scenario"}, AVG_TITLE_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseShellOptions(c.arguments).startCommand, c.command);
    EXPECT_TRUE(ParseShellOptions({"--help"}).help);
    for (const char* name : {"--check-scenario", "--check-scenario-nofile", "--preview", "--preview-name"})
        EXPECT_NE(ShellUsage().find(name), std::string::npos) << name;

    // The check runs with a started director and the file check on, writes its report and
    // waits for a key; then the title comes.
    app_->SetStartCommand(AVG_TITLE_SCRIPT_CHECK);
    TapEnterAfter(2000);
    int32_t fileCheck = -1;
    onTitle_ = [&] {
        IGCDBDataLong* flag = Player()->GetSystemConfig()->FindLong("check_avg/behavior/check_fileexist");
        fileCheck = flag ? flag->GetValue() : -2;
    };
    Play();
    EXPECT_EQ(fileCheck, 1);
    EXPECT_GT(director_->checkedPages, 0);
    bool report = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
        report = report || entry.path().filename() == "debug.txt";
    EXPECT_TRUE(report);
    EXPECT_EQ(directorStarts_, 1);
    EXPECT_EQ(directorStops_, 1);
    EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_SCRIPT_CHECK}));
}

TEST_F(GameRun, WithoutTheGamesDirectorTheCheckStillWritesItsReport) {
    app_->Screens().director = nullptr;
    app_->SetStartCommand(AVG_TITLE_SCRIPT_CHECK_NOFILE);
    TapEnterAfter(2000);
    Play();
    bool report = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
        report = report || entry.path().filename() == "debug.txt";
    EXPECT_TRUE(report);
    EXPECT_EQ(titleGiven_, (std::vector<AVG_TITLE_RESULT>{AVG_TITLE_SCRIPT_CHECK_NOFILE}));
}

}  // namespace
}  // namespace shelltest

#include "engine/scenario/sc_preview_message.h"
#include "game/shell/common_menu.h"
#include "game/shell/game_director.h"

namespace shelltest {
namespace {

// The texts the message window shows for these pages, as written: the pause page's text
// stays, and the next page's is added to it; a page without text shows none.
std::vector<std::string> Shown(const Pages& pages) {
    std::vector<std::string> shown;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].empty()) continue;
        const bool afterPause = i > 0 && pages[i - 1] == kPrologue[kPausePage];
        shown.push_back(afterPause ? pages[i - 1] + pages[i] : pages[i]);
    }
    return shown;
}

// Every frame: writes down each new page text the game's message window shows, runs the
// test's action when a page with that number (1 the first, over every run) appears, and
// presses the scripted item of each choice the choice window shows.
class PageWatch final : public GearJob {
public:
    void Step() override {
        Choose();
        AVG_TextWindow* window = director.Get() ? director->MessageWindow() : nullptr;
        if (window != window_) last_.clear();  // a new run shows its first page again
        window_ = window;
        const std::string text = window ? Utf8(window->ShownText().c_str()) : "";
        if (text.empty() || text == last_) return;
        last_ = text;
        pages.push_back(text);
        visible.push_back(window->IsVisible());
        if (auto it = actions.find(static_cast<int>(pages.size())); it != actions.end()) {
            auto action = it->second;
            actions.erase(it);
            action();
        }
    }
    void Choose() {
        AVG_MenuWindow* menu = director.Get() ? director->ChoiceWindow() : nullptr;
        if (!menu || !menu->HasParent()) {
            choosing_ = false;
            return;
        }
        if (choosing_ || choices.empty()) return;
        for (auto& item : menu->Items())
            if (item.id == choices.front()) {
                item.button->SetOn(true);
                choices.pop_front();
                choosing_ = true;
                return;
            }
    }

    ref_ptr<AvgDirector> director;  // of the run going on, held past the run's end
    std::deque<int32_t> choices;      // the items to press, by id, over every run
    std::vector<std::string> pages;
    std::vector<bool> visible;
    std::map<int, std::function<void()>> actions;

private:
    bool choosing_ = false;
    AVG_TextWindow* window_ = nullptr;
    std::string last_;
};

class GameRunWithItsDirector : public GameRun {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame(true);
        app_->Screens().director = [this] {
            auto run = std::make_unique<AvgGameRunDirector>();
            watch_->director = ref_ptr<AvgDirector>(run->Get());
            ++runs_;
            return run;
        };
        onLogo_ = [this] {
            CursorToTheMiddle(app_.Get());
            app_->GetRootJob()->AddChild(watch_.Get(), 0);
            tapper_ = ref_ptr<KeyPresser>(new KeyPresser(platform_, *app_->GetWindow()->GetHWND(), 2000, true));
            app_->GetRootJob()->AddChild(tapper_.Get(), 0);
        };
    }
    void TearDown() override {
        watch_->Detach();
        watch_->director = ref_ptr<AvgDirector>();
        GameRun::TearDown();
    }

    ref_ptr<PageWatch> watch_{new PageWatch()};
    int runs_ = 0;
};

TEST_F(GameRunWithItsDirector, ClicksAndChoicesReachEachEndingThroughTheMessageWindow) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    watch_->choices = {1, 1, 1, 2, 2, 2};
    GearScClearRan();
    Play();
    // The two games ran every feature the story is written to show; the gallery, where
    // entries unlock, is not shown in this run.
    const std::set<std::string> ran = GearScRan();
    std::vector<std::string> missing;
    for (const std::string& feature : SampleGameFeatures())
        if (!ran.count(feature) && feature != "gallery.unlock") missing.push_back(feature);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    EXPECT_EQ(watch_->pages, Shown(Join({MainPath(), kEnding1, SidePath(), kEnding2})));
    for (size_t i = 0; i < watch_->visible.size(); ++i) EXPECT_TRUE(watch_->visible[i]) << "page " << i + 1;
    const std::vector<std::pair<bool, std::string>> endings = {{false, kEnding2Code}};
    EXPECT_EQ(specPages_, endings);
    EXPECT_EQ(galleryRuns_, 1);
    EXPECT_TRUE(watch_->choices.empty());
    EXPECT_EQ(runs_, 3) << "two games and the return from the gallery";
    // Before each choice the game was saved, and said so.
    EXPECT_FALSE(SaveFiles().empty());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(GameRunWithItsDirector, TheGalleryReturnResumesTheGameTheDirectorKept) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    watch_->choices = {1, 1, 2};
    watch_->actions[3] = [this] { Player()->Exit(kExitAbortForMemory); };
    Play();
    EXPECT_EQ(galleryRuns_, 1);
    for (const std::string& box : Boxes()) EXPECT_EQ(box.find("サブタイトルへの復帰に失敗"), std::string::npos) << box;
    EXPECT_EQ(watch_->pages, Shown(Join({{kPrologue[0], kPrologue[1], kPrologue[2]}, FromThirdPage(), kEnding2})));
}

// A writer's hands in the live preview: keys and clicks on the headless window, each
// finished a little later, and what lies under the root job (the game's common menu, the
// waiting text). Step runs what is due, then Act while nothing is left to finish.
class PreviewHands : public GearJob {
public:
    PreviewHands(plat::HeadlessPlatform& platform, AppClass* app) : platform_(platform), app_(app) {}
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        while (!later_.empty() && plat::TimeReached(now, later_.front().first)) {
            auto action = later_.front().second;
            later_.pop_front();
            action();
        }
        if (later_.empty()) Act(now);
    }

protected:
    virtual void Act(uint32_t now) = 0;
    plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND()); }
    template <class T>
    T* UnderRoot(int key) {
        GearJob* root = GetParent();
        T* found = nullptr;
        GearJobEnum* e = root->EnumBegin();
        while (GearJob* child = root->EnumNext(e))
            if (auto* t = dynamic_cast<T*>(child); t && child->GetKey() == key) found = t;
        root->EnumEnd(e);
        return found;
    }
    AvgCommonMenu* Menu() { return UnderRoot<AvgCommonMenu>(1000); }
    bool WaitingTextShown() { return UnderRoot<GearTextSprite>(10000) != nullptr; }
    void Key(int vk) {
        platform_.PressKey(*Window(), vk, true);
        later_.push_back({plat::CurrentClock().NowMs() + 60, [this, vk] { platform_.PressKey(*Window(), vk, false); }});
    }
    void Click(GearSprite* sprite) {
        const GearSpriteState* s = sprite->GetState();
        const int x = static_cast<int>(s->position[0] - s->origin[0] + s->size[0] / 2);
        const int y = static_cast<int>(s->position[1] - s->origin[1] + s->size[1] / 2);
        Window()->MoveCursorByUser(x, y);
        Window()->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{x, y}}});
        const uint32_t now = plat::CurrentClock().NowMs();
        later_.push_back({now + 30, [this, x, y] {
                              Window()->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, {x, y}}});
                          }});
        later_.push_back({now + 90, [this, x, y] {
                              Window()->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{0, {x, y}}});
                          }});
    }
    void Later(uint32_t atMs, std::function<void()> action) { later_.push_back({atMs, std::move(action)}); }

private:
    plat::HeadlessPlatform& platform_;
    AppClass* app_;
    std::deque<std::pair<uint32_t, std::function<void()>>> later_;
};

// A writer in the live preview, by keys and clicks: once the sent row's page waits,
// Escape (the system menu's key in a page) and a click on the menu's 閉じる; a second
// later Backspace, back to the waiting text, and Escape there to end the program.
class PreviewWriter final : public PreviewHands {
public:
    PreviewWriter(plat::HeadlessPlatform& platform, AppClass* app, PageWatch* watch)
        : PreviewHands(platform, app), watch_(watch) {}

    int stage = 0;
    std::string pageAfterMenu;
    uint32_t finalEscapeAt = 0;

private:
    void Act(uint32_t now) override {
        AVG_TextWindow* window = watch_->director.Get() ? watch_->director->MessageWindow() : nullptr;
        AvgCommonMenu* menu = Menu();
        switch (stage) {
            case 0:  // the sent row's page, whole, waits for the reader
                if (window && window->IsWaitCursorShown() && Utf8(window->ShownText().c_str()) == "一") {
                    Key(plat::vk::kEscape);
                    stage = 1;
                }
                break;
            case 1:
                if (menu && !menu->IsEffectRunning()) {
                    Click(menu->ItemButton(99));
                    stage = 2;
                }
                break;
            case 2:
                if (!menu) {
                    stage = 3;
                    Later(now + 1000, [this, window] {
                        pageAfterMenu = window ? Utf8(window->ShownText().c_str()) : "<none>";
                        Key(plat::vk::kBack);
                        stage = 4;
                    });
                }
                break;
            case 4:
                if (WaitingTextShown()) {
                    Key(plat::vk::kEscape);
                    finalEscapeAt = now;
                    stage = 5;
                }
                break;
            default: break;
        }
    }

    PageWatch* watch_;
};

// Escape in a page of the preview opens the system menu; its 閉じる goes back to the page,
// and the preview goes on. Escape while the waiting text stands ends the program.
TEST_F(GameRunWithItsDirector, ThePreviewsSystemMenuClosesBackToThePage) {
    app_->SetStartCommand(AVG_TITLE_DEBUG);
    platform_.ScriptPreviewMessage(4000, ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,一\r\n2,,二\r\n")));
    ref_ptr<PreviewWriter> writer(new PreviewWriter(platform_, app_.Get(), watch_.Get()));
    onLogo_ = [&] {
        CursorToTheMiddle(app_.Get());
        app_->GetRootJob()->AddChild(writer.Get(), 0);
    };
    Play();
    writer->Detach();
    EXPECT_EQ(writer->stage, 5) << "the menu closed and the preview went on";
    EXPECT_EQ(writer->pageAfterMenu, "一");
    EXPECT_GE(plat::CurrentClock().NowMs(), writer->finalEscapeAt);
    EXPECT_TRUE(titleGiven_.empty()) << "the program ended from the preview";
    EXPECT_EQ(runs_, 2) << "the preview started again after Backspace";
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Sent rows whose macro effect never ends, and the game's ways out of it: the next rows
// sent end the loop and run, and Escape opens the system menu over the looping macro,
// whose ゲーム終了 ends the program.
class LoopEnder final : public PreviewHands {
public:
    LoopEnder(plat::HeadlessPlatform& platform, AppClass* app) : PreviewHands(platform, app) {}

    int stage = 0;
    uint32_t escapeAt = 0;

private:
    void Act(uint32_t now) override {
        auto* player = dynamic_cast<GearScenario*>(GetScPlayer());
        AvgCommonMenu* menu = Menu();
        switch (stage) {
            case 0:  // the second rows' macro is looping
                if (player && player->Labels().count("loop2")) {
                    stage = 1;
                    Later(now + 300, [this] {
                        Key(plat::vk::kEscape);
                        escapeAt = plat::CurrentClock().NowMs();
                        stage = 2;
                    });
                }
                break;
            case 2:
                if (menu && !menu->IsEffectRunning()) {
                    Click(menu->ItemButton(5));
                    stage = 3;
                }
                break;
            default: break;
        }
    }
};

TEST_F(GameRunWithItsDirector, AMacroThatLoopsForeverInThePreviewEndsByTheNextRowsAndByEscape) {
    app_->SetStartCommand(AVG_TITLE_DEBUG);
    auto rows = [](const std::string& page, const std::string& label) {
        return ScPreviewRowsMessage(Sjis("%line%,%seq%,%effect%,%text%\r\n1,,<macro label=" + label + ">," + page +
                                         "\r\n2,,," + page + "のあと\r\n10,&" + label + ",,\r\n11,*again,,\r\n12,$go again,,\r\n"));
    };
    platform_.ScriptPreviewMessage(4000, rows("一", "loop1"));
    platform_.ScriptPreviewMessage(5000, rows("二", "loop2"));
    ref_ptr<LoopEnder> ender(new LoopEnder(platform_, app_.Get()));
    onLogo_ = [&] {
        CursorToTheMiddle(app_.Get());
        app_->GetRootJob()->AddChild(ender.Get(), 0);
    };
    Play();
    ender->Detach();
    EXPECT_EQ(ender->stage, 3) << "the second rows ran, and Escape's menu opened over their loop";
    EXPECT_GE(ender->escapeAt, 5000u);
    EXPECT_TRUE(titleGiven_.empty()) << "the program ended from the preview";
    for (const std::string& page : watch_->pages) EXPECT_EQ(page.find("のあと"), std::string::npos) << page;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// A writer who hides the message window (Space) while new rows are on their way: once the
// window is back, the rows running end and the new ones run.
class HidingWriter final : public PreviewHands {
public:
    HidingWriter(plat::HeadlessPlatform& platform, AppClass* app, PageWatch* watch, std::string next)
        : PreviewHands(platform, app), platform_(platform), watch_(watch), next_(std::move(next)) {}

    int stage = 0;
    std::vector<std::string> pagesBeforeBackspace;

private:
    void Act(uint32_t now) override {
        AVG_TextWindow* window = watch_->director.Get() ? watch_->director->MessageWindow() : nullptr;
        switch (stage) {
            case 0:  // the first rows' page, whole, waits for the reader
                if (window && window->IsWaitCursorShown() && Utf8(window->ShownText().c_str()) == "一") {
                    Key(plat::vk::kSpace);
                    stage = 1;
                }
                break;
            case 1:
                if (window && !window->IsVisible()) {
                    stage = 2;
                    Later(now + 500, [this] { platform_.ScriptPreviewMessage(plat::CurrentClock().NowMs(), next_); });
                    Later(now + 1000, [this] { Key(plat::vk::kReturn); });
                    Later(now + 3000, [this] {
                        pagesBeforeBackspace = watch_->pages;
                        stage = 3;
                    });
                }
                break;
            case 3:  // Backspace out of whatever rows wait, then Escape at the waiting text
                if (WaitingTextShown()) {
                    Key(plat::vk::kEscape);
                    stage = 4;
                } else if (window && window->IsWaitCursorShown()) {
                    Key(plat::vk::kBack);
                    Later(now + 300, [] {});
                }
                break;
            default: break;
        }
    }

    plat::HeadlessPlatform& platform_;
    PageWatch* watch_;
    std::string next_;
};

TEST_F(GameRunWithItsDirector, RowsSentWhileTheWindowIsHiddenRunOnceItIsBack) {
    app_->SetStartCommand(AVG_TITLE_DEBUG);
    platform_.ScriptPreviewMessage(4000, ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,一\r\n2,,一のあと\r\n")));
    ref_ptr<HidingWriter> writer(new HidingWriter(platform_, app_.Get(), watch_.Get(),
                                                  ScPreviewRowsMessage(Sjis("%line%,%seq%,%text%\r\n1,,二\r\n"))));
    onLogo_ = [&] {
        CursorToTheMiddle(app_.Get());
        app_->GetRootJob()->AddChild(watch_.Get(), 0);
        app_->GetRootJob()->AddChild(writer.Get(), 0);
    };
    Play();
    writer->Detach();
    EXPECT_EQ(writer->stage, 4);
    EXPECT_EQ(writer->pagesBeforeBackspace, (std::vector<std::string>{"一", "二"}));
    EXPECT_EQ(watch_->pages, (std::vector<std::string>{"一", "二"}));
    EXPECT_TRUE(titleGiven_.empty()) << "the program ended from the preview";
}

}  // namespace
}  // namespace shelltest
