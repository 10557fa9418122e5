// PGX load of an 800 x 600 picture with alpha, in bytes of pixels produced, beside a plain
// LZSS decode of the same packed body and a memcpy of the pixels; prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "engine/classes/class_table.h"
#include "engine/codec/pgx_codec.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"

namespace {

// At four bytes a pixel this is 1,920,000 bytes, the size every benchmark here reports as
// processed.
constexpr int kW = 800, kH = 600;
constexpr size_t kPixelBytes = size_t(kW) * kH * 4;

// Built once: a synthetic picture, its raw pixels as the expected result, the PGX file the saver
// makes of it, and a packed body cut from that file for the plain LZSS decode.
struct Fixture {
    Fixture() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        IUnknown* o = nullptr;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, &o);
        ref_ptr<IGBg> bg(static_cast<IGBg*>(o));
        o->Release();
        bg->Create(kW, kH, true, false);
        // Gradients with a little noise, flat bands and a soft alpha edge, as in event pictures.
        uint32_t seed = 7;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // A linear congruential step; bits 16 and 17 of the seed give noise from 0 to 3.
                seed = seed * 1103515245u + 12345u;
                // Rows 0-49, 150-199 and every third band of 50 rows get no noise: the flat bands.
                const uint32_t noise = (y / 50) % 3 == 0 ? 0 : (seed >> 16) & 3;
                // Alpha is 255 up to column 699, then falls by 2 per column, so column 799 gets
                // 255 - 198 = 57.
                const uint32_t a = x < 700 ? 255 : 255 - (x - 700) * 2;
                bg->GetBits()[y * kW + x] =
                    a << 24 | ((x / 4 + noise) & 255) << 16 | ((y / 3 + noise) & 255) << 8 | ((x + y) / 8 & 255);
            }
        // The pixels as a load must give them back; BM_PgxLoad and BM_LzssDecodeBody compare
        // against these.
        pixels.assign(reinterpret_cast<const uint8_t*>(bg->GetBitsConst()),
                      reinterpret_cast<const uint8_t*>(bg->GetBitsConst()) + kPixelBytes);
        GearPGXSaver saver;
        ref_ptr<GearMemStream> out(new GearMemStream());
        saver.Save(out.Get(), bg.Get());
        // The whole saved file is read back from the start of the memory stream.
        file.resize(out->GetSize());
        out->Seek(0);
        out->Read(file.data(), uint32_t(file.size()));
        // packedSize is read from the header at offset 20, and the body is taken as that many
        // bytes from the end of the file.
        uint32_t packedSize = 0;
        std::memcpy(&packedSize, file.data() + 20, 4);
        packed.assign(file.end() - packedSize, file.end());
        std::memcpy(packed.data(), file.data() + 4, 4);
    }
    std::vector<uint8_t> pixels, file, packed;
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_PgxLoad(benchmark::State& state) {
    Fixture& d = Data();
    GearPGXLoader loader;
    // Each load reads from a new memory stream over the same file bytes, so every iteration starts
    // at the file's beginning.
    auto load = [&] {
        ref_ptr<GearMemStream> in(new GearMemStream(d.file.data(), uint32_t(d.file.size())));
        IGBg* image = nullptr;
        loader.Load(in.Get(), &image, false);
        return image;
    };
    // One untimed load checks the pixels first; if it fails or differs, SkipWithError is called
    // before the loop, so the timed loop does not run.
    if (IGBg* first = load()) {
        if (std::memcmp(first->GetBitsConst(), d.pixels.data(), kPixelBytes) != 0) state.SkipWithError("pixels differ");
        first->Release();
    } else {
        state.SkipWithError("load failed");
    }
    for (auto _ : state) {
        IGBg* image = load();
        benchmark::DoNotOptimize(image);
        if (image) image->Release();
    }
    // Counts bytes of pixels produced, not bytes of file read, so the three benchmarks' rates
    // compare the same output size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_PgxLoad)->Unit(benchmark::kMillisecond);

void BM_LzssDecodeBody(benchmark::State& state) {
    Fixture& d = Data();
    std::vector<uint8_t> out(kPixelBytes);
    GearLZSS lzss;
    for (auto _ : state) {
        uint8_t* p = out.data();
        // Decodes into the same buffer each time, with the output size capped at kPixelBytes.
        lzss.DecodeToSize(d.packed.data(), uint32_t(d.packed.size()), &p, uint32_t(kPixelBytes), nullptr, false);
        benchmark::ClobberMemory();
    }
    // Only the last decode is checked, after timing, so the check adds nothing to the measured
    // time.
    if (out != d.pixels) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_LzssDecodeBody)->Unit(benchmark::kMillisecond);

void BM_MemcpyPixels(benchmark::State& state) {
    Fixture& d = Data();
    std::vector<uint8_t> out(kPixelBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), d.pixels.data(), kPixelBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The callback gets each benchmark's time by name and prints the ratios and the packed size
    // only when all three ran, which is not the case when a filter picks only some of them.
    return RunAndPrintRatios(argc, argv, [](std::map<std::string, double>& t) {
        if (t.count("BM_PgxLoad") && t.count("BM_LzssDecodeBody") && t.count("BM_MemcpyPixels")) {
            std::printf("PGX load / plain LZSS decode of its body: %.2f\n",
                        t["BM_PgxLoad"] / t["BM_LzssDecodeBody"]);
            std::printf("PGX load / memcpy of its pixels: %.2f\n", t["BM_PgxLoad"] / t["BM_MemcpyPixels"]);
            std::printf("packed body: %zu of %zu pixel bytes\n", Data().packed.size(), kPixelBytes);
        }
    });
}
