// The game director's own work over the player: chapter titles, save information, the
// game's commands, the hero-name entry and the autosave before a choice.
#include <algorithm>
#include <functional>
#include <utility>

#include "game/shell/director_parts.h"
#include "game/shell/game_menubar.h"
#include "game/shell/popup_notices.h"
#include "game_fixture.h"

namespace shelltest {
namespace {

// Answers the name question from a script; the dialog leaves the names it is given.
class ScriptedNameEntry final : public AvgNameEntry {
public:
    // Records the question as UTF-8, runs the one-shot callback, then takes the next scripted
    // answer; once the script is empty every further question is answered 0.
    int Ask(const char* text) override {
        questions.push_back(Utf8(text));
        // std::exchange leaves atQuestion empty before the call, so the callback fires only at the
        // first question even if it leads to another Ask.
        if (atQuestion) std::exchange(atQuestion, nullptr)();
        const int answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    // The 7 is read back through win_dialog/hwnd while RunDialog runs, which is how the test sees
    // the {1, 7} pair.
    int32_t OpenDialog(const std::string&, const std::string&) override { return 7; }
    // Reads the two win_dialog keys at the moment the dialog runs, so a test can tell they were
    // set during the dialog and cleared afterwards.
    void RunDialog(std::string* first, std::string* last) override {
        IGCDBNode* system = GetScPlayer()->GetSystemConfig();
        dialogKeys = {system->FindLong("win_dialog/active")->GetValue(), system->FindLong("win_dialog/hwnd")->GetValue()};
        *first = Sjis(enteredFirst);
        *last = Sjis(enteredLast);
    }
    std::deque<int> answers;
    std::vector<std::string> questions;
    std::string enteredFirst, enteredLast;
    // Stays {-1, -1} until RunDialog has run.
    std::pair<int32_t, int32_t> dialogKeys{-1, -1};
    std::function<void()> atQuestion;  // once, at the first question
};

// The application makes a name entry for each use; each hands over to the test's one.
class NameEntryProxy final : public AvgNameEntry {
public:
    // Does not own the target; the fixture's names_ member outlives every proxy the application
    // makes, because TearDown shuts the application down first.
    explicit NameEntryProxy(AvgNameEntry* target) : target_(target) {}
    int Ask(const char* text) override { return target_->Ask(text); }
    int32_t OpenDialog(const std::string& first, const std::string& last) override {
        return target_->OpenDialog(first, last);
    }
    void RunDialog(std::string* first, std::string* last) override { target_->RunDialog(first, last); }

private:
    AvgNameEntry* target_;
};

class DirectorParts : public GameTest {
protected:
    // The name-entry maker is installed before Init, and the application is registered before
    // InitGame. Restart at the new-game label gives the player its local and global nodes for the
    // tests to fill.
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        app_->Screens().nameEntry = [this] { return std::make_unique<NameEntryProxy>(&names_); };
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
        player_ = Player();
        ASSERT_EQ(player_->Restart(kNewGameLabel), S_OK);
    }
    // Shutdown comes before GameTest::TearDown unregisters and releases the application and drops
    // the registry.
    void TearDown() override {
        app_->Shutdown();
        GameTest::TearDown();
    }
    std::string Local(const char* path) {
        IGCDBDataString* value = player_->GetLocalNode()->FindString(path);
        return value ? Utf8(value->GetValue()) : "<none>";
    }
    std::string Global(const char* path) {
        IGCDBDataString* value = player_->GetGlobalNode()->FindString(path);
        return value ? Utf8(value->GetValue()) : "<none>";
    }
    // Builds a one-off page with sequence/command and a param array, converting each parameter to
    // Sjis at its index. With checkOnly the call only asks whether the command is the game's own.
    int32_t Command(const char* command, std::vector<std::string> params, bool checkOnly) {
        ref_ptr<IGCDBNode> page(new GearCDBNode());
        page->CreateString("sequence/command")->SetValue(command);
        IGCDBDataStringArray* list = page->CreateStringArray("sequence/param");
        for (size_t i = 0; i < params.size(); ++i) list->SetValue(Sjis(params[i]).c_str(), static_cast<int32_t>(i));
        return AvgGameCommand(player_, page.Get(), checkOnly);
    }

