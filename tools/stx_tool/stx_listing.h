// A listing of a layered standing-picture file: its canvas, its description tree and
// each layer's entry, rectangle, option and picture. Needs the engine's registry.
#pragma once
#include <ostream>
#include <string>

bool ListStxFile(const std::string& path, std::ostream& out, std::string* error);
