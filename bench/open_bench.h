#pragma once
// What opening a file costs, step by step, against a plain memory pass over
// the same bytes measured in the same run. Each file registers its steps
// ("Parse", ..., and "Open", the whole open as a document does it) and gets a
// "Memcpy" benchmark beside them: a copy of the file's bytes into a fresh
// buffer. At the end a table gives the median of every step and the ratio of
// the whole open to the memcpy.
//
// Where the lists an open builds hold more bytes than the file, a second floor
// goes beside the first: "ListsCopy", a copy of as many bytes as the lists
// hold (RegisterListBytes). The table then also gives the whole open against
// the two floors together, and which bound the file meets: within 20 passes
// of the file's bytes, or within 3 times the two floors.
//
// The machine is shared and noisy: every benchmark runs several times
// (--benchmark_repetitions, 9 unless given) and the table uses the medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace openbench {

struct Step {
  std::string name;
  std::function<void(benchmark::State&)> run;
};

struct FileEntry {
  std::string label;
  std::size_t bytes = 0;
  std::size_t listBytes = 0;  // 0: no second floor
};

// The bounds an open is held to (see above).
constexpr double kMaxPasses = 20;
constexpr double kMaxFloorsRatio = 3;

inline std::vector<FileEntry>& Files() {
  static std::vector<FileEntry> files;
  return files;
}
inline std::vector<std::string>& StepNames() {
  static std::vector<std::string> names{"Memcpy"};
  return names;
}

// A copy of the bytes into a fresh buffer at each iteration.
inline void RegisterCopy(const std::string& name, const std::vector<uint8_t>* bytes) {
  benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& state) {
    for (auto _ : state) {
      std::vector<uint8_t> copy(bytes->size());
      std::memcpy(copy.data(), bytes->data(), bytes->size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMicrosecond);
}

// Registers "Memcpy/<label>" and "<step>/<label>" for each step. The bytes
// must live for the program's run.
inline void RegisterFile(const std::string& label, const std::vector<uint8_t>& bytes,
                         const std::vector<Step>& steps) {
  Files().push_back({label, bytes.size()});
  RegisterCopy("Memcpy/" + label, &bytes);
  for (const Step& step : steps) {
    if (std::find(StepNames().begin(), StepNames().end(), step.name) == StepNames().end())
      StepNames().push_back(step.name);
    benchmark::RegisterBenchmark((step.name + "/" + label).c_str(), step.run)->Unit(benchmark::kMicrosecond);
  }
}

// The second floor of a registered file: "ListsCopy/<label>", a copy of as
// many bytes as its lists hold.
inline void RegisterListBytes(const std::string& label, std::size_t bytes) {
  for (FileEntry& file : Files())
    if (file.label == label) file.listBytes = bytes;
  if (std::find(StepNames().begin(), StepNames().end(), "ListsCopy") == StepNames().end())
    StepNames().insert(StepNames().begin() + 1, "ListsCopy");
  RegisterCopy("ListsCopy/" + label, new std::vector<uint8_t>(bytes, 0x5A));  // lives for the run
}

// "Parse": a fresh model parses the file at each iteration.
template <typename Model>
Step ParseStep(const std::vector<uint8_t>& file) {
  return {"Parse", [&file](benchmark::State& state) {
            for (auto _ : state) {
              Model model;
              benchmark::DoNotOptimize(model.Parse(file.data(), file.size()));
            }
          }};
}

// A step timed on a model that parsed the file once, before the timing.
template <typename Model, typename F>
Step ParsedStep(std::string name, const std::vector<uint8_t>& file, F step) {
  return {std::move(name), [&file, step](benchmark::State& state) {
            Model model;
            if (!model.Parse(file.data(), file.size())) {
              state.SkipWithError("file refused");
              return;
            }
            for (auto _ : state) benchmark::DoNotOptimize(step(model));
          }};
}

// The console output, then the table of medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const double us = run.GetAdjustedRealTime() * Microseconds(run.time_unit);
      if (run.run_type == Run::RT_Iteration)
        m_times[name].push_back(us);
      else if (run.aggregate_name == "median")
        m_medians[name] = us;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nMedian times in microseconds; ratio = Open / Memcpy of the same bytes");
    const bool floors =
        std::any_of(Files().begin(), Files().end(), [](const FileEntry& f) { return f.listBytes > 0; });
    if (floors)
      std::printf(";\nfloors = Open / (Memcpy + ListsCopy), ListsCopy a copy of the bytes the lists hold");
    std::printf(".\n%-22s %8s", "file", "bytes");
    if (floors) std::printf(" %8s", "lists");
    for (const std::string& step : StepNames()) std::printf(" %10s", step.c_str());
    std::printf(" %8s", "ratio");
    if (floors) std::printf(" %8s  %s", "floors", "bound met");
    std::printf("\n");
    for (const FileEntry& file : Files()) {
      std::printf("%-22s %8zu", file.label.c_str(), file.bytes);
      if (floors) std::printf(" %8zu", file.listBytes);
      for (const std::string& step : StepNames()) {
        const double t = Median(step + "/" + file.label);
        if (t < 0)
          std::printf(" %10s", "-");
        else
          std::printf(" %10.2f", t);
      }
      const double open = Median("Open/" + file.label), copy = Median("Memcpy/" + file.label);
      const double ratio = open > 0 && copy > 0 ? open / copy : -1;
      if (ratio > 0)
        std::printf(" %8.1f", ratio);
      else
        std::printf(" %8s", "-");
      if (floors) {
        const double lists = Median("ListsCopy/" + file.label);
        const double floorsRatio = ratio > 0 && lists > 0 ? open / (copy + lists) : -1;
        if (floorsRatio > 0)
          std::printf(" %8.2f", floorsRatio);
        else
          std::printf(" %8s", "-");
        const char* bound = ratio < 0                                           ? "-"
                            : ratio <= kMaxPasses                               ? "passes"
                            : floorsRatio > 0 && floorsRatio <= kMaxFloorsRatio ? "floors"
                                                                                : "neither";
        std::printf("  %s", bound);
      }
      std::printf("\n");
    }
  }

 private:
  static double Microseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-3;
      case benchmark::kMicrosecond:
        return 1;
      case benchmark::kMillisecond:
        return 1e3;
      default:
        return 1e6;
    }
  }

  // The median aggregate when repetitions gave one, else the median of the runs.
  double Median(const std::string& name) const {
    if (const auto m = m_medians.find(name); m != m_medians.end()) return m->second;
    const auto t = m_times.find(name);
    if (t == m_times.end() || t->second.empty()) return -1;
    std::vector<double> v = t->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> m_times;
  std::map<std::string, double> m_medians;
};

inline int Main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=9";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  static char minTime[] = "--benchmark_min_time=0.05";
  auto given = [&](const char* flag) {
    return std::any_of(args.begin() + 1, args.end(),
                       [&](const char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
  };
  if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions);
  if (!given("--benchmark_report_aggregates_only")) args.insert(args.begin() + 1, aggregatesOnly);
  if (!given("--benchmark_min_time")) args.insert(args.begin() + 1, minTime);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace openbench
