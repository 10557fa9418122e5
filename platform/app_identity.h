// The process's identity on the desktop: the name the window system groups its windows
// by (on X11 the windows' class), set once at start, before the window backend starts.
// Backends read it; empty leaves the window system's default (the program name).
#pragma once
#include <string>

namespace plat {

void SetApplicationId(const std::string& id);
const std::string& ApplicationId();

}  // namespace plat
