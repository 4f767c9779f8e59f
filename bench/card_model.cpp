// Time to load a card download file and derive its lists: parse, daily
// activity list, event and fault list, per card file. Run by hand on a
// Release build:
//   build/bench/bench_card_model
// It times a full-size first-generation card made here (a full 13776-byte
// activity structure, 12 events and 24 faults per type, 200 vehicles) and,
// when the shared samples are found (KESTRUM_SHARED_DIR or ../shared beside
// the source tree), the two sample cards.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/esm_file.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"

// Bench programs link only the program's libraries; the card file helpers of
// the tests are compiled in here.

namespace {

using namespace testsupport;

Bytes FullDriverCard() {
  constexpr uint16_t kStructure = 13776;
  constexpr uint32_t kFirstDay = 1577836800;  // 2020-01-01
  std::vector<Bytes> days;
  std::size_t used = 0;
  for (uint32_t d = 0;; ++d) {
    std::vector<uint16_t> changes;
    for (uint16_t m = 0; m < 1440; m += 30) changes.push_back(ChangeInfo(static_cast<uint8_t>(m / 30 % 4), m));
    Bytes record = DailyRecord(kFirstDay + d * 86400, static_cast<uint16_t>(d), 300, changes);
    if (used + record.size() > kStructure) break;
    used += record.size();
    days.push_back(std::move(record));
  }
  std::vector<Bytes> events, faults, vehicles;
  for (uint32_t i = 0; i < 72; ++i) events.push_back(EventRecord(5, kFirstDay + i * 7200, kFirstDay + i * 7200 + 600, "ABC-123"));
  for (uint32_t i = 0; i < 48; ++i) faults.push_back(EventRecord(0x35, kFirstDay + i * 9000, kFirstDay + i * 9000 + 60, "ABC-123"));
  for (uint32_t i = 0; i < 200; ++i)
    vehicles.push_back(VehicleRecord(1000 + i, 1100 + i, kFirstDay + i * 86400, kFirstDay + i * 86400 + 86399, "ABC-123"));
  Bytes conditions;
  for (uint32_t i = 0; i < 56; ++i) {
    const Bytes c = SpecificCondition(kFirstDay + i * 86400 * 3 + 3600, static_cast<uint8_t>(1 + i % 3));
    conditions.insert(conditions.end(), c.begin(), c.end());
  }
  CardFileBuilder file;
  file.AddSigned(0x0501, kG1Data, ApplicationIdentification(12, 24, kStructure, 200))
      .AddSigned(0x0520, kG1Data, Identification())
      .AddSigned(0x0521, kG1Data, DrivingLicenceInfo("LIC0001", 0x12))
      .AddSigned(0x0502, kG1Data, EventRecords(events, 72))
      .AddSigned(0x0503, kG1Data, EventRecords(faults, 48))
      .AddSigned(0x0504, kG1Data, DriverActivityData(kStructure, days, 5000))
      .AddSigned(0x0505, kG1Data, VehiclesUsed(vehicles))
      .AddSigned(0x0522, kG1Data, conditions);
  return file.Bytes();
}

std::string SharedFolder() {
  if (const char* env = std::getenv("KESTRUM_SHARED_DIR")) return env;
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared").string();
}

void ParseAndBuild(benchmark::State& state, const Bytes& file) {
  std::size_t days = 0, items = 0;
  for (auto _ : state) {
    CESM_File model;
    if (!model.Parse(file.data(), file.size())) {
      state.SkipWithError(("file refused: " + model.GetParseError()).c_str());
      return;
    }
    const auto daily = model.BuildDailyActivityList();
    const auto events = model.BuildEventFaultList();
    days = daily ? daily->GetDayCount() : 0;
    items = events ? events->Items(EventList::EventsFaults).size() : 0;
    benchmark::DoNotOptimize(daily.get());
    benchmark::DoNotOptimize(events.get());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["days"] = static_cast<double>(days);
  state.counters["events+faults"] = static_cast<double>(items);
  state.SetItemsProcessed(state.iterations());  // items = card files
}

template <typename Step>
void OneStep(benchmark::State& state, const Bytes& file, Step step) {
  CESM_File model;
  if (!model.Parse(file.data(), file.size())) {
    state.SkipWithError("file refused");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(step(model));
}

const Bytes& FullCard() {
  static const Bytes file = FullDriverCard();
  return file;
}

void BM_FullCard_ParseDailyEvents(benchmark::State& state) { ParseAndBuild(state, FullCard()); }
void BM_FullCard_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    CESM_File model;
    benchmark::DoNotOptimize(model.Parse(FullCard().data(), FullCard().size()));
  }
}
void BM_FullCard_DailyList(benchmark::State& state) {
  OneStep(state, FullCard(), [](const CESM_File& m) { return m.BuildDailyActivityList(); });
}
void BM_FullCard_EventList(benchmark::State& state) {
  OneStep(state, FullCard(), [](const CESM_File& m) { return m.BuildEventFaultList(); });
}

BENCHMARK(BM_FullCard_ParseDailyEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCard_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCard_DailyList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCard_EventList)->Unit(benchmark::kMicrosecond);

// The sample cards, registered when they are found.
const bool kSamplesRegistered = [] {
  for (const char* name : {"card-gen1-a", "card-gen2-a"}) {
    const auto records = LoadSampleRecords(SharedFolder() + "/samples/records/" + name);
    if (records.empty()) continue;
    auto* file = new Bytes(WrapCardSample(records));  // lives for the program's run
    benchmark::RegisterBenchmark((std::string("BM_Sample_ParseDailyEvents/") + name).c_str(),
                                 [file](benchmark::State& state) { ParseAndBuild(state, *file); })
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
