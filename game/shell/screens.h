// The screens the shell opens, each through one small interface, made by a maker the
// application holds. Until a screen's own work lands, a stand-in answers in its place:
// the title starts a new game on the first visit and later asks whether to play again
// or leave; the first-start folder question takes the default place; the name question
// keeps the name; the save/load screen, the settings, the gallery and the closing pages
// close at once without a choice.
// A real screen replaces its stand-in's maker; the two are never kept side by side.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "game/shell/run_director.h"
#include "game/shell/title_commands.h"

// The brand logo and the title screen.
class AvgTitleScreen {
public:
    virtual ~AvgTitleScreen() = default;
    virtual void ShowBrandLogo() = 0;
    // The title's answer; previous is the loop's last result (AVG_TITLE_NONE the first time).
    virtual AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) = 0;
};

// The save/load screen: mode 0 saves, 1 loads.
class AvgSaveLoadScreen {
public:
    virtual ~AvgSaveLoadScreen() = default;
    virtual void SetSelectedPath(const std::string& path) = 0;
    // False when, loading, a save was chosen and confirmed (then GetSelectedPath names it).
    virtual bool Run(int mode) = 0;
    virtual std::string GetSelectedPath() = 0;
};

// The settings sheet; page null or an unknown name opens the first page.
class AvgConfigScreen {
public:
    virtual ~AvgConfigScreen() = default;
    virtual void Show(const char* page) = 0;
};

// The gallery of pictures and scenes.
class AvgGalleryScreen {
public:
    virtual ~AvgGalleryScreen() = default;
    virtual void Build(int page) = 0;
    virtual void Run() = 0;
};

// The pages shown after an ending.
class AvgSpecPages {
public:
    virtual ~AvgSpecPages() = default;
    virtual void Show(bool reachedBefore, const char* exitCode) = 0;
};

// The first-start question of where saves go: "" for the default place, else a folder.
class AvgSaveFolderQuestion {
public:
    virtual ~AvgSaveFolderQuestion() = default;
    virtual std::string Ask() = 0;
};

// The hero's name: the three-button question (0 keep the name, 1 enter a new one, 2 back
// to the default one) and the entry dialog, which runs as a modeless dialog known by its
// id while the game's frames go on.
class AvgNameEntry {
public:
    virtual ~AvgNameEntry() = default;
    virtual int Ask(const char* text) = 0;
    // Opens the dialog on the names; its id, or 0 when it cannot be made.
    virtual int32_t OpenDialog(const std::string& first, const std::string& last) = 0;
    // Runs it to its end; the names it leaves (unchanged when cancelled).
    virtual void RunDialog(std::string* first, std::string* last) = 0;
};

struct AvgScreenMakers {
    std::function<std::unique_ptr<AvgTitleScreen>()> title;
    std::function<std::unique_ptr<AvgSaveLoadScreen>()> saveLoad;
    std::function<std::unique_ptr<AvgConfigScreen>()> config;
    std::function<std::unique_ptr<AvgGalleryScreen>()> gallery;
    std::function<std::unique_ptr<AvgSpecPages>()> specPages;
    std::function<std::unique_ptr<AvgSaveFolderQuestion>()> saveFolder;
    std::function<std::unique_ptr<AvgNameEntry>()> nameEntry;
    // The game's director for a run; empty, or a maker that answers null, when the
    // program has none: then no game can run.
    std::function<std::unique_ptr<AvgRunDirector>()> director;

    // Every screen maker set to its stand-in; the game's own director.
    static AvgScreenMakers StandIns();
};
