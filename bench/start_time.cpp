// Start time of the program: from the exec of Kestrum to its main window
// mapped (the window shows only once its start page has loaded), against a
// bare wxFrame program of the same build started in the same iteration, on
// a fresh data root, on one of 10,000 stored files and on a fresh one whose
// settings file holds a line of 10 MB. Run by hand on the
// Release tree (Xvfb must be installed; the bench starts one of its own):
//   build-release/bench/bench_start_time
// "kestrum_s" and "bare_s" are the medians of the iterations, "ratio" is
// kestrum_s / (bare_s + the splash's minimum of 3 s): the goal is 1.2 at most.
//
// Each start has a home, runtime folder and data root of its own; its
// settings fetch no web page and watch no reader of this machine.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/start/program_start.h"
#include "bench/synthetic_store.h"

namespace {

using namespace benchstart;

// Arg 0: a fresh data root for every start; else one data root of that many
// stored files, made once.
void BM_StartToMainWindow(benchmark::State& state) {
#if defined(KESTRUM_PROGRAM) && defined(BARE_FRAME_PROGRAM)
  const int files = static_cast<int>(state.range(0));
  const bool longLine = state.range(1) != 0;
  if (Server().Display().empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  static std::map<int, std::unique_ptr<benchstore::SyntheticStore>> stores;
  if (files > 0 && !stores[files]) stores[files] = std::make_unique<benchstore::SyntheticStore>(files);
  std::vector<double> bare, kestrum;
  for (auto _ : state) {
    pid_t pid = -1;
    const auto b = StartUntilWindow(Server().Display(), {BARE_FRAME_PROGRAM}, {}, "Bare frame", pid);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      EndGroup(pid, std::chrono::seconds(10));
    }

    Folders folders;
    const std::string dataRoot = files > 0 ? stores[files]->root : folders.base + "/data";
    WriteSettings(dataRoot, longLine);
    const std::map<std::string, std::string> env = folders.Environment(dataRoot);
    const auto k = StartUntilWindow(Server().Display(), {KESTRUM_PROGRAM}, env, "Kestrum downloader", pid);
    StopProgram(pid, env, KESTRUM_PROGRAM);
    if (!b || !k) {
      state.SkipWithError("a window did not come");
      return;
    }
    bare.push_back(*b);
    kestrum.push_back(*k);
    state.SetIterationTime(*k);
  }
  const double bareS = Median(bare), kestrumS = Median(kestrum);
  state.counters["bare_s"] = bareS;
  state.counters["kestrum_s"] = kestrumS;
  state.counters["splash_s"] = kSplashMinimum;
  state.counters["ratio"] = kestrumS / (bareS + kSplashMinimum);
#else
  state.SkipWithError("built without the program");
#endif
}

BENCHMARK(BM_StartToMainWindow)
    ->Args({0, 0})
    ->Args({10000, 0})
    ->Args({0, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
