// The card file model with everything a document and the store read from it:
// any bytes go through the parse, the holder getters, the vehicle records and
// both lists without a crash or a read outside the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/daily_activity.h"
#include "core/esm_file.h"
#include "core/event_fault.h"
#include "fuzz/fuzz_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CESM_File model;
  if (!model.Parse(data, size)) return 0;
  CardHolderData holder;
  model.GetHolderData(holder);
  std::string text, number;
  model.GetHolderName(text, &number);
  model.GetExpiryDate(text);
  uint8_t nation = 0;
  model.GetDrivingLicence(text, &nation, &number);
  CardVehicleUsed vehicle;
  for (uint32_t i = 0; model.GetVehicleRecord(i, vehicle); ++i) fuzztouch::Text(vehicle.registration);
  uint64_t first = 0, last = 0;
  model.GetActivityPeriod(&text, &first, &last);
  if (const auto days = model.BuildDailyActivityList()) {
    fuzztouch::Days(*days);
    if (days->GetDayCount() > 0) model.GetRegistrationAt(days->GetDay(0), 600, text);
  }
  if (const auto events = model.BuildEventFaultList()) fuzztouch::Events(*events);
  return 0;
}
