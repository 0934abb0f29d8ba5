// Running a benchmark program on a shared, noisy machine: every case is
// repeated, the repetitions of all cases interleaved, and each case reports
// its median and its fastest repetition; at the end the program prints each
// comparison of ours against a peer as the ratio of the two medians and of
// the two fastest runs, measured in this one run. CPU time per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kRepetitions = 15;

inline double Fastest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// For Apply(): repeated, aggregates only, the fastest repetition beside the
// median; each repetition runs at least 0.05 s, or ZONTE_BENCH_MIN_TIME
// seconds (a profiler, for one, wants longer and fewer).
inline void Repeated(benchmark::internal::Benchmark* b) {
  const char* minTime = std::getenv("ZONTE_BENCH_MIN_TIME");
  b->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("fastest", Fastest)
      ->MinTime(minTime ? std::atof(minTime) : 0.05);
}

// ours / peer; each side's time is divided by its units (packets per
// iteration, say) before the ratio is taken. target: the ratio to stay at or
// below (0: none). With counter names, the two counters' values are compared
// instead of the times. With a second peer, the peer's time is the sum of
// the two (a floor that two parts of the work set together).
struct Comparison {
  std::string label;
  std::string ours;
  double oursUnits;
  std::string peer;
  double peerUnits;
  double target;
  std::string oursCounter = {};
  std::string peerCounter = {};
  std::string peer2 = {};
  double peer2Units = 1;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      for (const auto& [name, counter] : run.counters) counters_[key][name] = counter.value;
      if (run.run_type != Run::RT_Aggregate) continue;
      // In nanoseconds whatever unit the case reports in.
      const double scale = run.time_unit == benchmark::kSecond        ? 1e9
                           : run.time_unit == benchmark::kMillisecond ? 1e6
                           : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                      : 1;
      times_[key][run.aggregate_name] = run.GetAdjustedCPUTime() * scale;
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // Prints the comparisons; false when a case is missing.
  bool PrintComparisons(const std::vector<Comparison>& comparisons) const {
    std::printf("\n%-56s %12s %12s %8s %12s %12s %8s %7s\n", "comparison (ns per unit)",
                "ours median", "peer median", "ratio", "ours fastest", "peer fastest", "ratio",
                "target");
    bool complete = true;
    for (const Comparison& c : comparisons) {
      char target[16] = "-";
      if (c.target > 0) std::snprintf(target, sizeof target, "%.2f", c.target);
      if (!c.oursCounter.empty()) {
        const auto ours = counters_.find(c.ours), peer = counters_.find(c.peer);
        if (ours == counters_.end() || peer == counters_.end() ||
            !ours->second.count(c.oursCounter) || !peer->second.count(c.peerCounter)) {
          std::printf("%-56s (not run)\n", c.label.c_str());
          complete = false;
          continue;
        }
        const double o = ours->second.at(c.oursCounter), p = peer->second.at(c.peerCounter);
        std::printf("%-56s %12.0f %12.0f %8.3f %12s %12s %8s %7s\n", c.label.c_str(), o, p,
                    p > 0 ? o / p : 0, "", "", "", target);
        continue;
      }
      const auto ours = times_.find(c.ours), peer = times_.find(c.peer);
      const auto peer2 = c.peer2.empty() ? times_.end() : times_.find(c.peer2);
      if (ours == times_.end() || peer == times_.end() ||
          (!c.peer2.empty() && peer2 == times_.end())) {
        std::printf("%-56s (not run)\n", c.label.c_str());
        complete = false;
        continue;
      }
      auto at = [](const std::map<std::string, double>& m, const char* name) {
        const auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
      };
      const double om = at(ours->second, "median") / c.oursUnits;
      double pm = at(peer->second, "median") / c.peerUnits;
      const double of = at(ours->second, "fastest") / c.oursUnits;
      double pf = at(peer->second, "fastest") / c.peerUnits;
      if (peer2 != times_.end()) {
        pm += at(peer2->second, "median") / c.peer2Units;
        pf += at(peer2->second, "fastest") / c.peer2Units;
      }
      std::printf("%-56s %12.1f %12.1f %8.2f %12.1f %12.1f %8.2f %7s\n", c.label.c_str(), om, pm,
                  pm > 0 ? om / pm : 0, of, pf, pf > 0 ? of / pf : 0, target);
    }
    return complete;
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;     // ns per iteration
  std::map<std::string, std::map<std::string, double>> counters_;  // last value seen
};

// main(): the repetitions of all cases interleaved unless the command line
// says otherwise, then the comparisons.
inline int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  if (!given) args.push_back(interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintComparisons(comparisons);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