    IGScPlayer* player_ = nullptr;
    ScriptedNameEntry names_;
};

TEST_F(DirectorParts, ChapterTitlesFollowTheEnteredLabelWithoutCaseAndTheCommandSetsThem) {
    IGCDBNode* table = player_->GetTableNode();
    table->CreateString("chapter/T01_Start/title")->SetValue(Sjis("序").c_str());
    // Both rows match "t01_START" when case is ignored; the expected title shows the row created
    // second is the one used.
    table->CreateString("chapter/t01_start/title")->SetValue(Sjis("第一章").c_str());
    AvgEnterChapter(player_, "t01_START");
    EXPECT_EQ(Local("game/chapter/title"), "第一章") << "the later row wins";
    // An unknown label leaves the previous title in place.
    AvgEnterChapter(player_, "no_such_label");
    EXPECT_EQ(Local("game/chapter/title"), "第一章");

    EXPECT_EQ(Command("$set_title", {"灯台"}, false), 1);
    EXPECT_EQ(Local("game/chapter/title"), "灯台");
    EXPECT_EQ(Command("$set_title", {}, false), 1);
    EXPECT_EQ(Local("game/chapter/title"), "");

    // The save info receives the local game/uid and a page node.
    ref_ptr<IGCDBNode> info(new GearCDBNode());
    player_->GetLocalNode()->CreateString("game/uid")->SetValue("0123");
    AvgFillSaveState(player_, info.Get());
    ASSERT_NE(info->FindString("game/uid"), nullptr);
    EXPECT_STREQ(info->FindString("game/uid")->GetValue(), "0123");
    EXPECT_NE(info->FindNode("page"), nullptr);
}

TEST_F(DirectorParts, TheGamesCommandsAreKnownByTheirWholeName) {
    // Checking returns 1 only for the four exact names, and a differently cased or suffixed name
    // is unknown. Executing returns 1 for every row, the unknown ones included.
    const struct {
        const char* command;
        int32_t executing, checking;
    } cases[] = {
        {"$warning", 1, 1}, {"$name_entry", 1, 1}, {"$set_title", 1, 1}, {"$staffroll", 1, 1},
        {"$Name_entry", 1, 0}, {"$name_entry2", 1, 0}, {"$other", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Command(c.command, {"1", "0"}, true), c.checking) << c.command;
        EXPECT_EQ(Command(c.command, {"1", "0"}, false), c.executing) << c.command;
    }
}

TEST_F(DirectorParts, AnEnteredNameReplacesTheDefaultAndGoingBackToItForgetsNothingElse) {
    IGCDBNode* local = player_->GetLocalNode();
    local->CreateString("namemod/default/first")->SetValue(Sjis("凛").c_str());
    local->CreateString("namemod/default/last")->SetValue(Sjis("灯").c_str());
    player_->GetGlobalNode()->CreateString("namemod/last_enter/first")->SetValue(Sjis("以前").c_str());
    player_->GetGlobalNode()->CreateString("namemod/last_enter/last")->SetValue(Sjis("名前").c_str());

    // Back to the default, then keep it: the last entered names stay as they were.
    names_.answers = {2, 0};
    AvgRunNameEntry(player_);
    ASSERT_EQ(names_.questions.size(), 2u);
    EXPECT_EQ(names_.questions.back(), "主人公の名前を決定してください。\n現在の名前は「灯　凛」です。");
    EXPECT_EQ(names_.questions.front(), "主人公の名前を決定してください。\n現在の名前は「名前　以前」です。");
    EXPECT_EQ(local->FindLong("namemod/enable")->GetValue(), 0);
    EXPECT_EQ(Global("namemod/last_enter/first"), "以前");

    // A new name: entered through the dialog, known by its id meanwhile.
    names_.answers = {1, 0};
    names_.enteredFirst = "澪";
    names_.enteredLast = "潮";
    AvgRunNameEntry(player_);
    EXPECT_EQ(names_.dialogKeys, (std::pair<int32_t, int32_t>{1, 7}));
    EXPECT_EQ(player_->GetSystemConfig()->FindLong("win_dialog/active")->GetValue(), 0);
    EXPECT_EQ(player_->GetSystemConfig()->FindLong("win_dialog/hwnd")->GetValue(), 0);
    EXPECT_EQ(local->FindLong("namemod/enable")->GetValue(), 1);
    EXPECT_EQ(Local("namemod/current/first"), "澪");
    EXPECT_EQ(Local("namemod/current/last"), "潮");
    EXPECT_EQ(Global("namemod/last_enter/first"), "澪");
    EXPECT_EQ(Global("namemod/last_enter/last"), "潮");
}

// A choice on the bar made while the question stands waits for the run, which takes it once
// the question is answered: it was dropped with what keys had posted there.
TEST_F(DirectorParts, AChoiceOnTheMenuBarAtTheNameQuestionWaitsForTheRun) {
    const struct {
        void (AVGMenubar::*action)(unsigned long, IGCDBNode*);
        const char* request;
    } cases[] = {{&AVGMenubar::OnMenuAutoPlay, "autoplay"}, {&AVGMenubar::OnMenuHistory, "history"}};
    for (const auto& c : cases) {
        // The bar's handler runs while the first name question is open. The request it posts must
        // still be pending after the entry ends, and it is cleared so the next case starts with
        // none.
        names_.atQuestion = [&c] { (GetGameMenubar()->*c.action)(0, nullptr); };
        names_.answers = {2, 0};
        AvgRunNameEntry(player_);
        const char* pending = player_->GetPendingRequest();
        EXPECT_STREQ(pending ? pending : "", c.request);
        player_->ClearPendingRequest();
    }
}

TEST_F(DirectorParts, AReturnConfirmedFromTheMenuBarAtTheNameQuestionStillEndsTheRun) {
    // The watcher also answers the bar's own confirmation; the name question is answered 0 from
    // the script.
    WatchWindows();  // answers the bar's own question yes
    const struct {
        void (AVGMenubar::*action)(unsigned long, IGCDBNode*);
        const char* exitCode;
    } cases[] = {{&AVGMenubar::OnMenuAbort, ""}, {&AVGMenubar::OnMenuNewGame, "@@_Abort_for_Newgame_"}};
    for (const auto& c : cases) {
        // exit/code is reset each case so that each handler's own code is the one read back.
        player_->GetSystemConfig()->CreateString("exit/code")->SetValue("");
        names_.atQuestion = [&c] { (GetGameMenubar()->*c.action)(0, nullptr); };
        names_.answers = {0};
        AvgRunNameEntry(player_);
        const char* pending = player_->GetPendingRequest();
        EXPECT_STREQ(pending ? pending : "", "return")
            << c.exitCode << ": the abort save is written and the title was promised, yet the game would go on";
        EXPECT_STREQ(player_->GetSystemConfig()->FindString("exit/code")->GetValue(), c.exitCode);
        player_->ClearPendingRequest();
    }
}

class Autosave : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        // Runs before each menu is answered: it autosaves, then records the newest notice text (or
        // "" if there is none) and how many save files exist.
        director_->onMenu = [this] {
            AvgAutosaveBeforeMenu(director_->player);
            AvgPopupMng* popups = app_->GetPopupMng();
            notices_.push_back(popups->Notices().empty() ? "" : Utf8(popups->Notices().back().Peek()->Text().c_str()));
            autosaves_.push_back(SaveFiles().size());
        };
    }
    std::vector<std::string> notices_;
    std::vector<size_t> autosaves_;
};

