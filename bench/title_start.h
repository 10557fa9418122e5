// What the benchmarks that start the game up to its title share: a job that ends the
// title's first frame, and a folder of the process's own for the per-user files.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/app/app.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "game/shell/app_class.h"
#include "tests/support/build_paths.h"

// Ends the title's first frame: the frame after the parts joined the tree asks to quit.
class FirstTitleFrame final : public GearJob {
public:
    explicit FirstTitleFrame(GearApp* app) : app_(app) {}
    void Step() override {
        GearRootJob* root = GetRoot();
        GearJobEnum* walk = root->EnumBegin();
        while (GearJob* job = root->EnumNext(walk))
            if (dynamic_cast<TitleBg*>(job)) app_->RequestQuit(0);
        root->EnumEnd(walk);
    }

private:
    GearApp* app_;
};

// The per-user folders and the settings of the starts, in a folder of the process's own
// (named after the benchmark); the process works in the sample data folder.
struct StartFolder {
    explicit StartFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        namespace fs = std::filesystem;
        fs::create_directories(path);
        fs::copy_file(fs::path(gear_test::SampleDataDir()) / "config.org", path / "config.cfg", fs::copy_options::overwrite_existing);
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        fs::current_path(gear_test::SampleDataDir());
    }
    ~StartFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// Starts the game with the settings file given on the current platform and runs it until
// the title's first frame has been drawn.
inline void RunToFirstTitleFrame(const std::filesystem::path& config) {
    GearInterfaceMng registry;
    RegisterScenarioFactory();
    GearAppInfo info;
    info.enableD3D = true;
    info.appName = "bench";
    ref_ptr<AppClass> app(new AppClass());
    app->SetAppInfo(&info, nullptr);
    app->Screens().title = MakeGameTitle;
    app->LoadConfig(config.c_str());
    app->Init();
    GearRegisterApp(app.Get());
    app->InitGame();
    ref_ptr<FirstTitleFrame> probe(new FirstTitleFrame(app.Get()));
    app->GetRootJob()->AddChild(probe.Get(), 0);
    try {
        app->RunTitle(AVG_TITLE_NONE);
    } catch (const GearAppQuitException&) {
    }
    GearRegisterApp(nullptr);
    app->Shutdown();
}
