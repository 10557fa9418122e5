/*
 * Reads the program's arguments for help and developer switches, writes the usage text, finds the
 * settings file and runs one game. A single table of developer switches feeds the argument parser
 * and the usage text, and it also shapes the message and exit code when another copy holds the
 * instance lock. RunGame takes that lock first. It then sets the desktop identity and the class
 * registrar, and builds the registry and the application inside an inner block. There it fills the
 * application's info, name, command line and start command, finds the settings through FindConfig,
 * and either shows a failure box or loads the settings, runs, and saves them back.
 */
#include "game/shell/shell.h"

#include <cstdio>

#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/parse/command_line.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "game/shell/app_class.h"
#include "game/shell/game_identity.h"
#include "platform/app_identity.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"

namespace {

// One developer switch: the exact argument text, the title command it starts, and its line in the
// usage text.
struct DeveloperSwitch {
    const char* name;
    AVG_TITLE_RESULT command;
    const char* help;
};

// ShellUsage prints these in this order. Matching is by whole-string equality, so "--preview"
// never matches "--preview-name".
constexpr DeveloperSwitch kDeveloperSwitches[] = {
    {"--check-scenario", AVG_TITLE_SCRIPT_CHECK, "check every scenario into debug.txt, with the file checks"},
    {"--check-scenario-nofile", AVG_TITLE_SCRIPT_CHECK_NOFILE, "the same without checking that files exist"},
    {"--preview", AVG_TITLE_DEBUG, "show scenario rows sent by the preview sender as they come"},
    {"--preview-name", AVG_TITLE_DEBUG_NAME, "the same, asking the hero's name first"},
};

// The developer switch among the arguments (the last one given), or null.
const DeveloperSwitch* DeveloperSwitchAsked(const std::vector<std::string>& arguments) {
    const DeveloperSwitch* asked = nullptr;
    // The outer loop runs over the arguments, so a later match overwrites an earlier one:
    // "--preview --check-scenario" gives AVG_TITLE_SCRIPT_CHECK.
    for (const std::string& argument : arguments)
        for (const DeveloperSwitch& entry : kDeveloperSwitches)
            if (argument == entry.name) asked = &entry;
    return asked;
}

}  // namespace

ShellOptions ParseShellOptions(const std::vector<std::string>& arguments) {
    ShellOptions options;
    // "--help" or "-h" anywhere sets help; arguments the shell does not know are skipped here.
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") options.help = true;
    // startCommand keeps AVG_TITLE_NONE when no developer switch is given.
    if (const DeveloperSwitch* asked = DeveloperSwitchAsked(arguments)) options.startCommand = asked->command;
    return options;
}

std::string ShellUsage() {
    std::string text =
        "usage: quillbrae [switch]\n"
        "Plays the game from the current folder (its config.org or config.cfg).\n"
        "Developer modes (entered instead of the first title screen):\n";
    for (const DeveloperSwitch& entry : kDeveloperSwitches) {
        char line[160];
        // The name is padded to 26 columns so every help text starts in one column; a line longer
        // than 159 characters is cut by snprintf.
        std::snprintf(line, sizeof line, "  %-26s %s\n", entry.name, entry.help);
        text += line;
    }
    text +=
        "Engine switches:\n"
        "  no3d, nod3d                draw without the accelerated presenter\n"
        "  --help                     this text\n";
    return text;
}

bool PrintUsageIfAsked(const std::vector<std::string>& arguments) {
    if (!ParseShellOptions(arguments).help) return false;
    std::fputs(ShellUsage().c_str(), stdout);
    return true;
}

// The order of the search: config.cfg in the current folder wins and leaves logFolder as the
// caller passed it. Without a special-folder object the result is empty. Otherwise the per-user
// copy is used, made from config.org when it is absent.
std::string FindConfig(GearApp& app, std::string& logFolder) {
    if (plat::IsFile("config.cfg")) return "config.cfg";
    GearSpecialFolder* folders = app.GetSpecialFolder();
    if (!folders) return {};
    // A bare name: the per-user folder could not be made, so the settings stay here.
    const std::string path = folders->GetAppDataPath("config.cfg");
    if (!plat::IsFile(path)) {
        if (!plat::IsFile("config.org")) return {};
        // A read-only original must still give a file the position can be written to.
        plat::CopyToNewFile("config.org", path);
        // A copy that failed leaves no file, so the result is empty rather than a path that cannot
        // be read.
        if (!plat::IsFile(path)) return {};
        if (path == "config.cfg")
            plat::SayOnStderr("quillbrae: the per-user settings folder cannot be made: the settings are kept in "
                              "config.cfg of the current folder\n");
    }
    // logFolder is set only on this per-user route.
    logFolder = folders->GetAppDataPath("");
    return path;
}

void SetDesktopIdentity() { plat::SetApplicationId(kAppUserModelId); }

int RunGame(bool windowed, const std::vector<std::string>& arguments, const AvgScreenMakers& screens) {
    // One copy at a time: a second returns at once, leaving the first its settings and logs.
    // A developer mode asked for did not run: a script must not take that for a clean check.
    plat::SingleInstance instance;
    // The run stops only when the lock is both not acquired and held elsewhere; a failed Acquire
    // for any other reason lets the run go on without the lock.
    if (!instance.Acquire(kInstanceLockName) && instance.HeldElsewhere()) {
        const DeveloperSwitch* mode = DeveloperSwitchAsked(arguments);
        if (!mode) {
            plat::SayOnStderr("quillbrae: another copy is already running\n");
            return 0;
        }
        plat::SayOnStderr(std::string("quillbrae: another copy is already running: ") + mode->name + " did not run\n");
        return 1;
    }
    SetDesktopIdentity();
    GearSetClassRegistrar(GearRegisterFactories);
    int result = 0;
    {
        // The registry and the application's reference end with this block, before the exit code
        // is returned.
        GearInterfaceMng registry;
        GearAppInfo info;
        FillGameAppInfo(&info);

        ref_ptr<AppClass> app(new AppClass());
        app->Screens() = screens;
        app->SetAppInfo(&info, nullptr);
        std::string commandLine;
        // Joined with single spaces: {"a", "b"} gives "a b", and no arguments give "".
        for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + argument;
        app->SetName(commandLine.c_str());
        app->SetCommandLine(GearCommandLine(arguments));
        app->SetStartCommand(ParseShellOptions(arguments).startCommand);
        std::string logFolder;
        const std::string config = FindConfig(*app, logFolder);
        // A missing settings file is reported before a missing window, so a run with neither shows
        // only the settings message.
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
            RegisterScenarioFactory();
            result = app->Run();
            // The settings are saved whatever Run returned.
            app->SaveConfig();
        }
    }
    return result;
}
