// A contact sheet: every picture of the game scaled into a grid with its name below, on a
// checkerboard so that transparent parts show.
#pragma once
#include <string>
#include <vector>

// Each entry is "CAPTION=PNGFILE".
bool WriteContactSheet(const std::string& out, const std::vector<std::string>& entries, std::string* error);
