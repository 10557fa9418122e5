// The process's argument vector, program path first, as the engine's Shift-JIS text.
#pragma once
#include <string>
#include <vector>

namespace plat {

// Read from the kernel's record of the process (so no caller has to pass argv along);
// empty when it cannot be read.
std::vector<std::string> ProcessArguments();

}  // namespace plat
