// A path of the project and its yardstick timed in the same process, alternately, round
// after round; the best round of each is kept and the counter "ratio" is project /
// yardstick, so the figure holds on a busy machine. Register with ->Iterations(1).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

template <class Project, class Yardstick>
void SideBySide(benchmark::State& state, Project project, Yardstick yardstick, int rounds = 9) {
    using Clock = std::chrono::steady_clock;
    double bestProject = 1e30, bestYardstick = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto t0 = Clock::now();
            project();
            const auto t1 = Clock::now();
            yardstick();
            const auto t2 = Clock::now();
            bestProject = std::min(bestProject, std::chrono::duration<double, std::milli>(t1 - t0).count());
            bestYardstick = std::min(bestYardstick, std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
    }
    state.counters["project_ms"] = bestProject;
    state.counters["yardstick_ms"] = bestYardstick;
    state.counters["ratio"] = bestYardstick > 0 ? bestProject / bestYardstick : 0;
}
