#include "game/shell/shell.h"

#include <cstdio>

#include "engine/app/app.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"

namespace {

// Frames until quitting is asked for: every wait of the game looks like this.
class ShellApp final : public GearApp {
public:
    HRESULT Main() override {
        for (;;) FrameStep();
    }
};

}  // namespace

std::string FindConfig(GearApp& app, std::string& logFolder) {
    if (plat::IsFile("config.cfg")) return "config.cfg";
    GearSpecialFolder* folders = app.GetSpecialFolder();
    if (!folders) return {};
    const std::string path = folders->GetAppDataPath("config.cfg");
    if (!plat::IsFile(path)) {
        if (!plat::IsFile("config.org") || path == "config.cfg") return {};
        // A read-only original must still give a file the position can be written to.
        plat::CopyToNewFile("config.org", path);
        if (!plat::IsFile(path)) return {};
    }
    logFolder = folders->GetAppDataPath("");
    return path;
}

int RunGame(bool windowed) {
    // One copy at a time: a second returns at once, leaving the first its settings and logs.
    plat::SingleInstance instance;
    if (!instance.Acquire(kInstanceLockName) && instance.HeldElsewhere()) {
        std::fputs("quillbrae: another copy is already running\n", stderr);
        return 0;
    }
    GearSetClassRegistrar(GearRegisterFactories);
    int result = 0;
    {
        GearInterfaceMng registry;
        RegisterScenarioFactory();
        GearAppInfo info;
        info.windowClassName = "Quillbrae_APP_CLASS";
        info.manufacture = "Pelmar Soft";
        info.product = GearSjis("Quillbrae体験版");
        info.appName = info.product;
        info.confirmClose = true;

        ref_ptr<ShellApp> app(new ShellApp());
        app->SetAppInfo(&info, nullptr);
        std::string logFolder;
        const std::string config = FindConfig(*app, logFolder);
        if (config.empty()) {
            plat::ShowFailureBox(
                g_gearErrorMessage.caption,
                GearSjis("アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。"));
            result = 1;
        } else if (!windowed) {
            plat::ShowFailureBox(g_gearErrorMessage.caption, GearSjis("ウィンドウを開けませんでした。"));
            result = 1;
        } else {
            app->LoadConfig(config.c_str());
            if (!logFolder.empty()) app->GetSpecialFolder()->SetLogFolder(logFolder.c_str());
            app->Run();
            app->SaveConfig();
        }
    }
    return result;
}
