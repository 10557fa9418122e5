// LZSS encode and decode throughput on a 4 MiB corpus of mixed text and picture bytes,
// beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/stream/lzss.h"

namespace {

constexpr size_t kCorpusSize = 4u << 20;

// Alternating 256 KiB stretches of script-like text and 32-bit pixels (smooth gradients
// with a little noise and flat runs, as in backgrounds and sprites).
const std::vector<uint8_t>& Corpus() {
    static const std::vector<uint8_t> corpus = [] {
        std::vector<uint8_t> v;
        v.reserve(kCorpusSize);
        std::mt19937 rng(2024);
        const char* words[] = {"the ",  "rain ",    "window ", "said ",  "she ",   "quietly ", "\r\n",
                               "\"",    "morning ", "light ",  "over ",  "river ", "and ",     "bell ",
                               "tower ", "evening ", "train ", "@wait ", "100",    "\\n"};
        bool text = true;
        while (v.size() < kCorpusSize) {
            size_t end = std::min(kCorpusSize, v.size() + (256u << 10));
            if (text) {
                while (v.size() < end) {
                    const char* w = words[rng() % 20];
                    v.insert(v.end(), w, w + std::strlen(w));
                }
                v.resize(end);
            } else {
                for (uint32_t i = 0; v.size() < end; ++i) {
                    uint32_t x = i % 800, y = i / 800;
                    bool flat = (y / 40) % 3 == 0;
                    uint8_t noise = flat ? 0 : static_cast<uint8_t>(rng() % 4);
                    v.push_back(static_cast<uint8_t>(x / 4 + noise));
                    v.push_back(static_cast<uint8_t>(y / 3 + noise));
                    v.push_back(static_cast<uint8_t>((x + y) / 8));
                    v.push_back(0xFF);
                }
                v.resize(end);
            }
            text = !text;
        }
        return v;
    }();
    return corpus;
}

void BM_LzssEncode(benchmark::State& state) {
    const auto& in = Corpus();
    GearLZSS lzss;
    uint32_t packedSize = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        packedSize = 0;
        lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &out, &packedSize, true);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(packedSize) / double(in.size());
}
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);

void BM_LzssDecode(benchmark::State& state) {
    const auto& in = Corpus();
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &packed, &packedSize, true);
    std::unique_ptr<uint8_t[]> owned(packed);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        uint8_t* p = out.data();
        lzss.DecodeToSize(packed, packedSize, &p, static_cast<uint32_t>(out.size()), nullptr, false);
        benchmark::ClobberMemory();
    }
    if (out != in) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const auto& in = Corpus();
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
