// The text description of a layered standing-picture file, one statement a line:
//   canvas L T R B
//   layer NAME FILE L T R B [option=TEXT]
//   cloth BASE NAME LAYER
//   face N BASE LAYER [LAYER ...]
//   set L T R B
// '#' starts a comment line; blank lines are ignored. FILE is relative to the
// description's folder. Names are ASCII without path separators.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct StxRect {
    std::array<int, 4> v{};  // left, top, right, bottom
    // Wide: the corners are any ints, their distance need not be one.
    int64_t Width() const { return int64_t(v[2]) - v[0]; }
    int64_t Height() const { return int64_t(v[3]) - v[1]; }
};

struct StxLayerLine {
    int line = 0;
    std::string name;
    std::string file;  // as written, relative to the description's folder
    StxRect rect;
    std::optional<std::string> option;
};

struct StxClothLine {
    int line = 0;
    int base = 0;
    std::string name;
    std::string layer;
};

struct StxFaceLine {
    int line = 0;
    int face = 0;
    int base = 0;
    std::vector<std::string> layers;
};

struct StxDescription {
    std::optional<StxRect> canvas;
    std::optional<StxRect> set;
    std::vector<StxLayerLine> layers;
    std::vector<StxClothLine> cloths;
    std::vector<StxFaceLine> faces;
};

// Reads and checks the whole text: every line's form, names, numbers and that every
// layer a cloth or face names is described. False with "LINE: reason" in *error.
bool ParseStxDescription(const std::string& text, StxDescription* out, std::string* error);
