#pragma once
// A console reporter that keeps each benchmark's time, so a program can end
// with ratios against baselines measured in the same run. With
// --benchmark_repetitions the fastest repetition of each counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto [it, fresh] = ns.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
      if (!fresh) it->second = std::min(it->second, r.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "ratio WHAT: OURS / BASE (goal <= GOAL)" when both ran.
  void show(const char* what, const char* ours, const char* base, double goal) {
    auto o = ns.find(ours), b = ns.find(base);
    if (o != ns.end() && b != ns.end() && b->second > 0)
      std::printf("ratio %s: %.3f (goal <= %.1f)\n", what, o->second / b->second, goal);
  }
};

struct Ratio {
  const char* what;
  const char* ours;
  const char* base;
  double goal;
};

// The whole main of a benchmark program: runs what the command line picks,
// then prints each ratio; `after` may print more from the kept times.
inline int runRatios(int argc, char** argv, std::initializer_list<Ratio> ratios,
                     const std::function<void(const RatioReporter&)>& after = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Ratio& r : ratios) reporter.show(r.what, r.ours, r.base, r.goal);
  if (after) after(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
