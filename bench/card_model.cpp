// Time to load a card download file and derive its lists: parse, daily
// activity list, event and fault list, per card file, each step and the whole
// open against a memcpy of the same bytes. Run by hand on a Release build:
//   build/bench/bench_card_model
// It times a full-size first-generation card made here (a full 13776-byte
// activity structure, 12 events and 24 faults per type, 200 vehicles) and,
// when the shared samples are found (../shared beside the source tree), the
// two sample cards.
//
// A card with thousands of activity changes makes lists larger than the
// file: each file also gets the second floor, a copy of the bytes its lists
// hold.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/open_bench.h"
#include "core/esm_file.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"

namespace {

using namespace testsupport;

Bytes FullDriverCard() {
  constexpr uint16_t kStructure = 13776;
  constexpr uint32_t kFirstDay = 1577836800;  // 2020-01-01
  std::vector<Bytes> days;
  std::size_t used = 0;
  for (uint32_t d = 0;; ++d) {
    std::vector<uint16_t> changes;
    for (uint16_t m = 0; m < 1440; m += 30)
      changes.push_back(ChangeInfo(static_cast<uint8_t>(m / 30 % 4), m));
    Bytes record = DailyRecord(kFirstDay + d * 86400, static_cast<uint16_t>(d), 300, changes);
    if (used + record.size() > kStructure) break;
    used += record.size();
    days.push_back(std::move(record));
  }
  std::vector<Bytes> events, faults, vehicles;
  for (uint32_t i = 0; i < 72; ++i)
    events.push_back(EventRecord(5, kFirstDay + i * 7200, kFirstDay + i * 7200 + 600, "ABC-123"));
  for (uint32_t i = 0; i < 48; ++i)
    faults.push_back(EventRecord(0x35, kFirstDay + i * 9000, kFirstDay + i * 9000 + 60, "ABC-123"));
  for (uint32_t i = 0; i < 200; ++i)
    vehicles.push_back(
        VehicleRecord(1000 + i, 1100 + i, kFirstDay + i * 86400, kFirstDay + i * 86400 + 86399, "ABC-123"));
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

// The bytes the lists of a file hold: days and activity items of the daily
// list, items and day table of the event list (a card's texts, registrations,
// fit in their strings).
std::size_t ListBytes(const Bytes& file) {
  CESM_File model;
  if (!model.Parse(file.data(), file.size())) return 0;
  std::size_t bytes = 0;
  if (const auto daily = model.BuildDailyActivityList()) {
    bytes += daily->Days().size() * sizeof(DailyActivityDay);
    for (const DailyActivityDay& day : daily->Days()) bytes += day.m_pItems.size() * sizeof(ActivityItem);
  }
  if (const auto events = model.BuildEventFaultList()) {
    bytes += events->Items(EventList::EventsFaults).size() * sizeof(EventFaultItem);
    bytes += events->DayTable(EventList::EventsFaults).size() * sizeof(DayCount);
  }
  return bytes;
}

// Steps of opening a card file; "Open" is the whole of it.
std::vector<openbench::Step> CardSteps(const Bytes& file) {
  return {
      openbench::ParseStep<CESM_File>(file),
      openbench::ParsedStep<CESM_File>("DailyList", file,
                                       [](const CESM_File& m) { return m.BuildDailyActivityList(); }),
      openbench::ParsedStep<CESM_File>("EventList", file,
                                       [](const CESM_File& m) { return m.BuildEventFaultList(); }),
      {"Open",
       [&file](benchmark::State& state) {
         std::size_t days = 0, items = 0, activities = 0;
         for (auto _ : state) {
           CESM_File model;
           if (!model.Parse(file.data(), file.size())) {
             state.SkipWithError(("file refused: " + model.GetParseError()).c_str());
             return;
           }
           const auto daily = model.BuildDailyActivityList();
           const auto events = model.BuildEventFaultList();
           days = daily ? daily->GetDayCount() : 0;
           activities = 0;
           if (daily)
             for (const DailyActivityDay& day : daily->Days()) activities += day.m_nItems;
           items = events ? events->Items(EventList::EventsFaults).size() : 0;
           benchmark::DoNotOptimize(daily.get());
           benchmark::DoNotOptimize(events.get());
         }
         state.counters["days"] = static_cast<double>(days);
         state.counters["activities"] = static_cast<double>(activities);
         state.counters["events+faults"] = static_cast<double>(items);
       }},
  };
}

// The full-size card, then the sample cards when they are found. Each file
// lives for the program's run.
const bool kRegistered = [] {
  auto add = [](const std::string& label, const Bytes& file) {
    openbench::RegisterFile(label, file, CardSteps(file));
    openbench::RegisterListBytes(label, ListBytes(file));
  };
  static const Bytes full = FullDriverCard();
  add("full-card-gen1", full);
  for (const char* name : {"card-gen1-a", "card-gen2-a"}) {
    const auto records = LoadSampleRecords(SampleFolder(name));
    if (records.empty()) continue;
    add(name, *new Bytes(WrapCardSample(records)));
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return openbench::Main(argc, argv); }
