// Conversions between PNG files and the engine's picture files. Each needs the engine's
// registry (made by the caller) and answers false with a reason in *error.
#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/i_cdb_node.h"
#include "tools/picture_tool/png_file.h"

struct PgxOptions {
    enum class Alpha { FromPng, On, Off };
    Alpha alpha = Alpha::FromPng;
    // Information blocks: name and the file holding the block's bytes.
    std::vector<std::pair<std::string, std::string>> blocks;
    // Values of the "info" tree: path and value (a whole number is stored as a number).
    std::vector<std::pair<std::string, std::string>> info;
};

// Writes the picture by the name's ending: PGX (with the info tree as its "info" block when
// given), PNG or JPEG.
bool SavePicture(const PngPicture& picture, IGCDBNode* info, const std::string& path, std::string* error);
bool PngToPgx(const std::string& png, const std::string& pgx, const PgxOptions& options, std::string* error);
// The map of the picture's luminance, weighted by its alpha when the PNG has one.
bool PngToAmap(const std::string& png, const std::string& amap, std::string* error);
// A PGX (colour) or an AMAP (grey) file as PNG.
bool PictureToPng(const std::string& in, const std::string& png, std::string* error);
// The file's header and information blocks (the "info" tree in full) as text.
bool DescribePicture(const std::string& in, std::ostream& out, std::string* error);
