/*
 * Fills the navigator's lists from the store's index and holds the rules for their sorting, date
 * filter, images and send states. FillNavLists works under the index lock: it sorts the records,
 * gathers counts per identity in a first pass, makes rows in a second and then refills the table
 * models. A record can give two rows, one in its file list and one among the drivers or vehicles
 * if it is the newest of its identity. The sort key is a column number from 1 to 5 whose sign
 * gives the direction, kept per tab in the settings.
 */
#include "shell/nav_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/globals.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "store/file_store.h"
#include "store/reminders.h"

namespace {

// File times count ticks of 100 nanoseconds from the start of 1601; the second constant is the
// seconds from then to the start of 1970.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Columns: the image, the name, the date, the activity dates, the send state.
constexpr ColumnSpec kDriverColumns[] = {
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 25, 250, 0, 0},
    {ColumnKind::Left, 27, 120, 0, 0},       {ColumnKind::Left, 136, 120, 0, 0},
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 0, 0, 0, 0},
};
constexpr ColumnSpec kCardFileColumns[] = {
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 20, 250, 0, 0},
    {ColumnKind::Left, 19, 120, 0, 0},       {ColumnKind::Left, 135, 120, 0, 0},
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 0, 0, 0, 0},
};
constexpr ColumnSpec kVehicleColumns[] = {
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 26, 250, 0, 0},
    {ColumnKind::Left, 137, 120, 0, 0},      {ColumnKind::Left, 136, 120, 0, 0},
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 0, 0, 0, 0},
};
constexpr ColumnSpec kVuFileColumns[] = {
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 20, 250, 0, 0},
    {ColumnKind::Left, 30, 120, 0, 0},       {ColumnKind::Left, 135, 120, 0, 0},
    {ColumnKind::CentredIcon, -1, 20, 0, 0}, {ColumnKind::Left, 0, 0, 0, 0},
};

// GetNavTabInfo indexes this by tab number, so the order of the entries must follow the tab
// constants.
const NavTabInfo kTabs[kNavTabs] = {
    {1, "NAV2", kDriverColumns, 510}, {2, "NAV0", kCardFileColumns, 500}, {3, "NAV3", kVehicleColumns, 530},
    {4, "NAV1", kVuFileColumns, 520}, {5, "NAV4", kCardFileColumns, 520},
};

std::string SortKeyName(int tab) { return "NAV-Sort-" + std::to_string(tab); }

bool IsCardRecord(const StoredFileRecord& r) { return r.m_nType == 1; }
bool IsVuRecord(const StoredFileRecord& r) { return r.m_nType == kStoredTypeVehicleUnit; }

// The identity as the store compares it (CFileStore::IsLatestOfIdentity,
// GetRelatedIds): holder or registration and card number, a-z folded to
// upper case, each cut at its first NUL. NUL parts the two, as neither holds one.
std::string IdentityKey(const StoredFileRecord& r) {
  std::string key;
  auto add = [&key](const std::string& text) {
    for (const char c : text) {
      if (c == '\0') break;
      key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
  };
  add(r.m_szIdentity1);
  // Without this separator, holder "AB" with card "C" and holder "A" with card "BC" would count as
  // one identity.
  key += '\0';
  add(r.m_szIdentity3);
  return key;
}

// What one pass over the index gathers per identity.
struct IdentityFiles {
  const StoredFileRecord* latest = nullptr;
  int files = 0;
  int unsent = 0;
};

// The tie rule makes the newest file independent of the order the records are walked in, which
// changes with the sort key.
bool IsLater(const StoredFileRecord& a, const StoredFileRecord& b) {
  // Of two equally late files the one added later (higher id) counts as the later.
  return a.m_ftRecordTime > b.m_ftRecordTime || (a.m_ftRecordTime == b.m_ftRecordTime && a.m_nId > b.m_nId);
}

std::chrono::year_month_day UtcDayOfUnixSeconds(int64_t seconds) {
  using namespace std::chrono;
  // floor rounds towards the past, so a time before 1970 lands on its own day: -1 second is 31
  // December 1969.
  return year_month_day{floor<days>(sys_seconds{std::chrono::seconds{seconds}})};
}

TableRow MakeRow(const StoredFileRecord& r, int image, const std::string& name, const std::string& sendCell) {
  TableRow row;
  // The first cell stays empty, as the image is set apart from the text. Vehicle-unit files show
  // their download time, the others their file time.
  row.cells = {std::string(), name, IsVuRecord(r) ? r.m_szDownloadTimeText : r.m_szFileTimeText,
               r.m_szPeriodText, sendCell};
  row.image = image;
  // The id is stored unsigned; FindNavRow casts it back before comparing.
  row.itemData = static_cast<uint32_t>(r.m_nId);
  row.selected = r.m_bMarked;
  return row;
}

// Orders rows by the code they show in the key's column (the image, or the
// send state's code), keeping the store's order among equal codes.
void SortRowsByShownCode(std::vector<TableRow>& rows, int key) {
  const int column = key < 0 ? -key : key;
  // Rows sorted by another column keep the order the store gave them.
  if (column != 1 && column != 5) return;
  auto code = [column](const TableRow& row) {
    // The send cell begins with its code and a blank, and atoi stops at that blank.
    return column == 1 ? row.image : std::atoi(row.cells[4].c_str());
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const TableRow& a, const TableRow& b) {
    // A strict comparison is needed in both directions; negating one of them would call equal
    // codes "before" each other and break the sort. Key 1 puts the highest code first, -1 the
    // lowest.
    return key > 0 ? code(a) > code(b) : code(a) < code(b);
  });
}

}  // namespace

