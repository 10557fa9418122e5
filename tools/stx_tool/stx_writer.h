// Writing a layered standing-picture file: the description's tree ("info", a "CDBD"
// configuration tree) and one PGX entry per layer ("NAME.pgx") in the engine's packed
// archive. PNG pictures are decoded by the engine's PNG loader and stored as PGX with
// their alpha; PGX files are stored as they are. Needs the engine's registry.
#pragma once
#include <string>

#include "engine/stream/i_stream.h"
#include "tools/stx_tool/stx_description.h"

// The archive of a checked description into out; pictures are read from folder.
// False with a reason in *error (a missing or unreadable picture, a picture whose size
// is not its layer's rectangle).
bool WriteStxArchive(const StxDescription& description, const std::string& folder, IGStream* out, std::string* error);

// Reads the description file, builds the archive and puts it at outPath in one step
// (temporary file, then rename); nothing is written on any error.
bool MakeStxFile(const std::string& descriptionPath, const std::string& outPath, std::string* error);
