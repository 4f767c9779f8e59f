#pragma once
// The navigator's lists without a display: the four tabs (five while the
// store holds files of no known kind) with their columns and sort keys, the
// filter of the filter bar, the row images and send-state cells, the
// reminder legends, and the fill that turns the store's index into the rows
// the list windows show.
//
// Tabs: 0 Drivers (the newest card file of each driver), 1 Card Files,
// 2 Vehicles (the newest vehicle-unit file of each vehicle), 3 VU Files,
// 4 Other Files. Every row carries its record's id as item data; a row's
// cells are "" (column 0 shows the row image), the name, the date, the
// activity dates and the send state "code text" (column 4 shows the code's
// image and tips the text).
//
//   NavLists lists;
//   NavFillOptions options;                 // tab, sort key, filter, now
//   FillNavLists(store, options, lists);    // takes the index lock itself
//   list->SetModel(&lists.lists[tab]);

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/layout.h"
#include "store/stored_file_record.h"
#include "viewer/table_model.h"

class CFileStore;

// ---- tabs and columns ------------------------------------------------------------

inline constexpr int kNavTabDrivers = 0;
inline constexpr int kNavTabCardFiles = 1;
inline constexpr int kNavTabVehicles = 2;
inline constexpr int kNavTabVuFiles = 3;
inline constexpr int kNavTabOther = 4;
inline constexpr int kNavTabs = 5;

// The four tabs that are always there (parameter = list id, text), ended by
// a row with item 0; the fifth is added while other files exist.
extern const std::array<TabSpec, 5> kNavTabTable;
inline constexpr TabSpec kNavOtherTab{5, 550};

struct NavTabInfo {
  int listId;             // the list window's id, 1-5
  const char* layoutKey;  // column widths under "<key>-WIDTH<n>"
  ColumnTable columns;    // five columns and the end row
  int headerTipText;      // texts headerTipText .. + 4 tip the header items
};
// The tab's list; tab outside 0-4 gives the Card Files list.
const NavTabInfo& GetNavTabInfo(int tab);

// The identity whose files a tab shows: the Drivers and Card Files tabs
// show card files, the Vehicles and VU Files tabs vehicle-unit files.
bool IsNavVehicleTab(int tab);
bool IsNavLatestTab(int tab);  // Drivers or Vehicles

// ---- row images (bitmap 210, 20 x 20 each) ------------------------------------------

// 0-2 the reminder level (green, amber, red: ReminderLevel), then:
inline constexpr int kNavImageCardFile = 3;
inline constexpr int kNavImageVuFile = 4;
inline constexpr int kNavImageCardCorrected = 5;  // card file read with a correction
inline constexpr int kNavImageVuCorrected = 6;
inline constexpr int kNavImageOtherFile = 7;
// 8-10 the send states kSendStateSent, kSendStatePartlySent, kSendStateNotSent
// (10 is an empty image).
inline constexpr int kNavImageCount = 11;

// The file's row image: 3 driver card (card type 1), 4 vehicle unit, 5 or 6
// when it was read with a correction, 7 anything else.
int NavFileImage(const StoredFileRecord& record);

// ---- sort keys -----------------------------------------------------------------

// 1-5 the column + 1 (1 the image, 2 the name, 3 the date, 4 the activity
// dates, 5 the send state); positive sorts descending, negative ascending.
inline constexpr int kNavDefaultSortKey = 2;
// The tab's key, [LAYOUT] "NAV-Sort-<tab>" (default 2; a value that names no
// column gives the default).
int ReadNavSortKey(int tab);
bool WriteNavSortKey(int tab, int key);
// The key after a click on a column header: the same column again turns the
// direction round, another column sorts by it (descending).
int NextNavSortKey(int key, int column);
// The key the store sorts its index by: on the file tabs the name column
// sorts by file name (10) rather than by holder or registration.
int NavStoreSortKey(int tab, int key);
// The header column that shows the key's arrow, and which arrow.
int NavSortColumn(int key);
bool NavSortAscending(int key);

// ---- filter bar --------------------------------------------------------------------

// The filter's entries: 0 all files (text 251), 1 less than 6 months old
// (252), 2 less than 3 months old (253).
inline constexpr int kNavFilterCount = 3;
// Whether the filter shows the record on the day today (UTC): a
// vehicle-unit file by its download time, any other file by its last write.
// Months are counted from the month numbers, one more when the file's day of
// the month is before today's; a file of a later year is always shown.
bool NavFilterAccepts(const StoredFileRecord& record, int filterIndex, std::chrono::year_month_day today);
// The UTC day of a file time (100-ns ticks since 1601).
std::chrono::year_month_day UtcDayOfFileTime(uint64_t fileTime);

// ---- send-state cells ----------------------------------------------------------------

// "8 This file has been sent" or "10 This file has not been sent".
std::string FileSendStateCell(bool sent);
// The cell of a driver or vehicle with files in all, unsent of them not sent
// yet; *code gets 8, 9 or 10.
std::string IdentitySendStateCell(int files, int unsent, int32_t* code);

// ---- reminder legends ------------------------------------------------------------------

// The tips of images 0, 1 and 2 of the Drivers list (texts 480-482) or of
// the Vehicles list (490-492) with the days the settings hold now.
std::array<std::string, 3> NavReminderLegends(bool vehicleUnit);

// ---- the fill --------------------------------------------------------------------------

// The most related files an action of the navigator counts or touches: as
// many as the store's removal and transfer take.
inline constexpr int kNavMaxRelated = 1000;

struct NavFillOptions {
  int tab = kNavTabDrivers;
  int sortKey = kNavDefaultSortKey;  // the current tab's key
  int filterIndex = 0;
  uint64_t now = 0;  // file time of the reminders and the filter
};

struct NavLists {
  std::array<CTableModel, kNavTabs> lists;
  bool otherFiles = false;  // the store holds files of no known kind
  std::size_t records = 0;  // records in the store
};

// Rebuilds the five lists from the store under its index lock: sorts the
// index by the tab's key, gives each record its row image and send state
// (and the newest file of each driver and vehicle its reminder level and the
// send state of all its files; m_nNavState and m_nSendState, through the
// store), and selects the rows of the marked record. With sort key 1 or 5
// the rows are ordered by the image or send state they show. False, and the
// lists left as they were, when the lock cannot be had.
bool FillNavLists(CFileStore& store, const NavFillOptions& options, NavLists& out);

// The row of the list whose item data is id, or -1.
long FindNavRow(const CTableModel& list, int32_t id);

// What the widths of the measured columns (the image, the date and the
// activity dates) depend on: the number of rows and their texts, in any
// order. Equal values need no new measure of a long list's rows.
std::size_t NavColumnShape(const CTableModel& list);

// ---- files ----------------------------------------------------------------------------

// Whether the file can be opened for reading now.
bool CanReadStoredFile(const std::string& path);
// The number of other files of the record's driver or vehicle (at most
// kNavMaxRelated; only unsent ones with onlyUnsent), under the index lock;
// 0 when the record is gone or the lock cannot be had.
int CountRelatedFiles(CFileStore& store, int32_t id, bool onlyUnsent);
