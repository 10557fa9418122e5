// The gallery of the sample game in the real window, for the window smoke test to
// photograph: the first page of pictures with seen and unseen thumbnails, or, with
// SCENE_GALLERY=viewer, the full-screen viewer showing the wide picture. The game runs
// from the built sample data with settings of its own (saves in a folder beside them);
// the scene waits for input until the process is asked to end, then exits 0.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/scenario/scenario.h"
#include "game/screens/memory_screen.h"
#include "game/shell/app_class.h"
#include "tests/scenes/scene_main.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

class GallerySceneApp final : public AppClass {
public:
    HRESULT Init() override {
        const fs::path here = fs::current_path() / "gallery_scene";
        fs::create_directories(here / "saves");
        std::ifstream original(fs::path(gear_test::SampleDataDir()) / "config.org");
        std::ofstream settings(here / "config.cfg");
        settings << original.rdbuf() << "\n[config]\nsavedest=" << (here / "saves").string() << "\n";
        settings.close();
        gear_test::CopySampleData(here / "game");
        fs::current_path(here / "game");
        LoadConfig((here / "config.cfg").c_str());
        RegisterScenarioFactory();
        return AppClass::Init();
    }
    HRESULT Main() override {
        if (FAILED(InitGame())) return E_FAIL;
        IGCDBNode* global = GetPlayer()->GetGlobalNode();
        // Pictures 1 and 3 of the first group, and 21 on the second page; 11 unseen.
        for (const char* seen : {"/cg/1", "/cg/3", "/cg/21"}) global->CreateLong(seen)->SetValue(1);
        AVGMemoryScreen screen;
        screen.Build(0);
        if (const char* mode = std::getenv("SCENE_GALLERY"); mode && std::strcmp(mode, "viewer") == 0) {
            MemoryCgGroup wide;
            wide.numbers[0] = 3;
            wide.seen = 0x1;
            screen.ShowCgGroup(screen.CgPage(0), &wide);
        }
        screen.Run();
        return S_OK;
    }
};

}  // namespace

int main() { return RunScene<GallerySceneApp>("gallery scene"); }
