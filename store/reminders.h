#pragma once
// Download reminders: the green, amber or red light beside the newest stored
// file of each driver and vehicle.
//
// [SETTINGS] "AmberTime-CARD" (21), "RedTime-CARD" (28), "AmberTime-VU" (78)
// and "RedTime-VU" (90), whole days, read at each call. A vehicle-unit file
// counts from the download time inside it, a card file from its last write
// in the store.

#include <cstdint>

#include "store/stored_file_record.h"

enum ReminderLevel : int { kReminderGreen = 0, kReminderAmber = 1, kReminderRed = 2 };

// The amber and red days of card files or of vehicle-unit files, as the
// settings say now.
struct ReminderDays {
  int amber = 0;
  int red = 0;
};
ReminderDays ReadReminderDays(bool vehicleUnit);

// 0 green, 1 amber, 2 red for the record at the current time.
int GetReminderLevel(const StoredFileRecord& record);
// The same at nowFileTime (100-ns ticks since 1601 UTC).
int GetReminderLevel(const StoredFileRecord& record, uint64_t nowFileTime);
// The same with the days read once for many records (the settings file is
// read afresh at every call of the forms above).
int GetReminderLevel(const StoredFileRecord& record, uint64_t nowFileTime, const ReminderDays& days);

// The current UTC time as a file time.
uint64_t CurrentFileTime();
