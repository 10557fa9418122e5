/*
 * Builds the playthrough's small pictures and measures how far two pictures differ. Shrink
 * box-averages a 0xAARRGGBB frame into packed RGB. ReadPng and WritePng go through libpng's
 * simplified API in that same layout. Compare gives three measures: the mean channel difference,
 * the share of pixels with a channel far off, and the share of pixels with no near match within
 * one step in either direction. ContactSheet tiles pictures into a grid.
 */
#include "tests/playthrough/frame_pictures.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace playthrough {

Picture Shrink(const std::vector<uint32_t>& frame, int width, int height, int factor) {
    Picture out;
    // The result is left empty when factor is not positive, when either side is smaller than one
    // block, or when the frame holds fewer than width × height pixels.
    if (factor <= 0 || width < factor || height < factor ||
        frame.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return out;
    // Integer division drops any rows or columns past the last whole block: a width of 802 at
    // factor 4 gives 200, and the last 2 columns are never read.
    out.width = width / factor;
    out.height = height / factor;
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    const int area = factor * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    // Alpha is ignored; only the red, green and blue bytes are summed.
                    const uint32_t p = frame[static_cast<size_t>(y * factor + dy) * width + (x * factor + dx)];
                    sum[0] += (p >> 16) & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += p & 0xFF;
                }
            uint8_t* dest = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            // Adding half the area rounds to nearest. With factor 2, a sum of 10 over 4 pixels
            // gives (10 + 2) / 4 = 3.
            for (int c = 0; c < 3; ++c) dest[c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
        }
    return out;
}

bool ReadPng(const std::string& path, Picture* out) {
    *out = Picture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set before PNG_IMAGE_SIZE so the buffer is sized for 3 bytes a pixel, matching
    // Picture's layout whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgb = std::move(pixels);
    return true;
}

bool WritePng(const std::string& path, const Picture& picture) {
    // An empty picture is never written, and false is returned for it.
    if (picture.Empty()) return false;
    std::error_code ignored;
    // A failure to make the folders is ignored here; it shows instead as the write below failing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

namespace {

// Pixels of a that no pixel of b matches at their place or one step around it.
size_t Unmatched(const Picture& a, const Picture& b) {
    // Address of pixel (x, y)'s first byte in the packed RGB rows.
    const auto at = [](const Picture& p, int x, int y) { return &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]; };
    size_t unmatched = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* pixel = at(a, x, y);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours that fall outside b are skipped, so an edge pixel has fewer
                    // chances to match.
                    if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
                    const uint8_t* other = at(b, nx, ny);
                    // A match needs all three channels within kFarStep (48) of the neighbour.
                    matched = std::abs(int(pixel[0]) - int(other[0])) <= PictureDifference::kFarStep &&
                              std::abs(int(pixel[1]) - int(other[1])) <= PictureDifference::kFarStep &&
                              std::abs(int(pixel[2]) - int(other[2])) <= PictureDifference::kFarStep;
                }
            if (!matched) ++unmatched;
        }
    return unmatched;
}

}  // namespace

PictureDifference Compare(const Picture& got, const Picture& want) {
    PictureDifference d;
    // Sizes that differ, or an empty picture, leave the three measures at zero with sameSize
    // false, which Close rejects.
    d.sameSize = got.width == want.width && got.height == want.height && got.rgb.size() == want.rgb.size() &&
                 !got.Empty();
    if (!d.sameSize) return d;
    uint64_t total = 0;
    size_t far = 0;
    for (size_t i = 0; i < got.rgb.size(); i += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int step = std::abs(int(got.rgb[i + c]) - int(want.rgb[i + c]));
            total += static_cast<uint64_t>(step);
            worst = std::max(worst, step);
        }
        // A pixel counts as far when its worst channel is more than 48 off.
        if (worst > PictureDifference::kFarStep) ++far;
    }
    // The mean is over channel values, not pixels. Two 2×1 pictures differing only by 60 in one
    // channel of one pixel give 60 / 6 = 10, and a farShare of 1 / 2.
    d.meanDifference = double(total) / double(got.rgb.size());
    d.farShare = double(far) / double(got.rgb.size() / 3);
    // The larger of the two directions is taken, so lines or marks added in either picture count.
    d.unmatchedShare = double(std::max(Unmatched(got, want), Unmatched(want, got))) / double(got.rgb.size() / 3);
    return d;
}

Picture ContactSheet(const std::vector<Picture>& pictures, int columns, int gap) {
    Picture sheet;
    // No pictures, or columns not positive, give an empty sheet.
    if (pictures.empty() || columns <= 0) return sheet;
    int cellWidth = 0, cellHeight = 0;
    for (const Picture& p : pictures) {
        // Every cell takes the largest width and height found; a smaller picture sits at its
        // cell's top-left.
        cellWidth = std::max(cellWidth, p.width);
        cellHeight = std::max(cellHeight, p.height);
    }
    const int count = static_cast<int>(pictures.size());
    const int rows = (count + columns - 1) / columns;
    // Columns beyond the picture count are not allotted. Three 10×8 pictures at 4 columns with gap
    // 2 give 3·10 + 4·2 = 38 by 1·8 + 2·2 = 12.
    const int used = std::min(columns, count);
    sheet.width = used * cellWidth + (used + 1) * gap;
    sheet.height = rows * cellHeight + (rows + 1) * gap;
    // Every byte starts at 0x30, so gaps and the unused parts of cells show as dark grey.
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3, 0x30);
    for (int i = 0; i < count; ++i) {
        const Picture& p = pictures[static_cast<size_t>(i)];
        const int left = gap + (i % columns) * (cellWidth + gap);
        const int top = gap + (i / columns) * (cellHeight + gap);
        for (int y = 0; y < p.height; ++y)
            std::copy_n(&p.rgb[static_cast<size_t>(y) * p.width * 3], static_cast<size_t>(p.width) * 3,
                        &sheet.rgb[(static_cast<size_t>(top + y) * sheet.width + left) * 3]);
    }
    return sheet;
}

}  // namespace playthrough
