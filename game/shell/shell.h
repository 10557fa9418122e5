// The program: the registry, the game's application with its identity, the settings
// file, one run, and the window position and screen mode written back; and the
// command line's developer switches.
#pragma once
#include <string>
#include <vector>

#include "game/shell/screens.h"
#include "game/shell/title_commands.h"

class GearApp;

// The settings file: "config.cfg" here, else in the per-user folder, made there from
// the pristine "config.org" beside the program on the first start. Never searched for
// anywhere else. Empty when there is none; logFolder gets the per-user folder it lies in.
std::string FindConfig(GearApp& app, std::string& logFolder);

// The lock that keeps a second copy from starting.
inline constexpr char kInstanceLockName[] = "QuillbraeOrv_APP";

// What the command line asks of the program beyond the engine's own switches.
struct ShellOptions {
    bool help = false;
    // The title command the loop acts on first (a developer mode), or none.
    AVG_TITLE_RESULT startCommand = AVG_TITLE_NONE;
};
// Arguments without the program path. Switches the shell does not know are the engine's.
ShellOptions ParseShellOptions(const std::vector<std::string>& arguments);
// The usage text of --help.
std::string ShellUsage();
// Prints the usage on stdout when the arguments ask for it (--help); true then.
bool PrintUsageIfAsked(const std::vector<std::string>& arguments);

// Tags the process for the desktop (the taskbar identity); before the window backend starts.
void SetDesktopIdentity();

// One run of the game; windowed tells whether the window backend could start. Answers
// the process's exit code: 0 after a run (or at once when another copy runs), non-zero
// when it could not start, the reason shown in a box and on stderr, when the run ran out
// of memory, or when another copy runs and a developer mode was asked for. arguments: the
// program's arguments after its name, Shift-JIS; the engine reads its switches from them.
// screens: the makers the application opens its screens and its director with.
int RunGame(bool windowed, const std::vector<std::string>& arguments = {},
            const AvgScreenMakers& screens = AvgScreenMakers::StandIns());
