// LZSS encode and decode throughput on a 4 MiB corpus of mixed text and picture bytes,
// beside a plain memcpy of the same bytes; decoding also beside a plain byte-at-a-time
// decoder of the format on text, long runs and incompressible bytes.
#include <benchmark/benchmark.h>

#include <chrono>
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

// ---- decoding beside a plain decoder of the format, per kind of data ----

// The format decoded a byte at a time through the ring, as it is written down: the
// yardstick the engine's decoder is measured against.
void PlainDecode(const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t outSize) {
    uint8_t ring[GearLZSS::N] = {};
    uint32_t r = GearLZSS::kStart, flags = 0, at = 0, produced = 0;
    while (produced < outSize) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (at >= srcSize) return;
            flags = src[at++] | 0xFF00u;
        }
        if (flags & 1) {
            if (at >= srcSize) return;
            out[produced++] = ring[r] = src[at++];
            r = (r + 1) & (GearLZSS::N - 1);
        } else {
            if (at + 2 > srcSize) return;
            uint32_t pos = src[at] | ((src[at + 1] & 0xF0u) << 4);
            uint32_t len = ((src[at + 1] & 0x0Fu) ^ 0x0Fu) + 3;
            at += 2;
            for (uint32_t k = 0; k < len && produced < outSize; ++k) {
                out[produced++] = ring[r] = ring[(pos + k) & (GearLZSS::N - 1)];
                r = (r + 1) & (GearLZSS::N - 1);
            }
        }
    }
}

// 4 MiB of one kind: 0 script text, 1 long runs of one byte, 2 incompressible bytes.
std::vector<uint8_t> KindCorpus(int kind) {
    std::vector<uint8_t> v;
    v.reserve(kCorpusSize);
    std::mt19937 rng(99);
    const char* words[] = {"the ", "rain ", "window ", "said ", "she ", "quietly ", "\r\n", "\"", "morning ", "light "};
    while (v.size() < kCorpusSize) {
        if (kind == 0) {
            const char* w = words[rng() % 10];
            v.insert(v.end(), w, w + std::strlen(w));
        } else if (kind == 1) {
            v.insert(v.end(), 200 + rng() % 4000, static_cast<uint8_t>(rng() % 3));
        } else {
            v.push_back(static_cast<uint8_t>(rng()));
        }
    }
    v.resize(kCorpusSize);
    return v;
}

void BM_LzssDecodeVsPlain(benchmark::State& state) {
    const std::vector<uint8_t> in = KindCorpus(static_cast<int>(state.range(0)));
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &packed, &packedSize, true);
    std::unique_ptr<uint8_t[]> owned(packed);
    std::vector<uint8_t> out(in.size()), plain(in.size());
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint8_t* p = out.data();
        lzss.DecodeToSize(packed, packedSize, &p, static_cast<uint32_t>(out.size()), nullptr, false);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        PlainDecode(packed, packedSize, plain.data(), static_cast<uint32_t>(plain.size()));
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (out != in || plain != in) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    const double n = double(state.iterations());
    state.counters["decode_ms"] = ours / n;
    state.counters["plain_ms"] = theirs / n;
    // How many times faster than the plain decoder.
    state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_LzssDecodeVsPlain)->ArgName("text0_runs1_noise2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
