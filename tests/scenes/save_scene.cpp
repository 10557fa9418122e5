// The save/load screen in the real window, for the window smoke test to photograph: the
// game's own program runs from a title that starts a new game at once to its first page,
// where this scene's director makes a few saves (each over a differently coloured screen,
// for its thumbnail) in a save folder of its own, then opens the screen. SCENE_SAVE
// chooses the look: "save" (the default) picks the first slot so the preview panel shows
// it; "load" opens the automatic-save page and picks its newest save. The screen stays
// until the process is asked to end.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/i_app.h"
#include "engine/base/diagnostics.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite_bg.h"
#include "game/screens/game_screens.h"
#include "game/screens/save_load_screen.h"
#include "game/screens/save_slots.h"
#include "game/shell/shell.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"
#include "tests/scenes/scene_main.h"
#include "tests/screens/saving_director.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Picks a slot (and first a page) once the screen waits in its loop.
class SlotPicker final : public GearJob {
public:
    explicit SlotPicker(bool loadMode) : loadMode_(loadMode) {}
    void Step() override {
        const AVGSaveLoadScreen::View* view = AVGSaveLoadScreen::Current();
        if (!view || !view->looping || done_) return;
        const int page = loadMode_ ? 6 : 0;
        if (view->page != page) {
            view->pageButtons[page]->SetOn(true);
            return;
        }
        AVGSaveDataItem* first = view->lists[page]->Item(0);
        if (!first || !first->Info().loaded) return;
        first->SetOn(true);
        done_ = true;
    }

private:
    bool loadMode_;
    bool done_ = false;
};

// Goes straight into a new game, where the scene's director takes over.
class NewGameTitle final : public AvgTitleScreen {
public:
    void ShowBrandLogo() override {}
    AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) override {
        return previous == AVG_TITLE_NONE ? AVG_TITLE_NEWGAME : AVG_TITLE_EXIT;
    }
};

// One save over a screen of a sky colour above a sea colour.
void SaveOver(SavingDirector* director, const std::string& path, uint32_t sky, const char* title, const char* text,
              const char* kind) {
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    ref_ptr<GearSpriteBox> top(new GearSpriteBox()), bottom(new GearSpriteBox());
    top->SetSize(800, 360);
    top->SetColor(0xFF000000u | sky);
    bottom->SetPosition(0, 360, 0);
    bottom->SetSize(800, 240);
    bottom->SetColor(0xFF605020u);
    root->AddChild(top.Get(), 100);
    root->AddChild(bottom.Get(), 100);
    for (int i = 0; i < 3; ++i) AppFrameStep();
    director->player->UpdateThumbnail();
    director->title = GearSjis(title);
    director->text = GearSjis(text);
    director->player->SaveGame(path.c_str(), kind);
    top->Detach();
    bottom->Detach();
}

void MakeSaves(SavingDirector* director) {
    const std::string first = AVGSaveLoadScreen::PagePaths(0)[0];
    const std::string folder = first.substr(0, first.size() - std::string("save01.sav").size());
    SaveOver(director, folder + "save01.sav", 0xD09060u, "第一章　灯台守の娘", "（笑）ほら、あの灯りが見える？", nullptr);
    SaveOver(director, folder + "save02.sav", 0x4070C0u, "第二章　嵐の夜", "波が高くなってきた。", nullptr);
    SaveOver(director, folder + "save05.sav", 0x203060u, "第三章　帰ってきた舟と小さな約束", "夜が明けた。", nullptr);
    const time_t now = std::time(nullptr);
    const uint32_t skies[4] = {0x80C0A0u, 0xC06080u, 0x6090D0u, 0xE0C060u};
    for (int i = 0; i < 4; ++i) {
        const std::string path = folder + "auto" + std::to_string(i) + ".sav";
        SaveOver(director, path, skies[i], "自動セーブ", "潮の香り。", "autosave");
        const timespec times[2] = {{now - 3600 * (4 - i), 0}, {now - 3600 * (4 - i), 0}};
        utimensat(AT_FDCWD, plat::ToFileSystemPath(path).c_str(), times, 0);
    }
}

}  // namespace

int main() {
    // Saves go to a folder of the scene's own beside where it starts; the game reads its
    // data from a copy there.
    const fs::path data = fs::current_path() / "save_scene";
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    gear_test::CopySampleData(data / "game");
    fs::current_path(data / "game");

    plat::SdlPlatform platform;
    if (!platform.Init()) return 1;
    plat::SdlMessageSink boxes(platform);
    plat::SetCurrentPlatform(&platform);
    plat::SetMessageSink(&boxes);
    const char* kind = std::getenv("SCENE_SAVE");
    const bool loadMode = kind && std::string(kind) == "load";
    ref_ptr<SavingDirector> director(new SavingDirector());
    director->action = [&] {
        MakeSaves(director.Get());
        plat::DebugOutput(kSceneShownLine);
        ref_ptr<SlotPicker> picker(new SlotPicker(loadMode));
        GearFindService<GearRootJob>(IID_GearRootJob)->AddChild(picker.Get(), 5000);
        for (;;) AVGSaveLoadScreen().Run(loadMode ? 1 : 0);
    };
    AvgScreenMakers screens = AvgGameScreens();
    screens.director = [&] { return std::make_unique<SavingRun>(director.Get()); };
    screens.title = [] { return std::make_unique<NewGameTitle>(); };
    const int result = RunGame(true, {}, screens);
    plat::SetMessageSink(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