TEST_F(Autosave, BeforeAChoiceButNotAgainAfterLoadingItNorInAReplay) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_LOAD, AVG_TITLE_NEWGAME};
    // Three menus and their autosaves in the new game; the last one again after loading its
    // autosave, and three in the replay, without saving.
    director_->choices = {1, 1, 1, 1, 1, 1, 1};
    onTitle_ = [this] {
        // Run records the previous result before calling onTitle_, so a size of 2 means the second
        // title entry, after the first game ended.
        if (titleGiven_.size() == 2) {
            // The newest autosave, made before the last menu (the names carry the time).
            std::vector<std::filesystem::path> files = SaveFiles();
            // The names sort by time, so the last one is the newest autosave, made before the
            // third menu.
            std::sort(files.begin(), files.end());
            loadChoice_ = files.empty() ? "" : files.back().string();
        }
        // The third game starts as a replay, so its three menus add no saves.
        if (titleGiven_.size() == 3) Player()->GetSystemConfig()->CreateLong("avg/memory/ismemory")->SetValue(1);
    };
    EXPECT_EQ(app_->Run(), 0);
    ASSERT_EQ(autosaves_.size(), 7u);
    // The new game's three menus save 1, 2 and 3 files. The menu reached again after loading saves
    // nothing new, and the replay's three menus save nothing.
    EXPECT_EQ(autosaves_, (std::vector<size_t>{1, 2, 3, 3, 3, 3, 3}));
    EXPECT_EQ(notices_[0], "オートセーブしました。");
}

}  // namespace
}  // namespace shelltest
