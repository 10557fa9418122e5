// The game's packed archives: every file under a folder becomes an entry under its path
// relative to the folder ("parts/title/btn.pgx"), in name order.
#pragma once
#include <string>

bool PackFolder(const std::string& folder, const std::string& archive, std::string* error);
