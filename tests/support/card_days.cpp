/*
 * Turns a CardSpec into the bytes of a whole driver card file. It chains the days into daily
 * records, sizes the activity buffer to fit them, and adds the remaining elements through
 * CardFileBuilder. Second-generation elements appear only when the spec has load records.
 */
#include "tests/support/card_days.h"

#include "tests/support/card_file_builder.h"

namespace testsupport {

Bytes BuildCard(const CardSpec& spec) {
  std::vector<Bytes> records;
  std::size_t total = 0;
  uint16_t previous = 0;
  for (const DaySpec& d : spec.days) {
    records.push_back(DailyRecord(d.date, 1, d.distance, d.changes, previous));
    previous = static_cast<uint16_t>(records.back().size());
    total += records.back().size();
  }
  // The 64 spare bytes keep the records from wrapping round: one day with three changes takes 12 +
  // 6 = 18 bytes and gives a buffer of 82.
  const auto structure = static_cast<uint16_t>(total + 64);
  std::vector<Bytes> vehicles = spec.vehicles;
  // An empty list would make the newest index, size() - 1, wrap to 65535.
  if (vehicles.empty()) vehicles.push_back(VehicleRecord(0, 0, 0, 0, ""));
  Bytes conditions;
  for (const Bytes& c : spec.conditions) conditions.insert(conditions.end(), c.begin(), c.end());
  // Fixed at 280 bytes, so conditions beyond the 56th are cut off.
  conditions.resize(56 * 5, 0);

  CardFileBuilder file;
  file.Add(0x0002, kG1Data, Bytes(25, 0x11))
      .AddSigned(0x0501, kG1Data,
                 ApplicationIdentification(2, 1, structure, static_cast<uint16_t>(vehicles.size())))
      .AddSigned(0x0520, kG1Data, Identification())
      .AddSigned(0x0502, kG1Data, EventRecords(spec.events, 12))
      .AddSigned(0x0503, kG1Data, EventRecords({}, 2))
      .AddSigned(0x0504, kG1Data, DriverActivityData(structure, records))
      .AddSigned(0x0505, kG1Data, VehiclesUsed(vehicles, static_cast<uint16_t>(vehicles.size() - 1)))
      .AddSigned(0x0522, kG1Data, conditions);
  if (!spec.loads.empty()) {
    Bytes loads;
    AppendU16(loads, 0);
    for (const Bytes& l : spec.loads) loads.insert(loads.end(), l.begin(), l.end());
    file.AddSigned(0x0525, kG2Data,
                   ApplicationIdentificationV2(1, static_cast<uint16_t>(spec.loads.size()), 1))
        .AddSigned(0x0529, kG2Data, loads);
  }
  return file.PadTo(1000).Bytes();
}

}  // namespace testsupport
