// The game's application on the headless backend and the virtual clock, with a private
// home, a settings file of the test's own, recorded boxes, scripted screens and a
// director that shows nothing: it records the pages the player hands it, answers
// choices from a script, runs a test's action at a chosen page, and processes a request
// posted meanwhile as the stage's waits do.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/i_app.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/director_parts.h"
#include "game/shell/system_commands.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"
#include "tests/support/scoped_home.h"
#include "tests/support/build_paths.h"

namespace shelltest {

inline std::string Utf8(const char* sjis) { return plat::Cp932ToUtf8(sjis ? sjis : ""); }
inline std::string Sjis(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }

// The last window of that type under the root job, or null.
template <class W>
W* FindWindow(GearJob* root) {
    W* found = nullptr;
    GearJobEnum* e = root->EnumBegin();
    while (GearJob* child = root->EnumNext(e))
        if (auto* w = dynamic_cast<W*>(child)) found = w;
    root->EnumEnd(e);
    return found;
}

// Stepped under the root job: reads the game's message boxes and questions as they
// appear and answers each question, once it has opened, from a script (yes when the
// script has run out) by switching its button on.
class CommonWindowWatcher final : public GearJob {
public:
    void Step() override {
        GearJob* root = GetParent();
        if (!root) return;
        GearJobEnum* e = root->EnumBegin();
        asking = false;
        while (GearJob* child = root->EnumNext(e)) {
            if (auto* box = dynamic_cast<AvgCommonMsgBox*>(child)) Note(box, box->Text());
            auto* question = dynamic_cast<AvgCommonYesNo*>(child);
            if (!question) continue;
            asking = true;
            Note(question, question->Text());
            if (question->IsEffectRunning() || question->Answer() != -1 || !question->YesButton()) continue;
            bool yes = true;
            if (!answers.empty()) yes = answers.front(), answers.pop_front();
            (yes ? question->YesButton() : question->NoButton())->SetOn(true);
        }
        root->EnumEnd(e);
    }
    std::vector<std::string> shown;  // UTF-8, in order
    std::deque<bool> answers;
    bool asking = false;  // a question was open at the last step

private:
    void Note(GearJob* window, const std::string& text) {
        for (auto& seen : seen_)
            if (seen.Get() == window) return;
        seen_.push_back(ref_ptr<GearJob>(window));
        shown.push_back(Utf8(text.c_str()));
    }
    std::vector<ref_ptr<GearJob>> seen_;
};

class RecordingDirector final : public GearUnknownImpl<IGScDirector> {
public:
    HRESULT Begin(IGScPlayer* p) override {
        player = p;
        // As the game's director: the system commands belong to every run.
        RegisterSystemCommands(p);
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    GEAR_SC_SEQ_RESULT ShowPage() override {
        IGCDBNode* page = player->GetCurrentPage();
        IGCDBDataString* text = page ? page->FindString("text/text") : nullptr;
        pages.push_back(Utf8(text ? text->GetValue() : ""));
        if (auto it = actions.find(static_cast<int>(pages.size())); it != actions.end()) {
            auto action = it->second;
            actions.erase(it);
            action();
        }
        // The stage's wait processes what was posted meanwhile.
        if (player->GetPendingRequest() && player->ProcessRequest() == GEAR_SC_SEQ_END) return GEAR_SC_SEQ_END;
        return GEAR_SC_SEQ_DONE;
    }
    HRESULT OnEnterLabel(const char*) override { return S_OK; }
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode*, bool) override { return GEAR_SC_SEQ_DONE; }
    int32_t ShowMenu(IGCDBNode* menu) override {
        if (onMenu) onMenu();
        if (choices.empty()) return GEAR_SC_SEQ_END;
        menu->CreateLong("result/id")->SetValue(choices.front());
        choices.pop_front();
        return 1;
    }
    HRESULT ShowHistory(IGCDBNode*, int32_t) override { return S_OK; }
    // As the game's director: saves carry the page and the game's keys.
    HRESULT SaveState(IGCDBNode* info) override {
        AvgFillSaveState(player, info);
        return S_OK;
    }
    HRESULT UpdateSetting() override { return S_OK; }
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*) override {
        ++checkedPages;
        return S_OK;
    }

