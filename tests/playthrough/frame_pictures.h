// Small pictures of the game's frame for the playthrough: the frame shrunk by whole
// steps, read from and written to PNG files, compared within a tolerance (the clock on a
// save slot or a font's hinting may move a few pixels by one), and laid out on a contact
// sheet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace playthrough {

// Opaque RGB, three bytes a pixel, rows top-down.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Empty() const { return rgb.empty(); }
};

// Each output pixel the average of a factor × factor block of the 0xAARRGGBB frame.
Picture Shrink(const std::vector<uint32_t>& frame, int width, int height, int factor);

// False when the file is missing or not a PNG; the picture is then left empty.
bool ReadPng(const std::string& path, Picture* out);
// Makes the folders above the file first.
bool WritePng(const std::string& path, const Picture& picture);

struct PictureDifference {
    bool sameSize = false;
    double meanDifference = 0;  // over every channel of every pixel, 0 to 255
    double farShare = 0;        // share of pixels with a channel more than kFarStep off
    // Share of pixels of either picture that no pixel of the other matches within kFarStep
    // at their place or one step around it: what a page's other line, a name plate or
    // another picture adds, which a share of the whole screen lets through.
    double unmatchedShare = 0;
    static constexpr int kFarStep = 48;
    // Within the tolerance of the playthrough's pictures.
    bool Close() const {
        return sameSize && meanDifference <= 4.0 && farShare <= 0.03 && unmatchedShare <= 0.001;
    }
};
PictureDifference Compare(const Picture& got, const Picture& want);

// The pictures in rows of columns, gap pixels of dark grey between and around them.
Picture ContactSheet(const std::vector<Picture>& pictures, int columns, int gap);

}  // namespace playthrough
