/*
 * Joins test images into one picture: each image's pixels sit side by side, each followed by one
 * magenta column, and rows below a shorter image are magenta too.
 */
#include <algorithm>

#include "font_fixture.h"
#include "tests/support/pictures.h"

std::string WriteGlyphStripPng(const std::string&, const std::vector<IGBg*>& images) {
    int width = 0, height = 0;
    for (IGBg* image : images) {
        // Each image adds one column for its separator; widths 10 and 14 give 26.
        width += image->GetSize()->cx + 1;
        height = std::max<int>(height, image->GetSize()->cy);
    }
    // The glyphs side by side, each followed by a magenta column.
    std::vector<uint32_t> strip;
    strip.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (IGBg* image : images) {
            const SIZE* s = image->GetSize();
            for (int x = 0; x <= s->cx; ++x)
                strip.push_back((x < s->cx && y < s->cy) ? image->GetLineTableConst()[y][x] : 0xFFFF00FFu);
        }
    }
    return gear_test::SaveTestPicture({strip}, width, height);
}
