#include "tools/picture_tool/png_file.h"

#include <png.h>

#include <cstring>

namespace {

bool Finish(png_image& image, bool ok, std::string* error) {
    if (!ok && error) *error = image.message;
    png_image_free(&image);
    return ok;
}

bool Write(const std::string& path, int width, int height, uint32_t format, const void* bytes,
           std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return Finish(image, png_image_write_to_file(&image, path.c_str(), 0, bytes, 0, nullptr) != 0, error);
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return Finish(image, false, error);
    out->alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    return Finish(image, png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0, error);
}

bool WritePng(const std::string& path, const PngPicture& picture, std::string* error) {
    if (picture.alpha)
        return Write(path, picture.width, picture.height, PNG_FORMAT_BGRA, picture.pixels.data(), error);
    std::vector<uint8_t> bgr;
    bgr.reserve(picture.pixels.size() / 4 * 3);
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        bgr.insert(bgr.end(), picture.pixels.begin() + long(i), picture.pixels.begin() + long(i) + 3);
    return Write(path, picture.width, picture.height, PNG_FORMAT_BGR, bgr.data(), error);
}

bool WriteGreyPng(const std::string& path, int width, int height, const uint8_t* grey, std::string* error) {
    return Write(path, width, height, PNG_FORMAT_GRAY, grey, error);
}
