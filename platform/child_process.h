// Programs the game starts for the desktop (the browser's opener, the file manager): each is
// started directly, never through a shell, and reaped aside, so the frame loop never waits
// and no finished child lingers. What the game put into its environment for its own
// libraries stays out of theirs.
#pragma once
#include <string>
#include <vector>

namespace plat {

// Sets a variable for the libraries of this process, unless the user set it already (theirs
// stays, and reaches started programs). Only before any thread starts: setenv may move the
// environment under another thread's getenv. True when the variable is the game's own.
bool SetOwnEnvironment(const char* name, const std::string& value);

// Gives a variable SetOwnEnvironment set another value, on any thread: its entry stays where
// it is, so a getenv beside it reads the old value or the new one. False when it is not the
// game's own (the user set it).
bool ChangeOwnEnvironment(const char* name, const std::string& value);

// What a started program gets: this process's environment less what SetOwnEnvironment set.
std::vector<std::string> ChildEnvironment();

// Starts arguments[0] (looked up on PATH) with the rest as its arguments; true when it started.
bool StartProgram(const std::vector<std::string>& arguments);

}  // namespace plat
