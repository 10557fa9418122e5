// The yardstick of the frame benchmarks: copying one 800 × 600 frame with memcpy, timed
// in the same process (best of a few batches), so ratios hold on a busy machine.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

inline double FrameMemcpySeconds() {
    static const double seconds = [] {
        std::vector<uint32_t> a(size_t{800} * 600), b(size_t{800} * 600, 1);
        double best = 1e9;
        for (int round = 0; round < 7; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 50; ++i) {
                std::memcpy(a.data(), b.data(), a.size() * 4);
                benchmark::DoNotOptimize(a.data());
                benchmark::ClobberMemory();
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 50);
        }
        return best;
    }();
    return seconds;
}

// Time per iteration since start over the yardstick, as the counter "frame/memcpy"; the
// time per iteration in seconds.
inline double ReportFrameRatio(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["frame/memcpy"] = each / FrameMemcpySeconds();
    return each;
}

// The yardstick as a benchmark of its own, for a person reading the output.
inline void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint32_t> a(size_t{800} * 600), b(size_t{800} * 600, 1);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
}
