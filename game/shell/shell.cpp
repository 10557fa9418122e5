#include "game/shell/shell.h"

#include <cstdio>

#include "engine/app/app.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/scenario.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"

namespace {

// The window's menu bar: the screen mode, as the window's own commands set it.
class ShellMenubar final : public GearMenubar {
public:
    explicit ShellMenubar(IGWindow* window) : window_(window) {
        AddScreenItem(GearSjis("画面(&V)\\ウィンドウ表示(&W)"), GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_FIRST,
                      GEAR_CMD_WINDOW);
        AddScreenItem(GearSjis("画面(&V)\\フルスクリーン表示(&F)\tAlt+Enter"),
                      GEAR_MENU_COMMAND | GEAR_MENU_RADIO | GEAR_MENU_GROUP_LAST, GEAR_CMD_FULL32);
    }
    // Checks the mode in force; the tree changes only when the mode did.
    void Refresh() override {
        auto display = GearFindService<IGDisplay>(IID_IGDisplay);
        if (!display.Get()) return;
        bool full = false;
        display->GetScreenMode(nullptr, nullptr, nullptr, &full);
        IGCDBNode* item = FindItemByCommand(full ? fullId_ : windowId_, RootMenu());
        if (item && !(GetItemStatus(item) & GEAR_MENU_CHECKED))
            SetItemState(item, (GetItemStatus(item) & ~GEAR_MENU_UNCHECKED) | GEAR_MENU_CHECKED);
    }

private:
    void AddScreenItem(const std::string& path, int type, int command) {
        // The window's own screen-mode command, which the application carries out.
        ref_ptr<IGMenuCallback> post(new GearMenuCallback([this](unsigned long param, IGCDBNode*) {
            if (plat::Window* hwnd = window_->GetHWND())
                hwnd->Post(plat::Message{plat::Msg::Command, static_cast<uintptr_t>(param), 0});
        }));
        AddItem(nullptr, path.c_str(), type, GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED, post.Get(),
                static_cast<unsigned long>(command));
        IGCDBDataLong* id = FindItem(nullptr, path.c_str()) ? FindItem(nullptr, path.c_str())->FindLong("callback_handle")
                                                            : nullptr;
        (command == GEAR_CMD_WINDOW ? windowId_ : fullId_) = id ? id->GetValue() : 0;
    }

    IGWindow* window_;
    int windowId_ = 0, fullId_ = 0;
};

// Frames until quitting is asked for: every wait of the game looks like this.
class ShellApp final : public GearApp {
public:
    HRESULT Main() override {
        ref_ptr<ShellMenubar> bar(new ShellMenubar(GetWindow()));
        ref_ptr<GearMenubarMng> manager(new GearMenubarMng());
        manager->SetDelays(200, 400);
        GetWindow()->SetMenubar(bar, manager.Get());
        bar->AttachToWindow(GetWindow());
        for (;;) {
            bar->Refresh();
            FrameStep();
        }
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

int RunGame(bool windowed, const std::vector<std::string>& arguments) {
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
        std::string commandLine;
        for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + argument;
        app->SetName(commandLine.c_str());
        app->SetCommandLine(GearCommandLine(arguments));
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
