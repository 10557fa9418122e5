// JPEG and PNG loads of an 800 x 600 picture beside the libraries' own decode of the same
// file into a plain buffer; prints the ratios (the loaders' own work: streams, the picture
// and its rows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "ratio_reporter.h"
#include "engine/classes/class_table.h"
#include "engine/codec/jpeg_codec.h"
#include "engine/codec/png_loader.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"

namespace {

// The loader benchmarks and the library decodes below both use this size, so each path decodes the
// same number of pixels: 800 × 600 = 480,000.
constexpr int kW = 800, kH = 600;
using Bytes = std::vector<uint8_t>;

// Data() builds this once, so both files are encoded outside every timed loop. The constructor
// registers the class factories and creates the interface manager before any engine loader or
// saver runs.
struct Fixture {
    Fixture() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        ref_ptr<IGBg> bg;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
        bg->Create(kW, kH, true, false);
        // Gradients with a little noise and a soft alpha edge, as in event pictures.
        uint32_t seed = 7;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Each pixel advances the seed. Bits 16 to 18 of the seed give a noise value from
                // 0 to 7, and the fixed start of 7 makes both files identical from run to run.
                seed = seed * 1103515245u + 12345u;
                const uint32_t noise = (seed >> 16) & 7;
                // Alpha is opaque up to x = 699 and then falls by 2 per column. At x = 750 it is
                // 255 − 100 = 155, and at x = 799 it is 57, so it never wraps below zero.
                const uint32_t a = x < 700 ? 255 : 255 - (x - 700) * 2;
                // Packs alpha, red, green and blue into one 32-bit word. Red follows x/4 plus
                // noise, green follows y/3 plus noise, and blue follows (x+y)/8, each wrapped to
                // 0..255. For example, x = 100, y = 30 and noise 3 give red 28, green 13 and blue
                // 16.
                bg->GetBits()[y * kW + x] =
                    a << 24 | ((x / 4 + noise) & 255) << 16 | ((y / 3 + noise) & 255) << 8 | ((x + y) / 8 & 255);
            }
        // The engine's own saver writes the JPEG into a memory stream, and its whole content is
        // copied into jpeg from offset 0.
        GearJPEGSaver saver;
        ref_ptr<GearMemStream> out(new GearMemStream());
        saver.Save(out.Get(), bg.Get());
        jpeg.resize(out->GetSize());
        out->Seek(0);
        out->Read(jpeg.data(), uint32_t(jpeg.size()));

        // The PNG is written with libpng directly. The write callback appends each block to
        // this->png, the member vector, not the local png_structp of the same name. No flush
        // callback is given.
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &this->png,
            [](png_structp p, png_bytep data, size_t n) {
                auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // BGR order is set after the header and before the rows, so each row from the line table
        // is taken as blue, green, red, alpha bytes without a per-pixel copy.
        png_set_bgr(png);
        for (int y = 0; y < kH; ++y) png_write_row(png, reinterpret_cast<png_bytep>(bg->GetLineTable()[y]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    // Filled once by the constructor and only read after that.
    Bytes jpeg, png;
};

// A function-local static, built on the first call, whether that comes from the first benchmark to
// run or from main's printing, and then shared by every later caller.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// One untimed load first checks that this loader decodes the file. If it does not, the run is
// skipped with an error, and the timed loop is not entered.
void Load(benchmark::State& state, IGBgLoader& loader, const Bytes& file) {
    auto load = [&] {
        // Each load wraps the file's bytes in a new memory stream, so every iteration reads from
        // offset 0 and the timing includes setting up the stream.
        ref_ptr<GearMemStream> in(new GearMemStream(file.data(), uint32_t(file.size())));
        IGBg* image = nullptr;
        // A null image means the load failed. Otherwise the caller owns the returned image and
        // releases it.
        loader.Load(in.Get(), &image, false);
        return image;
    };
    if (IGBg* first = load())
        first->Release();
    else
        state.SkipWithError("load failed");
    for (auto _ : state) {
        IGBg* image = load();
        benchmark::DoNotOptimize(image);
        if (image) image->Release();
    }
}

void BM_JpegLoad(benchmark::State& state) {
    GearJPEGLoader loader;
    loader.AddRef();
    Load(state, loader, Data().jpeg);
}
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond);

void BM_LibraryJpegDecode(benchmark::State& state) {
    const Bytes& file = Data().jpeg;
    // Three bytes per pixel, allocated once and reused. Each scanline lands at output_scanline ×
    // kW × 3, so row 599 starts at byte 1,437,600.
    Bytes pixels(size_t(kW) * kH * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // The output colour space is set after the header is read and before decompression starts,
        // so libjpeg converts to RGB.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kW * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LibraryJpegDecode)->Unit(benchmark::kMillisecond);

void BM_PngLoad(benchmark::State& state) {
    GearPNGLoader loader;
    loader.AddRef();
    Load(state, loader, Data().png);
}
BENCHMARK(BM_PngLoad)->Unit(benchmark::kMillisecond);

// The read position for the library's PNG decode: the file, and the offset the next read callback
// copies from. It is remade at 0 for each iteration.
struct PngSource {
    const Bytes* file;
    size_t at;
};

void BM_LibraryPngDecode(benchmark::State& state) {
    Bytes pixels(size_t(kW) * kH * 4);
    std::vector<png_bytep> rows(kH);
    // One pointer per row into pixels, 3,200 bytes apart, built once outside the loop for
    // png_read_image.
    for (int y = 0; y < kH; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * kW * 4;
    for (auto _ : state) {
        PngSource source{&Data().png, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t n) {
            auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
            std::memcpy(data, s->file->data() + s->at, n);
            s->at += n;
        });
        png_read_info(png, info);
        // This is the same BGR order the fixture wrote in. It is set before png_read_update_info
        // so that the row layout takes it into account.
        png_set_bgr(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LibraryPngDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each ratio divides one benchmark's processor time per iteration by its partner's, and it
    // prints only when a filter let both of them run. For example, 3 ms against 2 ms prints 1.50.
    return RunAndPrintRatios(argc, argv, [](std::map<std::string, double>& t) {
        if (t.count("BM_JpegLoad") && t.count("BM_LibraryJpegDecode"))
            std::printf("JPEG load / the library's own decode: %.2f\n",
                        t["BM_JpegLoad"] / t["BM_LibraryJpegDecode"]);
        if (t.count("BM_PngLoad") && t.count("BM_LibraryPngDecode"))
            std::printf("PNG load / the library's own decode: %.2f\n",
                        t["BM_PngLoad"] / t["BM_LibraryPngDecode"]);
        // Calling Data() here builds the fixture if no benchmark did, so the file sizes print on
        // every run.
        std::printf("files: JPEG %zu bytes, PNG %zu bytes\n", Data().jpeg.size(), Data().png.size());
    });
}
