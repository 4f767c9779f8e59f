/*
 * Encodes the single data elements of a driver card as byte strings, for tests that need card
 * files. The functions append fields of fixed width in a fixed order, so adding or moving one
 * shifts all that follow it. Small records are built first and then packed into the larger blocks.
 * SmallDriverCard puts them together into one complete file.
 */
#include "tests/support/card_elements.h"

#include <algorithm>

namespace testsupport {

// These sizes describe blocks built elsewhere, so callers keep both in step: BuildCard gives 2
// events per type with 12 event records, SmallDriverCard gives 1 with 6.
Bytes ApplicationIdentification(uint8_t eventsPerType, uint8_t faultsPerType,
                                uint16_t activityStructureLength, uint16_t vehicleRecords,
                                uint8_t placeRecords, uint8_t cardType) {
  Bytes b;
  AppendU8(b, cardType);
  AppendU16(b, 0x0000);  // card structure version
  AppendU8(b, eventsPerType);
  AppendU8(b, faultsPerType);
  AppendU16(b, activityStructureLength);
  AppendU16(b, vehicleRecords);
  AppendU8(b, placeRecords);
  return b;
}

Bytes ApplicationIdentificationV2(uint16_t borderCrossings, uint16_t loadUnloads, uint16_t loadTypes) {
  Bytes b;
  // Counts the four 2-byte fields below, so it must change if one is added.
  AppendU16(b, 8);  // length of following data
  AppendU16(b, borderCrossings);
  AppendU16(b, loadUnloads);
  AppendU16(b, loadTypes);
  AppendU16(b, 0);  // VU configuration length range
  return b;
}

Bytes Identification(const HolderFields& h) {
  Bytes b;
  AppendU8(b, h.nation);
  AppendText(b, h.cardNumber.c_str(), 14);
  AppendText(b, "00", 2);  // replacement and renewal indices
  AppendU8(b, 1);
  AppendText(b, "Issuing Authority", 35);
  AppendU32(b, 1577836800);  // issue date
  AppendU32(b, 1577836800);  // validity begin
  AppendU32(b, h.expiry);
  AppendU8(b, h.surnameCodePage);
  AppendText(b, h.surname.c_str(), 35);
  AppendU8(b, h.firstNamesCodePage);
  AppendText(b, h.firstNames.c_str(), 35);
  // Copied as they stand, so birth must hold four bytes already encoded.
  b.insert(b.end(), h.birth, h.birth + 4);
  AppendText(b, "en", 2);
  return b;
}

Bytes DrivingLicenceInfo(const std::string& number, uint8_t nation) {
  Bytes b;
  AppendU8(b, 1);
  AppendText(b, "Licence Authority", 35);
  AppendU8(b, nation);
  AppendText(b, number.c_str(), 16);
  return b;
}

// Packs one change into 16 bits: slot in bit 15, crew in 14, card status in 13, activity in 12 and
// 11, minute in the low 11. With the other fields 0, activity 3 at minute 480 gives 6144 + 480 =
// 0x19E0. Values too large are masked, not refused.
uint16_t ChangeInfo(uint8_t activity, uint16_t minute, uint8_t slot, uint8_t crew, uint8_t cardStatus) {
  return static_cast<uint16_t>((slot & 1) << 15 | (crew & 1) << 14 | (cardStatus & 1) << 13 |
                               (activity & 3) << 11 | (minute & 0x7FF));
}

Bytes DailyRecord(uint32_t date, uint16_t presenceCounter, uint16_t distance,
                  const std::vector<uint16_t>& changes, uint16_t previousLength) {
  Bytes b;
  AppendU16(b, previousLength);
  // The length covers the 12 bytes of fixed fields, itself included, and 2 bytes for each change.
  // Three changes give 18.
  AppendU16(b, static_cast<uint32_t>(12 + 2 * changes.size()));
  AppendU32(b, date);
  // Presence counter as BCD.
  const uint32_t bcd = (presenceCounter / 1000 % 10) << 12 | (presenceCounter / 100 % 10) << 8 |
                       (presenceCounter / 10 % 10) << 4 | (presenceCounter % 10);
  // Four decimal digits, one in each half byte: 1234 is written as 0x1234. Higher digits are
  // dropped, so 12345 gives 0x2345.
  AppendU16(b, bcd);
  AppendU16(b, distance);
  for (uint16_t c : changes) AppendU16(b, c);
  return b;
}

// Lays the records one after another into a ring, starting at oldestPointer. Without records both
// pointers are the same. With records, structureLength must not be 0, and records longer in total
// than the ring overwrite the oldest bytes.
Bytes DriverActivityData(uint16_t structureLength, const std::vector<Bytes>& records,
                         uint16_t oldestPointer) {
  Bytes cyclic(structureLength, 0);
  std::size_t at = oldestPointer;
  std::size_t newest = oldestPointer;
  for (const Bytes& r : records) {
    // Taken before the bytes are written, so it ends as the start of the last record. In a ring of
    // 120 starting at 90, records of 18 and 20 bytes begin at 90 and 108, and the last 8 bytes
    // land at 0 to 7.
    newest = at % structureLength;
    for (uint8_t byte : r) cyclic[at++ % structureLength] = byte;
  }
  Bytes b;
  AppendU16(b, oldestPointer);
  AppendU16(b, static_cast<uint32_t>(newest));
  b.insert(b.end(), cyclic.begin(), cyclic.end());
  return b;
}

Bytes EventRecord(uint8_t type, uint32_t begin, uint32_t end, const std::string& registration, uint8_t nation,
                  uint8_t codePage) {
  Bytes b;
  AppendU8(b, type);
  AppendU32(b, begin);
  AppendU32(b, end);
  AppendU8(b, nation);
  AppendU8(b, codePage);
  AppendText(b, registration.c_str(), 13);
  return b;
}

// Fills up with empty 24-byte records until count is reached. More records than count are all
// kept, so the block then grows.
Bytes EventRecords(const std::vector<Bytes>& records, std::size_t count) {
  Bytes b;
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  const Bytes empty = EventRecord(0, 0, 0, "");
  while (b.size() < count * 24) b.insert(b.end(), empty.begin(), empty.end());
  return b;
}

Bytes VehicleRecord(uint32_t odometerBegin, uint32_t odometerEnd, uint32_t firstUse, uint32_t lastUse,
                    const std::string& registration, uint8_t nation, uint8_t codePage) {
  Bytes b;
  AppendU24(b, odometerBegin);
  AppendU24(b, odometerEnd);
  AppendU32(b, firstUse);
  AppendU32(b, lastUse);
  AppendU8(b, nation);
  AppendU8(b, codePage);
  AppendText(b, registration.c_str(), 13);
  AppendU16(b, 0);  // VU data block counter
  return b;
}

// The pointer is the index of a record, not a byte offset: with two records the newest is 1.
Bytes VehiclesUsed(const std::vector<Bytes>& records, uint16_t newestPointer) {
  Bytes b;
  AppendU16(b, newestPointer);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes SpecificCondition(uint32_t time, uint8_t type) {
  Bytes b;
  AppendU32(b, time);
  AppendU8(b, type);
  return b;
}

Bytes LoadUnloadRecord(uint32_t time, uint8_t operation) {
  Bytes b;
  AppendU32(b, time);
  AppendU8(b, operation);
  // Only the first 5 of the 20 bytes are set and the rest stay zero.
  b.resize(20, 0);
  return b;
}

Bytes SmallDriverCard() {
  constexpr uint32_t kDay1 = 1577836800;  // 2020-01-01
  constexpr uint32_t kDay2 = kDay1 + 86400;
  constexpr uint16_t kStructure = 120;
  const Bytes day1 = DailyRecord(kDay1, 1, 100, {ChangeInfo(2, 0), ChangeInfo(3, 480), ChangeInfo(0, 600)});
  // Passes on the first day's length, 18, which lets a reader step back from the newest record to
  // the one before.
  const Bytes day2 = DailyRecord(
      kDay2, 2, 250, {ChangeInfo(2, 0), ChangeInfo(3, 360), ChangeInfo(2, 420), ChangeInfo(0, 900)},
      static_cast<uint16_t>(day1.size()));
  // The oldest record starts 30 bytes before the buffer's end, so the second
  // one wraps round.
  const Bytes activity = DriverActivityData(kStructure, {day1, day2}, kStructure - 30);

  Bytes conditions;
  for (const Bytes& c : {SpecificCondition(kDay1 + 5 * 3600, 3), SpecificCondition(kDay1 + 9 * 3600, 4)})
    conditions.insert(conditions.end(), c.begin(), c.end());
  // Room for 56 conditions of 5 bytes, of which two are used.
  conditions.resize(56 * 5, 0);

  Bytes loads;
  AppendU16(loads, 0);
  for (const Bytes& l : {LoadUnloadRecord(kDay2 + 6 * 3600 + 30 * 60, 1)})
    loads.insert(loads.end(), l.begin(), l.end());
  // Two slots of 20 bytes after the 2-byte pointer, matching the 2 given to
  // ApplicationIdentificationV2 below. The second stays empty.
  loads.resize(2 + 2 * 20, 0);

  CardFileBuilder file;
  file.Add(0x0002, kG1Data, Bytes(25, 0x11))
      .AddSigned(0x0501, kG1Data, ApplicationIdentification(1, 1, kStructure, 2))
      .AddSigned(0x0520, kG1Data, Identification())
      .AddSigned(0x0521, kG1Data, DrivingLicenceInfo("LIC0001", 0x12))
      .AddSigned(0x0502, kG1Data,
                 EventRecords({EventRecord(0x05, kDay2 + 3600, kDay2 + 7200, "ABC-123"),
                               EventRecord(0x03, kDay1 + 60, kDay1 + 120, "XYZ-9")},
                              6))
      .AddSigned(0x0503, kG1Data, EventRecords({EventRecord(0x35, kDay1 + 600, kDay1 + 900, "XYZ-9")}, 2))
      .AddSigned(0x0504, kG1Data, activity)
      .AddSigned(0x0505, kG1Data,
                 VehiclesUsed({VehicleRecord(1000, 1100, kDay1, kDay1 + 86399, "XYZ-9"),
                               VehicleRecord(1100, 1350, kDay2, kDay2 + 86399, "ABC-123")},
                              1))
      .AddSigned(0x0522, kG1Data, conditions)
      .Add(0xC100, kG1Data, Bytes(194, 0x42))
      .AddSigned(0x0525, kG2Data, ApplicationIdentificationV2(1, 2, 1))
      .AddSigned(0x0529, kG2Data, loads);
  return file.PadTo(1000).Bytes();
}

}  // namespace testsupport
