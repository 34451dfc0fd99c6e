// The console reporter the core's benchmarks print their ratios with: it keeps
// each benchmark's time as the runs come in.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class TimesReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const double ns =
                run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration)
                times_[name].push_back(ns);
            else if (run.aggregate_name == "median")
                medians_[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

  protected:
    // Nanoseconds: the median of the repetitions, 0 when the run left it out.
    double TimeOf(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto t = times_.find(name);
        if (t == times_.end() || t->second.empty()) return 0.0;
        std::vector<double> sorted = t->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

  private:
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
};

// A benchmark program's main: the usual table, then `Reporter`'s ratios.
template <class Reporter>
int RunAndPrintRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
