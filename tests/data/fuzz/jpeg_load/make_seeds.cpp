// Writes the seed pictures of the JPEG fuzz target next to where it runs, through the
// picture library the loader uses: progressive, with restart markers, both, and
// arithmetic-coded. Build and run: c++ make_seeds.cpp -ljpeg -o /tmp/seeds && /tmp/seeds
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

void Write(const char* name, bool progressive, int restartRows, bool arithmetic, int components) {
    constexpr int kWidth = 24, kHeight = 16;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = restartRows;
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    const char comment[] = "seed";
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
    std::vector<JSAMPLE> row(size_t(kWidth) * size_t(components));
    for (int y = 0; y < kHeight; ++y) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE((i * 23 + size_t(y) * 17) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (FILE* f = std::fopen(name, "wb")) {
        std::fwrite(buffer, 1, size, f);
        std::fclose(f);
    }
    std::free(buffer);
}

}  // namespace

int main() {
    Write("progressive.jpg", true, 0, false, 3);
    Write("restart.jpg", false, 1, false, 3);
    Write("progressive_restart_grey.jpg", true, 1, false, 1);
    Write("arithmetic.jpg", false, 0, true, 3);
    return 0;
}
