// The navigator's fill over stores of 10,000 files: the time FillNavLists
// takes to sort the index and build the five lists the windows show (the
// list windows draw only the rows in view). Run by hand:
//   build/bench/bench_nav_fill
// Two stores: a fleet (1,000 drivers and 1,000 vehicles with five files
// each) and 10,000 files of as many drivers and vehicles, the most rows the
// Drivers and Vehicles lists can get. bench_nav_window gives what a refill
// costs the window as a whole.

#include <benchmark/benchmark.h>

#include "bench/nav_bench_store.h"
#include "shell/nav_lists.h"
#include "store/reminders.h"

namespace {

// One refill on the given tab with its key, as a store refresh runs it.
void BM_FillNavLists(benchmark::State& state) {
  navbench::NavStore& s = navbench::StoreOf(static_cast<int>(state.range(0)));
  if (!s.Complete()) {
    state.SkipWithError("the store did not index every file");
    return;
  }
  NavFillOptions options;
  options.tab = static_cast<int>(state.range(1));
  options.sortKey = static_cast<int>(state.range(2));
  options.now = CurrentFileTime();
  NavLists lists;
  for (auto _ : state) {
    if (!FillNavLists(s.store, options, lists)) state.SkipWithError("no index lock");
    benchmark::DoNotOptimize(lists.lists[0].GetItemCount());
  }
  state.counters["driver_rows"] = static_cast<double>(lists.lists[kNavTabDrivers].GetItemCount());
  state.counters["card_rows"] = static_cast<double>(lists.lists[kNavTabCardFiles].GetItemCount());
}

// Args: files per driver or vehicle, tab, sort key.
BENCHMARK(BM_FillNavLists)
    ->Args({5, kNavTabDrivers, 2})
    ->Args({5, kNavTabCardFiles, -3})
    ->Args({5, kNavTabVehicles, 5})
    ->Args({1, kNavTabDrivers, 2})
    ->Args({1, kNavTabDrivers, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
