// Time to load a vehicle-unit download file and derive its lists: parse (which
// builds the daily activity list), the events-faults-overspeeding list and the
// speed sessions, per file, each step and the whole open against a memcpy of
// the same bytes and against that and a copy of the bytes the lists hold. Run by hand on a Release build:
//   build/bench/bench_vu_model
// It times full-size files made here (28 days of activities, 1440 minutes of
// detailed speed, a full events block), first generation and second
// generation version 2, and, when the shared samples are found (../shared
// beside the source tree), the two sample vehicle units.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/open_bench.h"
#include "core/daily_activity.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "core/vu_file.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"

namespace {

using namespace testsupport;

constexpr uint32_t kFirstDay = 1756944000;  // 2025-09-04

Bytes FullVehicleUnit(bool gen2) {
  VuFileBuilder file;
  const uint8_t base = gen2 ? 0x30 : 0x00;
  file.Block(base + 1, gen2 ? EncodeOverviewG2({}, true) : EncodeOverviewG1({}));
  for (uint32_t d = 0; d < 28; ++d) {
    VuDayFields day;
    day.date = kFirstDay + d * 86400;
    day.odometer = 100000 + d * 400;
    for (int m = 0; m < 1440; m += 8) {
      day.changes.push_back(ChangeInfo(0, 0, 0, (m / 8) % 4, m));
      if (m % 64 == 0) day.changes.push_back(ChangeInfo(1, 1, 0, 1, m));
    }
    for (int c = 0; c < 4; ++c)
      day.cards.push_back({.surname = "DRIVER" + std::to_string(c),
                           .insertion = day.date + c * 6 * 3600,
                           .withdrawal = day.date + (c + 1) * 6 * 3600 - 60,
                           .slot = static_cast<uint8_t>(c % 2)});
    day.conditions = {{day.date + 3600, 1}, {day.date + 7200, 2}};
    if (gen2) day.loadUnload = {{day.date + 5 * 3600, 1}, {day.date + 9 * 3600, 2}};
    day.places = 2;
    file.Block(base + 2, gen2 ? EncodeActivitiesG2(day, true) : EncodeActivitiesG1(day));
  }
  std::vector<VuEventFields> events, faults, overspeeds;
  for (uint32_t i = 0; i < 100; ++i) {
    const uint32_t t = kFirstDay + i * 20000;
    events.push_back({.type = 5, .begin = t, .end = t + 600, .driverBegin = "D0000000000001", .similar = 1});
    faults.push_back({.type = 0x31, .begin = t + 100, .end = t + 200, .driverBegin = "D0000000000001"});
    overspeeds.push_back({.type = 7,
                          .begin = t + 300,
                          .end = t + 400,
                          .driverBegin = "D0000000000001",
                          .maxSpeed = 98,
                          .averageSpeed = 92});
  }
  file.Block(base + 3, gen2 ? EncodeEventsFaultsG2(events, faults, overspeeds)
                            : EncodeEventsFaultsG1(events, faults, overspeeds));
  // A day of driving in runs of 90 minutes with a 30-minute break.
  std::vector<VuSpeedBlockFields> speed;
  for (uint32_t m = 0; speed.size() < 1440; ++m)
    if (m % 120 < 90)
      speed.push_back(
          {kFirstDay + 27 * 86400 + m * 60, std::vector<uint8_t>(60, static_cast<uint8_t>(40 + m % 50))});
  file.Block(gen2 ? 0x24 : 0x04, gen2 ? EncodeSpeedG2(speed) : EncodeSpeedG1(speed));
  file.Block(base + 5, gen2 ? EncodeTechnicalG2() : EncodeTechnicalG1(8));
  return file.Data();
}

// The speed graph's text of every session: built when asked for, not at
// the open.
std::size_t AllSpeedTexts(const CSpeedSessionList& list) {
  std::size_t chars = 0;
  for (const SpeedSession& s : list.Sessions()) chars += s.SpeedsText().size();
  return chars;
}

// Bytes held outside the object itself by a text, heap and all.
std::size_t TextBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// The bytes the lists of an open hold: the daily list's days and items, the
// event items and the sessions with the texts they keep, and the day tables.
// A copy of as many bytes is the open's second floor.
std::size_t ListBytes(const Bytes& file) {
  CVU_File model;
  model.Parse(file.data(), file.size());
  std::size_t bytes = 0;
  for (const DailyActivityDay& day : model.GetDailyActivityList()->Days())
    bytes += sizeof day + day.m_pItems.size() * sizeof(ActivityItem);
  if (const auto events = model.BuildEventFaultList()) {
    for (EventList which : {EventList::EventsFaults, EventList::Overspeed}) {
      for (const EventFaultItem& item : events->Items(which))
        bytes += sizeof item + TextBytes(item.m_strText1) + TextBytes(item.m_strText2) +
                 TextBytes(item.m_strText3) + TextBytes(item.m_strText4) + TextBytes(item.m_strText5);
      bytes += events->DayTable(which).size() * sizeof(DayCount);
    }
  }
  if (const auto speed = model.BuildSpeedSessionList()) {
    for (const SpeedSession& session : speed->Sessions())
      bytes += sizeof session + TextBytes(session.m_strDrivers);
    bytes += speed->Days().size() * sizeof(DayCount);
  }
  return bytes;
}

// Steps of opening a vehicle-unit file; "Open" is the whole of it (the
// parse builds the daily list).
std::vector<openbench::Step> VuSteps(const Bytes& file) {
  return {
      openbench::ParseStep<CVU_File>(file),
      openbench::ParsedStep<CVU_File>("EventList", file,
                                      [](const CVU_File& m) { return m.BuildEventFaultList(); }),
      openbench::ParsedStep<CVU_File>("SpeedList", file,
                                      [](const CVU_File& m) { return m.BuildSpeedSessionList(); }),
      {"Open",
       [&file](benchmark::State& state) {
         std::size_t days = 0, items = 0, sessions = 0;
         for (auto _ : state) {
           CVU_File model;
           if (!model.Parse(file.data(), file.size())) {
             state.SkipWithError("file refused");
             return;
           }
           const auto events = model.BuildEventFaultList();
           const auto speed = model.BuildSpeedSessionList();
           days = model.GetDailyActivityList()->GetDayCount();
           items = events ? events->Items(EventList::EventsFaults).size() +
                                events->Items(EventList::Overspeed).size()
                          : 0;
           sessions = speed ? speed->GetSessionCount() : 0;
           benchmark::DoNotOptimize(events.get());
           benchmark::DoNotOptimize(speed.get());
         }
         state.counters["days"] = static_cast<double>(days);
         state.counters["events"] = static_cast<double>(items);
         state.counters["sessions"] = static_cast<double>(sessions);
       }},
      // Not part of the open: what the speed graph pays when it asks.
      {"SpeedTexts",
       [&file](benchmark::State& state) {
         CVU_File model;
         model.Parse(file.data(), file.size());
         const auto speed = model.BuildSpeedSessionList();
         for (auto _ : state) benchmark::DoNotOptimize(speed ? AllSpeedTexts(*speed) : 0);
       }},
  };
}

// The full-size files, then the sample vehicle units when they are found.
// Each file lives for the program's run.
const bool kRegistered = [] {
  static const Bytes gen1 = FullVehicleUnit(false), gen2 = FullVehicleUnit(true);
  auto add = [](const std::string& label, const Bytes& file) {
    openbench::RegisterFile(label, file, VuSteps(file));
    openbench::RegisterListBytes(label, ListBytes(file));
  };
  add("full-vu-gen1", gen1);
  add("full-vu-gen2v2", gen2);
  for (const char* name : {"vu-gen1-a", "vu-gen2v2-a"}) {
    Bytes bytes = WrapVuSampleFolder(SampleFolder(name));
    if (bytes.empty()) continue;
    add(name, *new Bytes(std::move(bytes)));
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return openbench::Main(argc, argv); }
