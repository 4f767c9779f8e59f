/*
 * Grades a stored file green, amber or red by its age: the shorter overloads fill in the current
 * time and the day limits from the settings, and the last one compares in 100-ns ticks.
 */
#include "store/reminders.h"

#include <chrono>

#include "core/bytes.h"
#include "core/globals.h"
#include "platform/ini.h"

namespace {

constexpr int64_t kFileTimePerDay = 864000000000LL;

}  // namespace

uint64_t CurrentFileTime() {
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000LL;
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A tick is 100 ns, so the nanoseconds are divided by 100 before the offset is added.
  return static_cast<uint64_t>(kTicksFrom1601To1970 + since1970.count() / 100);
}

int GetReminderLevel(const StoredFileRecord& record) { return GetReminderLevel(record, CurrentFileTime()); }

ReminderDays ReadReminderDays(bool vehicleUnit) {
  ReminderDays days;
  days.amber = platform::ini::ReadInt("SETTINGS", vehicleUnit ? "AmberTime-VU" : "AmberTime-CARD",
                                      vehicleUnit ? 78 : 21, g_SettingsFile);
  days.red = platform::ini::ReadInt("SETTINGS", vehicleUnit ? "RedTime-VU" : "RedTime-CARD",
                                    vehicleUnit ? 90 : 28, g_SettingsFile);
  return days;
}

int GetReminderLevel(const StoredFileRecord& record, uint64_t nowFileTime) {
  return GetReminderLevel(record, nowFileTime, ReadReminderDays(record.m_nType == kStoredTypeVehicleUnit));
}

int GetReminderLevel(const StoredFileRecord& record, uint64_t nowFileTime, const ReminderDays& days) {
  const bool vu = record.m_nType == kStoredTypeVehicleUnit;
  // Both kinds end up in file-time ticks, so the comparisons below serve either.
  const int64_t when = vu ? TimeRealToFileTime(static_cast<int32_t>(record.m_tDownload))
                          : static_cast<int64_t>(record.m_ftLastWrite);
  // Signed arithmetic: a setting of many years before 1601 cannot wrap around.
  const auto now = static_cast<int64_t>(nowFileTime);
  // Tested first, so green wins even where red is set below amber. With limits 21 and 28, exactly
  // 21 days old is still green.
  if (when >= now - static_cast<int64_t>(days.amber) * kFileTimePerDay) return kReminderGreen;
  // Exactly 28 days is still amber; red needs more.
  return when < now - static_cast<int64_t>(days.red) * kFileTimePerDay ? kReminderRed : kReminderAmber;
}