const std::array<TabSpec, 5> kNavTabTable = {{{1, 23}, {2, 21}, {3, 24}, {4, 22}, {0, 0}}};

const NavTabInfo& GetNavTabInfo(int tab) {
  // A tab number out of range gets the card files' entry instead of reading past the table.
  return kTabs[tab >= 0 && tab < kNavTabs ? tab : kNavTabCardFiles];
}

bool IsNavVehicleTab(int tab) { return tab == kNavTabVehicles || tab == kNavTabVuFiles; }
bool IsNavLatestTab(int tab) { return tab == kNavTabDrivers || tab == kNavTabVehicles; }

int NavFileImage(const StoredFileRecord& record) {
  // The warning badge goes to every file read with a correction or told
  // as not whole, however it ends: a card cut right at an element's end
  // is as incomplete as one cut a few bytes later.
  const bool warn = record.m_bHeader || record.m_bNotWhole;
  if (IsCardRecord(record)) return warn ? kNavImageCardCorrected : kNavImageCardFile;
  if (IsVuRecord(record)) return warn ? kNavImageVuCorrected : kNavImageVuFile;
  return kNavImageOtherFile;
}

int ReadNavSortKey(int tab) {
  const int key = platform::ini::ReadInt("LAYOUT", SortKeyName(tab), kNavDefaultSortKey, g_SettingsFile);
  // Zero cannot carry a direction, so it is refused along with values beyond the five columns, and
  // the default is used.
  return key != 0 && key >= -5 && key <= 5 ? key : kNavDefaultSortKey;
}

bool WriteNavSortKey(int tab, int key) {
  return platform::ini::WriteInt("LAYOUT", SortKeyName(tab), key, g_SettingsFile);
}

int NextNavSortKey(int key, int column) {
  if (column < 0 || column > 4) return key;
  const int clicked = column + 1;
  // Clicking the sorted column turns the direction, and another column starts with a positive key:
  // with key 2, column 1 gives -2, while column 3 gives 4.
  return (key < 0 ? -key : key) == clicked ? -key : clicked;
}

int NavStoreSortKey(int tab, int key) {
  // In these tabs the second column shows the file name, not the holder or registration, so the
  // store is given a key of its own: 2 becomes 10 and -2 becomes -10.
  if ((tab == kNavTabCardFiles || tab == kNavTabVuFiles || tab == kNavTabOther) && (key == 2 || key == -2))
    return key * 5;
  return key;
}

// Key -3 means column 2, ascending.
int NavSortColumn(int key) { return (key < 0 ? -key : key) - 1; }
bool NavSortAscending(int key) { return key < 0; }

std::chrono::year_month_day UtcDayOfFileTime(uint64_t fileTime) {
  // Dividing before the cast makes the value small enough for a signed number, so a file time of 0
  // gives a day in 1601 instead of wrapping round.
  return UtcDayOfUnixSeconds(static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970);
}