    IGScPlayer* player = nullptr;
    int checkedPages = 0;                  // pages the scenario checker showed it
    std::vector<std::string> pages;        // texts of the pages shown, in order, over every run
    std::deque<int32_t> choices;           // menu answers, over every run
    std::map<int, std::function<void()>> actions;  // by the number of pages shown (1 the first)
    std::function<void()> onMenu;                  // before each menu is answered
};

// The run's hold on the one recording director, kept across runs.
class TestRunDirector final : public AvgRunDirector {
public:
    explicit TestRunDirector(RecordingDirector* director, int* starts, int* stops)
        : director_(director), starts_(starts), stops_(stops) {}
    IGScDirector* Director() override { return director_; }
    HRESULT Start() override {
        ++*starts_;
        return S_OK;
    }
    HRESULT Stop() override {
        ++*stops_;
        return S_OK;
    }
    HRESULT SetupTextFonts() override { return S_OK; }
    ref_ptr<IGStream> TakeStateStream() override { return {}; }

private:
    RecordingDirector* director_;
    int* starts_;
    int* stops_;
};

class ScriptedTitle final : public AvgTitleScreen {
public:
    ScriptedTitle(std::deque<AVG_TITLE_RESULT>* answers, std::vector<AVG_TITLE_RESULT>* given,
                  std::vector<uint32_t>* times, std::function<void()>* onRun, std::function<void()>* onLogo)
        : answers_(answers), given_(given), times_(times), onRun_(onRun), onLogo_(onLogo) {}
    void ShowBrandLogo() override {
        if (*onLogo_) (*onLogo_)();
    }
    AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) override {
        given_->push_back(previous);
        times_->push_back(plat::CurrentClock().NowMs());
        if (*onRun_) (*onRun_)();
        if (answers_->empty()) return AVG_TITLE_EXIT;
        const AVG_TITLE_RESULT next = answers_->front();
        answers_->pop_front();
        return next;
    }

private:
    std::deque<AVG_TITLE_RESULT>* answers_;
    std::vector<AVG_TITLE_RESULT>* given_;
    std::vector<uint32_t>* times_;
    std::function<void()>* onRun_;
    std::function<void()>* onLogo_;
};

// Loads the path it is given, or closes without a choice.
class ScriptedSaveLoad final : public AvgSaveLoadScreen {
public:
    explicit ScriptedSaveLoad(std::string choice) : choice_(std::move(choice)) {}
    void SetSelectedPath(const std::string& path) override { path_ = path; }
    bool Run(int mode) override {
        if (mode != 1 || choice_.empty()) return true;
        path_ = choice_;
        return false;
    }
    std::string GetSelectedPath() override { return path_; }

private:
    std::string choice_;
    std::string path_;
};

class RecordingSpecPages final : public AvgSpecPages {
public:
    explicit RecordingSpecPages(std::vector<std::pair<bool, std::string>>* shown) : shown_(shown) {}
    void Show(bool reachedBefore, const char* code) override { shown_->push_back({reachedBefore, code}); }

private:
    std::vector<std::pair<bool, std::string>>* shown_;
};

class CountingGallery final : public AvgGalleryScreen {
public:
    explicit CountingGallery(int* runs) : runs_(runs) {}
    void Build(int) override {}
    void Run() override { ++*runs_; }

private:
    int* runs_;
};

class GameTest : public ::testing::Test {
protected:
    // The game's data root is the current folder; the settings file lies in the test's folder.
    void SetUp() override {
        previous_ = plat::SetCurrentPlatform(&platform_);
        registry_.emplace();
        RegisterPlayerFactory();
        app_ = ref_ptr<AppClass>(new AppClass());
        GearAppInfo info;
        info.appName = "test";
        app_->SetAppInfo(&info, nullptr);
        AvgScreenMakers& screens = app_->Screens();
        screens.title = [this] {
            WatchWindows();
            return std::make_unique<ScriptedTitle>(&titleAnswers_, &titleGiven_, &titleTimes_, &onTitle_, &onLogo_);
        };
        screens.saveLoad = [this] { return std::make_unique<ScriptedSaveLoad>(loadChoice_); };
        screens.specPages = [this] { return std::make_unique<RecordingSpecPages>(&specPages_); };
        screens.gallery = [this] { return std::make_unique<CountingGallery>(&galleryRuns_); };
        screens.director = [this] {
            return std::make_unique<TestRunDirector>(director_.Get(), &directorStarts_, &directorStops_);
        };
    }
    void TearDown() override {
        // A test that started the application by hand lets the manager forget it, so it
        // goes before the registry does.
        GearRegisterApp(nullptr);
        app_.Release();
        registry_.reset();
        plat::SetCurrentPlatform(previous_);
    }

