// PNG files as 32-bit pictures in the engine's byte order (blue, green, red, alpha).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    int width = 0;
    int height = 0;
    bool alpha = false;              // the file has an alpha channel or a transparent colour
    std::vector<uint8_t> pixels;     // width × height × 4 bytes, rows top to bottom
};

// Any PNG (palette, grey, 16-bit, transparency expanded) read by the engine's loader, so
// the stored values come out as the game shows them, whatever gamma the file names (the
// registry must be up). False with a reason in *error.
bool ReadPng(const std::string& path, PngPicture* out, std::string* error);
// Writes colour, with alpha when picture.alpha is set.
bool WritePng(const std::string& path, const PngPicture& picture, std::string* error);
// Writes one grey byte per pixel.
bool WriteGreyPng(const std::string& path, int width, int height, const uint8_t* grey, std::string* error);