bool NavFilterAccepts(const StoredFileRecord& record, int filterIndex, std::chrono::year_month_day today) {
  // Index 0 and any index out of range mean no filter.
  if (filterIndex <= 0 || filterIndex >= kNavFilterCount) return true;
  const std::chrono::year_month_day day =
      IsVuRecord(record) ? UtcDayOfUnixSeconds(record.m_tDownload) : UtcDayOfFileTime(record.m_ftLastWrite);
  const int years = static_cast<int>(today.year()) - static_cast<int>(day.year());
  int months = years * 12 + static_cast<int>(static_cast<unsigned>(today.month())) -
               static_cast<int>(static_cast<unsigned>(day.month()));
  // A month begun counts as a whole one. With today 15 July, a file of 15 January is 6 months old
  // and one of 14 January is 7.
  if (static_cast<unsigned>(day.day()) < static_cast<unsigned>(today.day())) ++months;
  // The limit is a whole division: index 1 allows 6 months, index 2 allows 3. A date after today
  // gives a count of 0 or less and passes.
  return years < 0 || months <= 6 / filterIndex;
}

std::string FileSendStateCell(bool sent) {
  const int32_t code = sent ? kSendStateSent : kSendStateNotSent;
  // The code goes in front because SortRowsByShownCode reads it back from the cell.
  return std::to_string(code) + " " + g_TextTable.GetText(sent ? 1702 : 1703);
}

std::string IdentitySendStateCell(int files, int unsent, int32_t* code) {
  std::string text;
  int32_t c = kSendStateNotSent;
  if (files <= 1) {
    c = unsent == 0 ? kSendStateSent : kSendStateNotSent;
    text = g_TextTable.GetText(unsent == 0 ? 1702 : 1703);
  } else if (unsent == 0) {
    c = kSendStateSent;
    text = g_TextTable.FormatText(1701, files);
  } else {
    // With 5 files and 2 unsent the text gets 3 and 5 and the code is partly sent; with all 5
    // unsent the same text gets 0 and 5, but the code is not sent.
    c = unsent < files ? kSendStatePartlySent : kSendStateNotSent;
    text = g_TextTable.FormatText(1700, files - unsent, files);
  }
  if (code) *code = c;
  return std::to_string(c) + " " + text;
}

std::array<std::string, 3> NavReminderLegends(bool vehicleUnit) {
  const ReminderDays days = ReadReminderDays(vehicleUnit);
  const int first = vehicleUnit ? 490 : 480;
  // The first two legends share the amber day count; only the third takes the red one.
  return {g_TextTable.FormatText(first, days.amber), g_TextTable.FormatText(first + 1, days.amber),
          g_TextTable.FormatText(first + 2, days.red)};
}

