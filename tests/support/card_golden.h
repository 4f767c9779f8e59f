#pragma once
// What the outside decoder's golden files of a card sample say, in the shape
// the model and tachodump report it: dates "YYYY-MM-DD", times ISO 8601 UTC,
// codes as integers, activity names as tachodump prints them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sample_records.h"

namespace testsupport {

struct GoldenChange {
  uint32_t minute = 0;
  std::string activity;  // "BREAK", "AVAILABILITY", "WORK", "DRIVING"
  int slot = 0;
  bool crew = false;
  bool cardInserted = false;
};

struct GoldenDay {
  std::string date;
  uint32_t distance = 0;
  uint32_t presenceCounter = 0;
  std::vector<GoldenChange> changes;
};

struct GoldenVehicle {
  std::string registration;
  int nation = 0;
  std::string firstUse, lastUse;
  uint32_t odometerBegin = 0, odometerEnd = 0;
};

struct GoldenEventFault {
  int type = 0;
  std::string begin, end;
  std::string registration;
};

struct CardGolden {
  std::string cardNumber, surname, firstNames, birthDate, expiry;
  int issuingNation = 0;
  std::optional<std::string> licenceNumber;
  std::optional<int> licenceNation;
  std::vector<GoldenVehicle> vehicles;           // the used slots, in stored order
  std::vector<GoldenDay> days;                   // the valid daily records, oldest first
  std::vector<GoldenEventFault> events, faults;  // the used slots, in stored order
};

// From the first-generation golden files of a card sample (the ones the card
// model reads). False with a reason when a file is missing or not as expected.
bool LoadCardGolden(const std::vector<SampleRecord>& records, CardGolden& out, std::string* error = nullptr);

// Codes of the outside decoder's names (nations and event/fault types); -1
// for a name the table lacks.
int NationCodeOfName(const std::string& name);
int EventFaultTypeOfName(const std::string& name);

}  // namespace testsupport
