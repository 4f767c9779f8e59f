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
  return static_cast<uint64_t>(kTicksFrom1601To1970 + since1970.count() / 100);
}

int GetReminderLevel(const StoredFileRecord& record) { return GetReminderLevel(record, CurrentFileTime()); }

int GetReminderLevel(const StoredFileRecord& record, uint64_t nowFileTime) {
  const bool vu = record.m_nType == kStoredTypeVehicleUnit;
  const int amber = platform::ini::ReadInt("SETTINGS", vu ? "AmberTime-VU" : "AmberTime-CARD", vu ? 78 : 21,
                                           g_SettingsFile);
  const int red = platform::ini::ReadInt("SETTINGS", vu ? "RedTime-VU" : "RedTime-CARD", vu ? 90 : 28,
                                         g_SettingsFile);
  const int64_t when =
      vu ? TimeRealToFileTime(static_cast<int32_t>(record.m_tDownload)) : static_cast<int64_t>(record.m_ftLastWrite);
  // Signed arithmetic: a setting of many years before 1601 cannot wrap around.
  const auto now = static_cast<int64_t>(nowFileTime);
  if (when >= now - static_cast<int64_t>(amber) * kFileTimePerDay) return kReminderGreen;
  return when < now - static_cast<int64_t>(red) * kFileTimePerDay ? kReminderRed : kReminderAmber;
}
