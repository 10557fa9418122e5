// The game on the platform that start-up installed: the registry, the application with
// the game's identity, the settings file, one run, and the window position and screen
// mode written back.
#pragma once
#include <string>
#include <vector>

class GearApp;

// The settings file: "config.cfg" here, else in the per-user folder, made there from
// the pristine "config.org" beside the program on the first start. Never searched for
// anywhere else. Empty when there is none; logFolder gets the per-user folder it lies in.
std::string FindConfig(GearApp& app, std::string& logFolder);

// The lock that keeps a second copy from starting.
inline constexpr char kInstanceLockName[] = "QuillbraeOrv_APP";

// One run of the game; windowed tells whether the window backend could start. Answers
// the process's exit code: 0 after a run (or at once when another copy runs), non-zero
// when it could not start, the reason shown in a box and on stderr. arguments: the
// program's arguments after its name, Shift-JIS; the engine reads its switches from them.
int RunGame(bool windowed, const std::vector<std::string>& arguments = {});
