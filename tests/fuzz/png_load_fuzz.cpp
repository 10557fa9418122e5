// Loading a PNG picture from any bytes (see picture_fuzz.h).
#include <png.h>

#include "engine/codec/png_loader.h"
#include "picture_fuzz.h"

namespace {
// Seeds made once in LLVMFuzzerInitialize, one picture per call there. Input takes the bytes as a
// file when their first two bytes match a seed's first two. Otherwise byte 0's low six bits,
// modulo the seed count, pick the seed to edit.
std::vector<picture_fuzz::Bytes> seeds;

// A small picture of the colour type, with a text chunk (and a transparency chunk for
// a palette), written through the library.
picture_fuzz::Bytes Written(int colorType, int depth, bool interlaced) {
    constexpr int kSide = 9;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    picture_fuzz::Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<picture_fuzz::Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    // Every seed is 9 by 9; with Adam7 the rows are spread over seven passes, otherwise one.
    png_set_IHDR(png, info, kSide, kSide, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{1, 2, 3}, {200, 100, 50}};
    png_byte alpha[1] = {7};
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 2);
        // One transparency entry gives palette index 0 an alpha of 7, so the palette seed reaches
        // the loader's alpha path.
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("info");
    text.text = const_cast<char*>("x=1");
    text.text_length = 3;
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    // Returns the pass count, 7 when interlaced and 1 otherwise. Each pass writes all kSide rows
    // and the library keeps the pixels that pass needs.
    const int passes = png_set_interlace_handling(png);
    picture_fuzz::Bytes row(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < kSide; ++y) {
            // Colour type 3 is the palette. Masking with 0x11 keeps both 4-bit indices of a byte
            // at 0 or 1 (0xFF & 0x11 = 0x11), inside the two-entry palette.
            for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 37 + y * 11) & (colorType == 3 ? 0x11 : 0xFF);
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    seeds.push_back(Written(PNG_COLOR_TYPE_RGB_ALPHA, 8, false));
    seeds.push_back(Written(PNG_COLOR_TYPE_GRAY, 16, true));
    seeds.push_back(Written(PNG_COLOR_TYPE_PALETTE, 4, false));
    seeds.push_back(Written(PNG_COLOR_TYPE_GRAY_ALPHA, 8, true));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // true: a PNG load that works must also put the stream back at 0.
    picture_fuzz::Check(CLSID_GearPNGLoader, picture_fuzz::Input(data, size, seeds), true);
    return 0;
}
