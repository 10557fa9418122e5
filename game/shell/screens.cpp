/*
 * Provides minimal versions of every screen interface and a StandIns factory that wires them into
 * AvgScreenMakers, with AvgGameRunDirector as the director. The title returns a new game on its
 * first call and afterwards asks a yes/no question, where yes means a new game and no means exit.
 * The save/load screen keeps the path it was given and reports no confirmed load. The folder
 * question answers the default place, the name question answers 0, and the name dialog reports id
 * 0 and leaves the names untouched; the other screens do nothing.
 */
#include "game/shell/screens.h"

#include "engine/base/diagnostics.h"
#include "game/shell/common_windows.h"
#include "game/shell/game_director.h"

namespace {

class StandInTitle final : public AvgTitleScreen {
public:
    void ShowBrandLogo() override {}
    AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) override {
        if (previous == AVG_TITLE_NONE) return AVG_TITLE_NEWGAME;
        // Made once, on the first repeat visit, and kept for later calls.
        static const std::string question =
            GearSjis("もう一度最初から遊びますか？\n「いいえ」でゲームを終了します。");
        return AvgCommonYesNo::Ask(question.c_str(), 0, 100000, nullptr) ? AVG_TITLE_NEWGAME : AVG_TITLE_EXIT;
    }
};

class StandInSaveLoad final : public AvgSaveLoadScreen {
public:
    void SetSelectedPath(const std::string& path) override { path_ = path; }
    // True means no save was chosen, so the caller never loads one.
    bool Run(int) override { return true; }
    std::string GetSelectedPath() override { return path_; }

private:
    std::string path_;
};

class StandInConfig final : public AvgConfigScreen {
public:
    void Show(const char*) override {}
};

class StandInGallery final : public AvgGalleryScreen {
public:
    void Build(int) override {}
    void Run() override {}
};

class StandInSpecPages final : public AvgSpecPages {
public:
    void Show(bool, const char*) override {}
};

class StandInSaveFolder final : public AvgSaveFolderQuestion {
public:
    std::string Ask() override { return {}; }
};

class StandInNameEntry final : public AvgNameEntry {
public:
    int Ask(const char*) override { return 0; }
    // Id 0 reports that no dialog could be made.
    int32_t OpenDialog(const std::string&, const std::string&) override { return 0; }
    void RunDialog(std::string*, std::string*) override {}
};

}  // namespace

AvgScreenMakers AvgScreenMakers::StandIns() {
    AvgScreenMakers makers;
    makers.title = [] { return std::make_unique<StandInTitle>(); };
    makers.saveLoad = [] { return std::make_unique<StandInSaveLoad>(); };
    makers.config = [] { return std::make_unique<StandInConfig>(); };
    makers.gallery = [] { return std::make_unique<StandInGallery>(); };
    makers.specPages = [] { return std::make_unique<StandInSpecPages>(); };
    makers.saveFolder = [] { return std::make_unique<StandInSaveFolder>(); };
    makers.nameEntry = [] { return std::make_unique<StandInNameEntry>(); };
    // Each maker builds a fresh object on every call.
    makers.director = [] { return std::make_unique<AvgGameRunDirector>(); };
    return makers;
}
