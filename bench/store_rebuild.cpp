// Index rebuild over stores of 1,000 and 10,000 small synthetic files (half
// driver cards, half vehicle units, 1-2 KB each). Run by hand:
//   build/bench/bench_store_rebuild
// "per_file" is the rebuild time divided by the number of files; it must stay
// flat from 1,000 to 10,000 files (the scan looks known paths up by hash and
// links new records in constant time).
//
// The benchmarks are not linked against the test helpers' library, so the
// file builders of the tests are compiled in here.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "store/file_store.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

constexpr uint32_t kDay = 1709596800;  // 2024-03-05

Bytes SyntheticCard(int i) {
  using namespace testsupport;
  HolderFields holder;
  holder.surname = "DRIVER" + std::to_string(i);
  holder.cardNumber = "D" + std::to_string(10000000000000 + i).substr(1);
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 200, 2));
  b.Add(0x0520, kG1Data, Identification(holder));
  b.Add(0x0521, kG1Data, DrivingLicenceInfo("L" + std::to_string(i), 0x12));
  b.Add(0x0504, kG1Data,
        DriverActivityData(200, {DailyRecord(kDay - 86400u * static_cast<uint32_t>(i % 300), 1, 10,
                                             {ChangeInfo(0, 0), ChangeInfo(3, 480), ChangeInfo(0, 600)})}));
  b.PadTo(1024 + static_cast<std::size_t>(i * 37) % 1000);
  return b.Bytes();
}

Bytes SyntheticVu(int i) {
  using namespace testsupport;
  VuOverviewFields overview;
  overview.registration = "REG-" + std::to_string(i);
  overview.vin = "VIN" + std::to_string(100000000000000 + i).substr(1);
  overview.currentTime = kDay + static_cast<uint32_t>(i);
  VuFileBuilder b;
  b.Block(0x01, EncodeOverviewG1(overview));
  const std::size_t size = 1024 + static_cast<std::size_t>(i * 53) % 1000;
  for (uint32_t day = kDay; b.Data().size() < size; day -= 86400) {
    VuDayFields d;
    d.date = day;
    d.odometer = 1000;
    d.changes = {testsupport::ChangeInfo(0, 0, 0, 0, 0), testsupport::ChangeInfo(0, 0, 0, 3, 480)};
    b.Block(0x02, EncodeActivitiesG1(d));
  }
  return b.Data();
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One data root per store size, filled once and removed at exit.
struct SyntheticStore {
  explicit SyntheticStore(int files) {
    char pattern[] = "/tmp/kestrum-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    for (int i = 0; i < files; ++i) {
      const std::string folder = root + (i % 2 ? "/VU" : "/card");
      fs::create_directories(folder);
      Write(folder + "/f" + std::to_string(i) + (i % 2 ? ".ddd" : ".esm"), i % 2 ? SyntheticVu(i) : SyntheticCard(i));
    }
  }
  ~SyntheticStore() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Use() const {
    ::setenv("KESTRUM_DATA_ROOT", root.c_str(), 1);
    InitProgramGlobals();
  }
  std::string root;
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

// Every file is new: read, both models run, a record is linked.
void BM_RebuildFromEmpty(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  StoreOf(files);
  for (auto _ : state) {
    CFileStore store;
    if (!store.RebuildIndex() || store.RecordCount() != static_cast<std::size_t>(files))
      state.SkipWithError("rebuild failed");
  }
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

BENCHMARK(BM_RebuildFromEmpty)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
