// Index rebuild over stores of 1,000 and 10,000 small synthetic files (half
// driver cards, half vehicle units, 1-2 KB each). Run by hand:
//   build/bench/bench_store_rebuild
// "per_file" is the rebuild time divided by the number of files; it must stay
// flat from 1,000 to 10,000 files (the scan looks known paths up by hash and
// links new records in constant time).
//
// A rebuild from empty is set against the least any index of these files
// costs, measured in the same iterations: listing the two folders and
// reading the first kilobytes of every file ("read_ms"). "rebuild_ms" is
// the rebuild, "ratio" the one over the other (the medians of the
// repetitions; --benchmark_repetitions=5 or more on a shared machine).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/synthetic_store.h"
#include "core/globals.h"
#include "core/settings.h"
#include "store/file_store.h"

namespace {

// One data root per store size, filled once, removed at exit.
struct SyntheticStore : benchstore::SyntheticStore {
  using benchstore::SyntheticStore::SyntheticStore;
  void Use() const {
    ::setenv("KESTRUM_DATA_ROOT", root.c_str(), 1);
    InitProgramGlobals();
  }
};

const SyntheticStore& StoreOf(int files) {
  static std::map<int, std::unique_ptr<SyntheticStore>> stores;
  auto& s = stores[files];
  if (!s) s = std::make_unique<SyntheticStore>(files);
  s->Use();
  return *s;
}

void PerFile(benchmark::State& state, int files) {
  state.counters["per_file"] =
      benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Lists the folder and reads the first kilobytes of every file in it; the
// number of files read.
int ReadFirstKilobytes(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int read = 0;
  char head[4096];
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::read(fd, head, sizeof head) > 0) ++read;
    benchmark::DoNotOptimize(head);
    ::close(fd);
  }
  ::closedir(dir);
  return read;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every file is new: read, both models run, a record is linked. Each
// iteration reads the files' first kilobytes as well, timed on its own.
void BM_RebuildFromEmpty(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const SyntheticStore& synthetic = StoreOf(files);
  double read = 0, rebuild = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int heads =
        ReadFirstKilobytes(synthetic.root + "/card") + ReadFirstKilobytes(synthetic.root + "/VU");
    const auto t1 = std::chrono::steady_clock::now();
    CFileStore store;
    const bool ok = store.RebuildIndex() && store.RecordCount() == static_cast<std::size_t>(files);
    const auto t2 = std::chrono::steady_clock::now();
    if (!ok || heads != files) state.SkipWithError("rebuild failed");
    read += Seconds(t1 - t0);
    rebuild += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["read_ms"] = read * 1000 / n;
  state.counters["rebuild_ms"] = rebuild * 1000 / n;
  state.counters["ratio"] = read > 0 ? rebuild / read : 0;
  PerFile(state, files);
}

// Every file is known: the scan finds it by path and the rebuild reads its
// meta file.
void BM_RebuildUnchanged(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  StoreOf(files);
  CFileStore store;
  store.RebuildIndex();
  for (auto _ : state) {
    if (!store.RebuildIndex() || store.RecordCount() != static_cast<std::size_t>(files))
      state.SkipWithError("rebuild failed");
  }
  PerFile(state, files);
}

BENCHMARK(BM_RebuildFromEmpty)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