bool FillNavLists(CFileStore& store, const NavFillOptions& options, NavLists& out) {
  // Held until the end, since rows are read through record pointers and the records themselves are
  // updated. If it cannot be had, out is left as it was.
  CFileStore::IndexLock lock(store);
  if (!lock) return false;
  // Must come before the passes below: rows are added in the store's order, and the later stable
  // sort keeps that order among equal codes.
  store.SortRecords(NavStoreSortKey(options.tab, options.sortKey));

  // One pass for every driver's and vehicle's newest file and counts, so the
  // fill stays linear in the number of files.
  std::unordered_map<std::string, IdentityFiles> identities;
  std::size_t records = 0;
  for (const StoredFileRecord* r = store.GetFirstRecord(); r; r = r->m_pNext) {
    ++records;
    IdentityFiles& files = identities[IdentityKey(*r)];
    if (!files.latest || IsLater(*r, *files.latest)) files.latest = r;
    ++files.files;
    if (!r->m_bSent) ++files.unsent;
  }

  const ReminderDays cardDays = ReadReminderDays(false);
  const ReminderDays vuDays = ReadReminderDays(true);
  const std::chrono::year_month_day today = UtcDayOfFileTime(options.now);
  std::array<std::vector<TableRow>, kNavTabs> rows;
  bool other = false;
  for (StoredFileRecord* r = store.GetFirstRecord(); r; r = r->m_pNext) {
    // The filter only keeps rows out of the lists; counts, reminders and navigator states are
    // still worked out for hidden files.
    const bool accepted = NavFilterAccepts(*r, options.filterIndex, today);
    int image = NavFileImage(*r);
    const int fileList = IsCardRecord(*r) ? kNavTabCardFiles : IsVuRecord(*r) ? kNavTabVuFiles : kNavTabOther;
    // Set even when the filter hides the file, so otherFiles tells what the store holds, not what
    // is shown.
    other = other || fileList == kNavTabOther;
    std::string sendCell = FileSendStateCell(r->m_bSent);
    int32_t sendCode = r->m_bSent ? kSendStateSent : kSendStateNotSent;
    if (accepted)
      rows[static_cast<std::size_t>(fileList)].push_back(
          MakeRow(*r, image, pages::ShownText(r->m_szFileName), sendCell));

    const IdentityFiles& files = identities[IdentityKey(*r)];
    // Only the newest file of an identity takes on the reminder image and the combined send state;
    // older ones keep their own.
    if (files.latest == r && fileList != kNavTabOther) {
      // The reminder of every driver and vehicle, shown or not.
      image = GetReminderLevel(*r, options.now, IsVuRecord(*r) ? vuDays : cardDays);
      // The related counts as the store's own related-file queries give them.
      const int related = std::min(files.files - 1, kNavMaxRelated);
      // The file itself is taken out before the cap and added again after it: 5 files with 2
      // unsent, this one among them, give 1 here and 2 in the cell, if the cap is not reached.
      const int unsentRelated = std::min(files.unsent - (r->m_bSent ? 0 : 1), kNavMaxRelated);
      sendCell = IdentitySendStateCell(related + 1, unsentRelated + (r->m_bSent ? 0 : 1), &sendCode);
      if (accepted) {
        const int latestList = fileList == kNavTabCardFiles ? kNavTabDrivers : kNavTabVehicles;
        rows[static_cast<std::size_t>(latestList)].push_back(
            MakeRow(*r, image, pages::ShownText(r->m_szIdentity1), sendCell));
      }
    }
    // Reached by each record, with the image and code left by the branch above or, without it,
    // those of the single file.
    store.SetNavigatorState(*r, image, sendCode);
  }

  for (std::size_t tab = 0; tab < rows.size(); ++tab) {
    SortRowsByShownCode(rows[tab], options.sortKey);
    CTableModel& list = out.lists[tab];
    list.DeleteAllItems();
    for (TableRow& row : rows[tab]) {
      const std::size_t at = list.AddRow(std::move(row.cells), row.image, row.itemData);
      // The list was emptied above, so the selection is restored from the mark kept in the record.
      if (row.selected) list.SetSelected(at, true);
    }
  }
  out.otherFiles = other;
  out.records = records;
  return true;
}

// Returns the first row with the id, or -1, which is also the answer for a file the filter hides.
long FindNavRow(const CTableModel& list, int32_t id) {
  for (std::size_t row = 0; row < list.GetItemCount(); ++row)
    if (static_cast<int32_t>(list.GetItemData(row)) == id) return static_cast<long>(row);
  return -1;
}

std::size_t NavColumnShape(const CTableModel& list) {
  // A sum, so that the order of the rows does not count: sorting needs no
  // new measure.
  std::size_t shape = std::hash<std::size_t>{}(list.GetItemCount());
  const std::hash<std::string> hash;
  for (std::size_t row = 0; row < list.GetItemCount(); ++row)
    shape += hash(list.GetItemText(row, 2)) * 3 + hash(list.GetItemText(row, 3)) * 5 + 0x9E3779B97F4A7C15ull;
  return shape;
}

bool CanReadStoredFile(const std::string& path) {
  // Really opening the file tests the rights and the path at once. O_CLOEXEC keeps the descriptor
  // out of a program started meanwhile by another thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int CountRelatedFiles(CFileStore& store, int32_t id, bool onlyUnsent) {
  CFileStore::IndexLock lock(store);
  if (!lock) return 0;
  std::vector<int32_t> ids(static_cast<std::size_t>(kNavMaxRelated));
  // The ids only give the store room to write; the number is what counts, and it stops at
  // kNavMaxRelated. Zero can also mean that the lock was not had.
  return store.GetRelatedIds(id, ids.data(), kNavMaxRelated, onlyUnsent);
}
