// Pictures drawn from SVG sources. A layer the game looks up is a <rect class="layer">
// whose id is the layer's name ("%text", "win"); further entries of the same layer add
// ".1", ".2" ... to the name, and data-option="..." gives the entry's option text. Those rects only mark places:
// they are taken out before the picture is drawn. The root element may carry
// data-cells="N": the picture is then a strip of N equal cells side by side.
#pragma once
#include <string>
#include <vector>

#include "tools/picture_tool/png_file.h"

struct SvgLayer {
    std::string name;  // "%text"
    int index = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string option;
};

struct SvgPicture {
    PngPicture pixels;  // straight alpha; alpha set only when some pixel is not opaque
    std::vector<SvgLayer> layers;
    int cells = 0;      // 0: no strip
};

// Finds and removes the layer rects of an SVG text. False with a reason when a layer rect
// is malformed (a transform, a missing size, an index given twice).
bool TakeSvgLayers(std::string* svg, std::vector<SvgLayer>* layers, int* cells, std::string* error);

// Reads, lays out and draws the file, scaled (layers too). Fonts come from the system (the
// IPA fonts).
bool RenderSvg(const std::string& path, SvgPicture* out, std::string* error, double scale = 1.0);

// The picture's information tree (LayerInfo, PgxInfo) and the file by its ending.
bool WriteSvgPicture(const SvgPicture& picture, const std::string& out, std::string* error);
