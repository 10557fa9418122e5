// Keeps each run's processor time per iteration (steadier than wall time on a shared
// machine), for the ratios a benchmark's main prints at the end.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0) seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// A benchmark program's main: runs the benchmarks asked for, then hands print the
// processor time per iteration of each that ran, by name.
inline int RunAndPrintRatios(int argc, char** argv,
                             const std::function<void(std::map<std::string, double>&)>& print) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter.seconds);
    benchmark::Shutdown();
    return 0;
}
