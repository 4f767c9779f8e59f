#pragma once
// Contents of card elementary files for tests, laid out as the data
// dictionary gives them (first-generation driver card unless said otherwise).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/card_file_builder.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// EF Application Identification (10 bytes).
Bytes ApplicationIdentification(uint8_t eventsPerType, uint8_t faultsPerType,
                                uint16_t activityStructureLength, uint16_t vehicleRecords,
                                uint8_t placeRecords = 112, uint8_t cardType = 1);
// EF Application Identification V2 (10 bytes).
Bytes ApplicationIdentificationV2(uint16_t borderCrossings, uint16_t loadUnloads, uint16_t loadTypes);

struct HolderFields {
  uint8_t nation = 0x12;
  std::string cardNumber = "DRIVER00000001";
  uint32_t expiry = 1735689599;  // 2024-12-31 23:59:59
  uint8_t surnameCodePage = 1;
  std::string surname = "Doe";
  uint8_t firstNamesCodePage = 1;
  std::string firstNames = "John";
  uint8_t birth[4] = {0x20, 0x00, 0x01, 0x01};  // BCD yyyy mm dd
};
// EF Identification (143 bytes).
Bytes Identification(const HolderFields& holder = {});

// EF Driving Licence Info (53 bytes).
Bytes DrivingLicenceInfo(const std::string& number, uint8_t nation);

// Activity change info word.
uint16_t ChangeInfo(uint8_t activity, uint16_t minute, uint8_t slot = 0, uint8_t crew = 0,
                    uint8_t cardStatus = 0);

// One CardActivityDailyRecord: previous length, length, date, BCD presence
// counter, distance and the change infos.
Bytes DailyRecord(uint32_t date, uint16_t presenceCounter, uint16_t distance,
                  const std::vector<uint16_t>& changes, uint16_t previousLength = 0);

// EF Driver Activity Data: the daily records one after the other, stored in
// a cyclic buffer of structureLength bytes starting at the oldest-day pointer
// (records that reach the end of the buffer continue at its start). The
// newest-record pointer is the offset of the last record.
Bytes DriverActivityData(uint16_t structureLength, const std::vector<Bytes>& records,
                         uint16_t oldestPointer = 0);

// A CardEventRecord or CardFaultRecord (24 bytes).
Bytes EventRecord(uint8_t type, uint32_t begin, uint32_t end, const std::string& registration = "REG1",
                  uint8_t nation = 0x12, uint8_t codePage = 1);
// EF Events Data / EF Faults Data from records, padded with empty records to
// count records.
Bytes EventRecords(const std::vector<Bytes>& records, std::size_t count);

// A CardVehicleRecord (31 bytes) and EF Vehicles Used (pointer + records).
Bytes VehicleRecord(uint32_t odometerBegin, uint32_t odometerEnd, uint32_t firstUse, uint32_t lastUse,
                    const std::string& registration, uint8_t nation = 0x12, uint8_t codePage = 1);
Bytes VehiclesUsed(const std::vector<Bytes>& records, uint16_t newestPointer = 0);

// A SpecificConditionRecord (5 bytes) and a load/unload record (20 bytes).
Bytes SpecificCondition(uint32_t time, uint8_t type);
Bytes LoadUnloadRecord(uint32_t time, uint8_t operation);

// A small driver card holding every element the model reads, with
// activities on two days (the second record wrapping round the cyclic
// buffer), events, faults, vehicles, a ferry condition and a load operation;
// at least 1000 bytes.
Bytes SmallDriverCard();

}  // namespace testsupport
