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
