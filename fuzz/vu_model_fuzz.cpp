// The vehicle-unit file model with its lists: any bytes go through the block
// parse (which builds the daily list), the identity getters, the events and
// the speed sessions with their texts and drivers, without a crash or a read
// outside the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/daily_activity.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "core/vu_file.h"
#include "fuzz/fuzz_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CVU_File model;
  model.Parse(data, size);  // a failed parse keeps what it read: the lists still come from it
  std::string text, vin;
  int nation = 0;
  int64_t time = 0, first = 0, last = 0;
  model.GetRegistrationNumber(text);
  model.GetVIN(vin);
  model.GetCurrentDateTime(time);
  model.GetLastDownloadTime(time);
  model.GetDownloadablePeriod(&text, &first, &last);
  model.GetVehicleIdentity(vin, &nation, &text);
  if (const auto days = model.GetDailyActivityList()) fuzztouch::Days(*days);
  if (const auto events = model.BuildEventFaultList()) fuzztouch::Events(*events);
  if (const auto sessions = model.BuildSpeedSessionList()) {
    for (const SpeedSession& s : sessions->Sessions()) {
      fuzztouch::Text(s.SpeedsText());
      fuzztouch::Text(s.m_strDrivers);
      fuzztouch::Text(model.GetDriverNames(s.m_nStart, s.m_nEnd));
    }
    sessions->GetDay(0);
  }
  return 0;
}