    // The sample game initialised as the program does before its title.
    void StartSampleGame() {
        UseSampleGame();
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
    }
    // The registry keeps the first factory of a class: a fixture may offer its own player.
    virtual void RegisterPlayerFactory() { RegisterScenarioFactory(); }
    // Hangs the watcher of the game's windows under the root job (once the application
    // has one).
    void WatchWindows() {
        GearJob* root = app_->GetRootJob();
        if (root && !windows_->HasParent()) root->AddChild(windows_.Get(), -1);
    }
    // The texts of the platform's boxes and the game's own windows, as UTF-8.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.sink().shown) texts.push_back(Utf8(box.text.c_str()));
        texts.insert(texts.end(), windows_->shown.begin(), windows_->shown.end());
        return texts;
    }
    // Writes the settings (UTF-8 "section/key" = value lines) and reads them into the application.
    void UseSettings(const std::vector<std::pair<std::string, std::string>>& values) {
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
        for (const auto& [name, value] : values) {
            const size_t slash = name.find('/');
            sections[name.substr(0, slash)].push_back({name.substr(slash + 1), value});
        }
        std::string text;
        for (const auto& [section, keys] : sections) {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys) text += key + "=" + Sjis(value) + "\n";
        }
        gear_test::WriteFile(dir_ / "config.cfg", text);
        app_->LoadConfig((dir_ / "config.cfg").c_str());
    }
    // The current folder: a copy of the sample game's data in the test's folder, so that
    // what the game writes beside its data (its logs) stays there.
    void EnterSampleGame() {
        gear_test::CopySampleData(dir_ / "game");
        here_.emplace(dir_ / "game");
    }
    // The sample game's settings: its scenario folder, saves in the test's folder; with
    // its packed pictures mounted as the game mounts them ("parts" among them).
    void UseSampleGame(bool packedPictures = false) {
        EnterSampleGame();
        std::vector<std::pair<std::string, std::string>> settings = {{"archive/scenario", "scenario"},
                                                                     {"config/savedest", (dir_ / "saves").string()}};
        if (packedPictures) settings.push_back({"archive/pic", "data/pic.dat"});
        UseSettings(settings);
    }
    // Every save file under the test's save place.
    std::vector<std::filesystem::path> SaveFiles() {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(dir_ / "saves"))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "saves"))
                if (entry.path().extension() == ".sav") files.push_back(entry.path());
        return files;
    }
    std::string Setting(const std::string& name) { return Utf8(app_->Config().Get(name).c_str()); }
    IGScPlayer* Player() { return app_->GetPlayer(); }
    std::string SystemText(const char* path) {
        IGCDBDataString* value = Player()->GetSystemConfig()->FindString(path);
        return value ? Utf8(value->GetValue()) : "<none>";
    }

    plat::ScopedVirtualClock clock_{1000};
    plat::HeadlessPlatform platform_;
    plat::Platform* previous_ = nullptr;
    gear_test::TempFolder dir_;
    ScopedHome home_{dir_.path()};
    std::optional<gear_test::ScopedCurrentFolder> here_;
    plat::ScopedRecordingSink boxes_;
    std::optional<gear_test::RegistryScope> registry_;
    ref_ptr<AppClass> app_;
    ref_ptr<RecordingDirector> director_{new RecordingDirector()};
    ref_ptr<CommonWindowWatcher> windows_{new CommonWindowWatcher()};

    std::deque<AVG_TITLE_RESULT> titleAnswers_;
    std::vector<AVG_TITLE_RESULT> titleGiven_;
    std::vector<uint32_t> titleTimes_;
    std::function<void()> onTitle_;  // runs each time the title is entered
    std::function<void()> onLogo_;   // runs when the brand logo would show
    std::string loadChoice_;
    std::vector<std::pair<bool, std::string>> specPages_;
    int galleryRuns_ = 0;
    int directorStarts_ = 0, directorStops_ = 0;
};

}  // namespace shelltest
