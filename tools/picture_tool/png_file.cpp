/*
 * Reads PNG files through the engine's own PNG loader and writes them with libpng's simplified
 * png_image interface, both in PngPicture's 32-bit blue, green, red, alpha layout. ReadPng loads
 * the whole file into memory, hands it to the loader as a memory stream and copies the decoded
 * rows out. WritePng and WriteGreyPng go through Write, which fills a png_image and leaves Finish
 * to report libpng's message and free the image.
 */
#include "tools/picture_tool/png_file.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/codec/png_loader.h"
#include "engine/stream/mem_stream.h"

namespace {

// The message is copied before png_image_free, and the free runs whether the write worked or not.
bool Finish(png_image& image, bool ok, std::string* error) {
    if (!ok && error) *error = image.message;
    png_image_free(&image);
    return ok;
}

bool Write(const std::string& path, int width, int height, uint32_t format, const void* bytes,
           std::string* error) {
    png_image image;
    // The simplified interface wants a zeroed png_image with only version, size and format set;
    // the row stride of 0 passed below means rows packed with no gap.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return Finish(image, png_image_write_to_file(&image, path.c_str(), 0, bytes, 0, nullptr) != 0, error);
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* out, std::string* error) {
    // The engine's own loader: the stored values as the game will show them, never
    // converted by the file's gamma.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets failbit together with eofbit, so only a failure without eof counts
    // as unreadable. A file that would not open gives that failure. An empty file passes this test
    // and is refused below as not a PNG.
    if (!in && !in.eof()) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    ref_ptr<IGStream> stream(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ref_ptr<GearPNGLoader> loader(new GearPNGLoader());
    IGBg* raw = nullptr;
    if (bytes.empty() || loader->CanLoad(stream.Get()) != S_OK || FAILED(loader->Load(stream.Get(), &raw, false)) ||
        !raw) {
        if (error) *error = path + " is not a PNG file that can be read";
        return false;
    }
    ref_ptr<IGBg> image(raw);
    raw->Release();
    const SIZE* size = image->GetSize();
    out->width = size->cx;
    out->height = size->cy;
    out->alpha = image->HasAlpha();
    out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 4);
    const auto* bits = static_cast<const uint8_t*>(static_cast<const void*>(image->GetBitsConst()));
    const size_t row = static_cast<size_t>(out->width) * 4;
    // The source is stepped by the image's pitch, and only width × 4 bytes of each row are taken:
    // for a width of 3, 12 bytes a row.
    for (int y = 0; y < out->height; ++y)
        std::memcpy(out->pixels.data() + row * static_cast<size_t>(y),
                    bits + static_cast<size_t>(image->GetPitch()) * static_cast<size_t>(y), row);
    // The engine leaves the fourth byte of a picture without alpha unset; here it is opaque.
    if (!out->alpha)
        for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 0xFF;
    return true;
}

bool WritePng(const std::string& path, const PngPicture& picture, std::string* error) {
    if (picture.alpha)
        return Write(path, picture.width, picture.height, PNG_FORMAT_BGRA, picture.pixels.data(), error);
    std::vector<uint8_t> bgr;
    bgr.reserve(picture.pixels.size() / 4 * 3);
    // Keeps the first three bytes of each pixel and drops the fourth: two pixels, 8 bytes, become
    // 6. The bound takes only whole four-byte groups.
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        bgr.insert(bgr.end(), picture.pixels.begin() + long(i), picture.pixels.begin() + long(i) + 3);
    return Write(path, picture.width, picture.height, PNG_FORMAT_BGR, bgr.data(), error);
}

bool WriteGreyPng(const std::string& path, int width, int height, const uint8_t* grey, std::string* error) {
    return Write(path, width, height, PNG_FORMAT_GRAY, grey, error);
}
