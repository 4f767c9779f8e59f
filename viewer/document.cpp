/*
 * Opens a tachograph download as a vehicle-unit or card file and turns it into the rows and texts
 * of the display. OpenBytes drops the derived lists, replaces the bytes and lets the parsers
 * decide the kind; the activity, event and speed lists are then built when first asked for and
 * kept until the next opening. Day lists show all days, ApplyDaySelection carries the user's
 * choice into the derived lists, and the detail lists are filled from the days or items marked
 * there. Item data ties a row to its day, item or session, so a table belongs to the document that
 * filled it.
 */
#include "viewer/document.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/bytes.h"
#include "core/codepage.h"
#include "core/layout.h"
#include "core/text_table.h"
#include "resources/text_ids.h"
#include "store/file_store.h"

namespace {

// Texts of the lists.
constexpr int kTextDayTotal = 92;           // "Day Total"
constexpr int kTextUnknownEvent = 898;      // "Unknown event"
constexpr int kTextNoFurtherDetails = 899;  // "No further details"
constexpr int kTextNoOverspeed = 889;       // "(no overspeed events)"
constexpr int kTextNoEvents = 890;          // "(no events or faults)"
constexpr int kTextNoSpeedData = 1812;      // "(no speed data)     "
constexpr int kTextNoActivities = 1813;     // "(no activities)     "
constexpr int kTextEvents = 1820;           // "events"
constexpr int kTextEvent = 1821;            // "event"
constexpr int kTextSessions = 1822;         // "sessions"
constexpr int kTextSession = 1823;          // "session"
constexpr int kTextNoData = 1824;           // "(no data)"
constexpr int kTextSlotEmpty = 173;         // "(slot empty)"
constexpr int kTextDamagedDay = 1998;       // " (damaged)"

constexpr int32_t kMinutesPerDay = 1440;

// The format must take exactly two long long values. snprintf cuts a longer text at 63 characters,
// so the buffer is not overrun.
std::string Printf(const char* format, long long a, long long b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

std::string Decimal(long long v) { return std::to_string(v); }

// 0 Sunday .. 6 Saturday.
int WeekdayOf(uint32_t day) { return static_cast<int>((day / kSecondsPerDay + 4) % 7); }
// Image 1 marks a Saturday or Sunday. Day 0 gives (0 + 4) % 7 = 4, a Thursday, and so image 0.
int WeekendImage(uint32_t day) {
  const int weekday = WeekdayOf(day);
  return weekday == 0 || weekday == 6 ? 1 : 0;
}

// "hh:mm - hh:mm"; empty when either end is negative.
std::string RangeText(int64_t start, int64_t end) {
  if (start < 0 || end < 0) return {};
  return FormatMinutes(start) + " - " + FormatMinutes(end);
}

// "-" when either minute is negative or both are equal, else the signed
// difference: a blank when the end is later, "-" when it is earlier.
std::string ActivityDurationText(int64_t minute, int64_t end) {
  if (end < 0 || minute < 0 || end == minute) return "-";
  // Minutes 480 to 545 give " 01:05". The absolute value is formatted because a negative one would
  // put a minus sign before both the hours and the minutes.
  return (end > minute ? " " : "-") + FormatMinutes(std::llabs(end - minute));
}

// "-" when either time is missing (0xFFFFFFFF), else the signed difference
// as hours, minutes and seconds.
std::string EventDurationText(uint32_t begin, uint32_t end) {
  if (begin == 0xFFFFFFFFu || end == 0xFFFFFFFFu) return "-";
  // Both times are widened first: in 32 unsigned bits an end before the begin would wrap to a huge
  // positive value. A difference of 3661 seconds is written " 01:01:01".
  const int64_t d = int64_t{end} - int64_t{begin};
  const int64_t a = std::llabs(d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%2.2lld:%2.2lld:%2.2lld", d < 0 ? '-' : ' ',
                static_cast<long long>(a / 3600), static_cast<long long>(a / 60 % 60),
                static_cast<long long>(a % 60));
  return buf;
}

// Four minute sums by activity code 0-3.
struct Totals {
  std::array<int64_t, 4> byCode{};
  void Add(uint8_t code, int64_t minutes) {
    // Operations have codes above 3 and no length. The check also keeps the index within the four
    // sums.
    if (code < 4) byCode[code] += minutes;
  }
  int64_t Sum() const { return byCode[0] + byCode[1] + byCode[2] + byCode[3]; }
  int64_t Drive() const { return byCode[kActivityDriving]; }
  // Availability and break are left out here, though Sum, which is shown as the shift length,
  // includes them.
  int64_t TotalWork() const { return byCode[kActivityWork] + byCode[kActivityDriving]; }
  void Clear() { byCode = {}; }
};

// Shift Length, Drive, Work, Available, Break, Total Work.
void AppendDurationColumns(std::vector<std::string>& cells, const Totals& t) {
  cells.push_back(FormatMinutes(t.Sum()));
  cells.push_back(FormatMinutes(t.Drive()));
  cells.push_back(FormatMinutes(t.byCode[kActivityWork]));
  cells.push_back(FormatMinutes(t.byCode[kActivityAvailability]));
  cells.push_back(FormatMinutes(t.byCode[kActivityBreak]));
  cells.push_back(FormatMinutes(t.TotalWork()));
}

// Shift Length, Time Driving, Total Work of the Working Week list.
void AppendWeekColumns(std::vector<std::string>& cells, const Totals& t) {
  cells.push_back(FormatMinutes(t.Sum()));
  cells.push_back(FormatMinutes(t.Drive()));
  cells.push_back(FormatMinutes(t.TotalWork()));
}

// Item data of an activity row: item position in the day and day position,
// 16 bits each.
uint32_t ActivityRowData(std::size_t item, std::size_t day) {
  // Item 3 of day 2 becomes 0x00030002. Positions above 65535 lose their upper bits.
  return static_cast<uint32_t>(((item & 0xFFFF) << 16) | (day & 0xFFFF));
}

// The detail text of each event or fault code the regulation names (low
// nibble non-zero), by code; 0 for codes it leaves reserved.
int EventDetailText(uint32_t code) {
  // Each range maps consecutive codes to consecutive text numbers: 0x13 lies in the range from
  // 0x11 and gives 911 + 2 = 913. A code in a gap, such as 0x26, gives 0.
  struct Range {
    uint32_t first, last;
    int text;
  };
  static constexpr Range kRanges[] = {
      {0x01, 0x09, 901},   // general events
      {0x0A, 0x0F, 1840},  // general events of the second generation
      {0x11, 0x18, 911},   // vehicle-unit security events
      {0x19, 0x1C, 1846},  // vehicle-unit security events of the second generation
      {0x21, 0x25, 921},   // sensor security events
      {0x31, 0x35, 931},   // recording equipment faults
      {0x36, 0x3A, 1850},  // recording equipment faults of the second generation
  };
  for (const Range& r : kRanges)
    if (code >= r.first && code <= r.last) return r.text + static_cast<int>(code - r.first);
  return 0;
}

// "Surname, First names" of the card insertion record linked to a
// vehicle-unit item with the card inserted; none without a card. Both
// records begin with the holder's name: surname and first names, each a
// code-page byte and 35 characters. A record of blank names gives an empty
// text (a card without a name, not a lone comma).
std::optional<std::string> HolderText(const ActivityItem& item) {
  if (item.m_nActivity > kActivityDriving || item.m_nCardStatus != 0) return std::nullopt;
  // The second-generation record is taken when the item has both.
  const uint8_t* record = item.m_pCardRecordG2 ? item.m_pCardRecordG2 : item.m_pCardRecordG1;
  if (!record) return std::nullopt;
  const std::string surname = DecodeTachographString(record, 35);
  // The surname fills bytes 0-35, its code page included, so the first names begin at 36. The
  // record must therefore hold at least 72 bytes.
  const std::string firstNames = DecodeTachographString(record + 36, 35);
  auto blank = [](const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; };
  // The empty text differs from nullopt: FillActivityLists treats nullopt as an empty slot and
  // also puts the item in the driverless list.
  if (blank(surname) && blank(firstNames)) return std::string();
  return surname + ", " + firstNames;
}

}  // namespace

// The crew field counts here when no card is inserted: 1 then tells that the activity was entered
// by hand. An item is known when its card was in or when it was entered that way; IsManualEntry
// picks out the second case.
bool IsKnownActivity(const ActivityItem& item) { return item.m_nCardStatus == 0 || item.m_nCrew == 1; }
bool IsManualEntry(const ActivityItem& item) { return item.m_nCardStatus == 1 && item.m_nCrew == 1; }

int64_t GetWeekStart(int64_t time) {
  // 1970-01-01 was a Thursday: day 0 is weekday 3 counted from Monday.
  int64_t day = time / kSecondsPerDay;
  // Division rounds towards zero, so a time before 1970 lands one day too late: -1 / 86400 is 0,
  // and the step back gives day -1.
  if (time % kSecondsPerDay < 0) --day;
  int64_t fromMonday = (day + 3) % 7;
  // The remainder keeps the sign of its left side. Day -4, a Sunday, gives -1 and becomes 6, so
  // its week starts on day -10.
  if (fromMonday < 0) fromMonday += 7;
  return (day - fromMonday) * kSecondsPerDay;
}

// Hours don't wrap at 24: 1440 gives "24:00" and a sum of 3000 minutes gives "50:00".
std::string FormatMinutes(int64_t minutes) { return Printf("%2.2lld:%2.2lld", minutes / 60, minutes % 60); }

std::string DamagedDayMark(const DailyActivityDay& day) {
  return day.IsDamaged() ? g_TextTable.GetText(kTextDamagedDay) : std::string();
}

// ---- opening ----------------------------------------------------------------

bool CKestrumhDocCore::OnOpenDocument(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The file is read into a local buffer, so a failed read leaves the open document as it was.
  if (!ReadWholeFile(path, bytes)) return false;
  return OpenBytes(path, std::move(bytes));
}

bool CKestrumhDocCore::OpenBytes(const std::string& path, std::vector<uint8_t> bytes) {
  // The lists point into the bytes: they go first.
  m_pDailyList.reset();
  m_pEventList.reset();
  m_pSpeedList.reset();
  m_strPath = path;
  // The parsers are given pointers into m_Bytes, so the bytes must be in place before parse runs.
  m_Bytes = std::move(bytes);
  // If neither parser accepts the bytes, the kind stays at this value. The path and bytes are then
  // already the new ones, and the three list getters return null.
  m_nKind = kDocumentNone;
  // The vehicle-unit model first: a card file is refused by it at once. A
  // download followed by bytes that hold nothing is read without them.
  const auto parse = [this](std::size_t length) {
    if (m_VU.Parse(m_Bytes.data(), length))
      m_nKind = kDocumentVU;
    else if (m_Card.Parse(m_Bytes.data(), length) == 1)
      m_nKind = kDocumentCard;
  };
  parse(m_Bytes.size());
  if (m_nKind == kDocumentNone) {
    // The whole length has been tried by now. A second attempt makes sense for a shorter, non-zero
    // length, as the same length would fail again.
    const std::size_t readable = ReadableDownloadLength(m_Bytes.data(), m_Bytes.size());
    if (readable > 0 && readable < m_Bytes.size()) parse(readable);
  }
  return m_nKind != kDocumentNone;
}

// ---- derived lists ------------------------------------------------------------

CDailyActivityList* CKestrumhDocCore::GetDailyActivityList() {
  // The list is built once from the model of the open kind and kept, so the days marked in it stay
  // marked between calls. The document owns it, and the returned pointer ends with the next
  // OpenBytes. The two getters below work the same way.
  if (!m_pDailyList) {
    if (m_nKind == kDocumentVU)
      m_pDailyList = m_VU.GetDailyActivityList();
    else if (m_nKind == kDocumentCard)
      m_pDailyList = m_Card.BuildDailyActivityList();
  }
  return m_pDailyList.get();
}

CEventFaultList* CKestrumhDocCore::GetEventFaultList() {
  if (!m_pEventList) {
    if (m_nKind == kDocumentVU)
      m_pEventList = m_VU.BuildEventFaultList();
    else if (m_nKind == kDocumentCard)
      m_pEventList = m_Card.BuildEventFaultList();
  }
  return m_pEventList.get();
}

CSpeedSessionList* CKestrumhDocCore::GetSpeedSessionList() {
  // A card has no speed sessions, so for it this stays null and callers must check.
  if (!m_pSpeedList && m_nKind == kDocumentVU) m_pSpeedList = m_VU.BuildSpeedSessionList();
  return m_pSpeedList.get();
}

const DailyActivityDay* CKestrumhDocCore::GetActivityDay(int64_t index) {
  const CDailyActivityList* list = GetDailyActivityList();
  return list ? list->GetDayEntry(index) : nullptr;
}

uint32_t CKestrumhDocCore::CountSelectedActivityDays() {
  const CDailyActivityList* list = GetDailyActivityList();
  if (!list) return 0;
  return static_cast<uint32_t>(std::count_if(list->Days().begin(), list->Days().end(),
                                             [](const DailyActivityDay& d) { return d.m_bSelected; }));
}

const DailyActivityDay* CKestrumhDocCore::FindActivityDay(int64_t time) {
  const CDailyActivityList* list = GetDailyActivityList();
  if (!list) return nullptr;
  // Days are stored as the second at which they begin, so the time of day is cut off before
  // comparing: 90000 becomes 86400.
  const int64_t day = time / kSecondsPerDay * kSecondsPerDay;
  for (const DailyActivityDay& d : list->Days())
    if (d.m_nDay == day) return &d;
  return nullptr;
}

bool CKestrumhDocCore::HasEventOnDay(uint32_t day, bool overspeeding) const {
  // This method is const and does not build the list: the answer is false until GetEventFaultList
  // has run once for the open document. HasSpeedSessionOnDay depends on GetSpeedSessionList in the
  // same way.
  if (!m_pEventList) return false;
  const auto& table = m_pEventList->DayTable(overspeeding ? EventList::Overspeed : EventList::EventsFaults);
  return std::any_of(table.begin(), table.end(), [day](const DayCount& d) { return d.m_nDay == day; });
}

bool CKestrumhDocCore::HasSpeedSessionOnDay(uint32_t day) const {
  if (!m_pSpeedList) return false;
  const auto& table = m_pSpeedList->Days();
  return std::any_of(table.begin(), table.end(), [day](const DayCount& d) { return d.m_nDay == day; });
}

bool CKestrumhDocCore::GetEventDateRange(uint32_t& first, uint32_t& last, bool overspeeding) {
  const CEventFaultList* list = GetEventFaultList();
  if (!list) return false;
  const auto* table = &list->DayTable(EventList::EventsFaults);
  // An empty overspeed table falls back to the range of the events and faults, so a true result
  // does not prove that there was overspeeding.
  if (overspeeding && !list->DayTable(EventList::Overspeed).empty())
    table = &list->DayTable(EventList::Overspeed);
  if (table->empty()) return false;
  // The first and last entries serve as the range, which relies on the day table being in date
  // order. Both outputs are written even when a zero day then makes the result false.
  first = table->front().m_nDay;
  last = table->back().m_nDay;
  return first != 0 && last != 0;
}

bool CKestrumhDocCore::GetSpeedDateRange(uint32_t& first, uint32_t& last) {
  const CSpeedSessionList* list = GetSpeedSessionList();
  if (!list || list->Days().empty()) return false;
  first = list->Days().front().m_nDay;
  last = list->Days().back().m_nDay;
  return true;
}

// The index is a position in the pane's own day table, the value the day lists keep as item data.
// The result is 0 when the document has no such list.
uint32_t CKestrumhDocCore::GetItemDay(int64_t index, DisplayPane pane) {
  switch (pane) {
    case DisplayPane::Activities: {
      const CDailyActivityList* list = GetDailyActivityList();
      return list ? list->GetDay(index) : 0;
    }
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed: {
      const CEventFaultList* list = GetEventFaultList();
      if (!list) return 0;
      return pane == DisplayPane::Overspeed ? list->GetOverspeedDay(index) : list->GetEventDay(index);
    }
    case DisplayPane::SpeedSessions: {
      const CSpeedSessionList* list = GetSpeedSessionList();
      return list ? list->GetDay(index) : 0;
    }
  }
  return 0;
}

bool CKestrumhDocCore::ApplyDaySelection(const CTableModel& dayList, DisplayPane pane) {
  CDailyActivityList* days = nullptr;
  CEventFaultList* events = nullptr;
  CSpeedSessionList* sessions = nullptr;
  // This value matters for the two event panes, which share one list object with separate day
  // tables and selections. Clearing one of them must not touch the other.
  const EventList which = pane == DisplayPane::Overspeed ? EventList::Overspeed : EventList::EventsFaults;
  switch (pane) {
    case DisplayPane::Activities:
      // The old selection is cleared before the rows are read, so a day list with no selected row
      // leaves no day marked and still gives true.
      if (!(days = GetDailyActivityList())) return false;
      days->ClearSelection();
      break;
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
      if (!(events = GetEventFaultList())) return false;
      events->ClearSelection(which);
      break;
    case DisplayPane::SpeedSessions:
      if (!(sessions = GetSpeedSessionList())) return false;
      sessions->ClearSelection();
      break;
  }
  for (std::size_t row : dayList.SelectedRows()) {
    // The item data is the day's position as written by the day-list Fill methods. The table must
    // therefore have been filled from this document and for this pane.
    const uint32_t position = dayList.GetItemData(row);
    // An explanatory row ("no data") names no day.
    if (position == kExplanatoryRow) continue;
    // The switch has set one of the three pointers, and that one tells which list takes the day.
    if (days)
      days->SelectDay(position);
    else if (events)
      events->SelectDay(position, which);
    else
      sessions->SelectDay(position);
  }
  return true;
}

void SelectListRowByDay(CTableModel& dayList, CKestrumhDocCore& doc, DisplayPane pane, uint32_t day) {
  for (std::size_t row = 0; row < dayList.GetItemCount(); ++row) {
    const uint32_t position = dayList.GetItemData(row);
    // The explanatory row is ruled out first because its item data is a marker, not a position.
    // The search stops at the first row of that day; rows selected earlier stay selected, and
    // nothing changes when no row matches.
    if (position != kExplanatoryRow && doc.GetItemDay(position, pane) == day) {
      dayList.SetSelected(row, true);
      return;
    }
  }
}

// ---- texts --------------------------------------------------------------------

bool CKestrumhDocCore::GetSubjectText(std::string& out) const {
  out.clear();
  if (m_nKind == kDocumentVU) return m_VU.GetRegistrationNumber(out);
  return m_Card.GetHolderName(out, nullptr);
}

std::string CKestrumhDocCore::GetFileTitle() const { return GetFileTitleFromPath(m_strPath); }

int32_t CKestrumhDocCore::FindNextActivityChange(std::size_t itemIndex, std::size_t dayIndex,
                                                 const ActivityItem& item, bool sameSlotOnly) {
  const int32_t minute = static_cast<int32_t>(item.m_nMinute);
  // An operation is a moment, so its end is its own minute and its length 0.
  if (item.m_nActivity > kActivityDriving) return minute;
  int32_t end = kMinutesPerDay;
  if (const DailyActivityDay* day = GetActivityDay(static_cast<int64_t>(dayIndex))) {
    for (std::size_t i = itemIndex + 1; i < day->m_pItems.size(); ++i) {
      const ActivityItem& next = day->m_pItems[i];
      // Operations don't end an activity. With slot 0 changing at 480 and 600 and slot 1 at 540,
      // the item at 480 ends at 600 when sameSlotOnly is set and at 540 when it is not.
      if (next.m_nActivity > kActivityDriving || (sameSlotOnly && next.m_nSlot != item.m_nSlot)) continue;
      end = static_cast<int32_t>(next.m_nMinute);
      break;
    }
  }
  // An item ends where the next one begins, also when both begin at the
  // same minute (00:00 included): only the day's last activity runs to
  // midnight.
  return std::max(end, minute);
}

// ---- day lists ----------------------------------------------------------------

bool CKestrumhDocCore::FillActivityDayList(CTableModel& list) {
  list.DeleteAllItems();
  const CDailyActivityList* days = GetDailyActivityList();
  if (days) {
    for (uint32_t i = 0; i < days->GetDayCount(); ++i) {
      const DailyActivityDay& d = days->Days()[i];
      list.AddRow({FormatDayText(d.m_nDay) + DamagedDayMark(d),
                   d.m_nDistance >= 0 ? Decimal(d.m_nDistance) + " km" : std::string()},
                  WeekendImage(d.m_nDay), i);
    }
  }
  // The list gets a row even without days or without an activity list. kExplanatoryRow lets
  // ApplyDaySelection and SelectListRowByDay pass over it.
  if (list.GetItemCount() == 0) {
    std::string text = g_TextTable.GetText(kTextNoActivities);
    if (text.size() < 22) text.resize(22, ' ');
    list.AddRow({text}, kNoImage, kExplanatoryRow);
  }
  // True means that the activity list exists; it may still have no days.
  return days != nullptr;
}

bool CKestrumhDocCore::FillEventDayList(CTableModel& list, bool overspeeding) {
  list.DeleteAllItems();
  const CEventFaultList* events = GetEventFaultList();
  if (events) {
    const auto& table = events->DayTable(overspeeding ? EventList::Overspeed : EventList::EventsFaults);
    for (std::size_t i = 0; i < table.size(); ++i)
      list.AddRow({FormatDayText(table[i].m_nDay), Decimal(table[i].m_nCount)}, WeekendImage(table[i].m_nDay),
                  static_cast<uint32_t>(i));
  }
  if (list.GetItemCount() == 0)
    list.AddRow({g_TextTable.GetText(overspeeding ? kTextNoOverspeed : kTextNoEvents)}, kNoImage,
                kExplanatoryRow);
  return events != nullptr;
}

bool CKestrumhDocCore::FillSpeedDayList(CTableModel& list) {
  list.DeleteAllItems();
  if (const CSpeedSessionList* sessions = GetSpeedSessionList()) {
    const auto& table = sessions->Days();
    for (std::size_t i = 0; i < table.size(); ++i)
      list.AddRow({FormatDayText(table[i].m_nDay), Decimal(table[i].m_nCount)}, WeekendImage(table[i].m_nDay),
                  static_cast<uint32_t>(i));
  }
  if (list.GetItemCount() == 0)
    list.AddRow({g_TextTable.GetText(kTextNoSpeedData)}, kNoImage, kExplanatoryRow);
  // The result is true without a session list as well, unlike in FillEventDayList. A card document
  // just gets the explanatory row.
  return true;
}

// ---- activity lists -----------------------------------------------------------

bool CKestrumhDocCore::FillActivityLists(std::span<CTableModel* const> lists) {
  // A span that is too short or a null entry leaves out that one table, and the others are still
  // filled.
  auto listAt = [&](std::size_t i) -> CTableModel* { return i < lists.size() ? lists[i] : nullptr; };
  // The tables are emptied before the activity list is checked, so a false result leaves no rows
  // of an earlier document behind.
  for (CTableModel* l : lists)
    if (l) l->DeleteAllItems();
  CDailyActivityList* daily = GetDailyActivityList();
  if (!daily) return false;

  const bool vu = IsVU();
  // The positions follow the sub-tab order of RightPane. Shifts, days and working week exist for a
  // card alone, driverless periods for a vehicle unit alone.
  CTableModel* activity = listAt(0);
  CTableModel* shifts = vu ? nullptr : listAt(1);
  CTableModel* daysList = vu ? nullptr : listAt(2);
  CTableModel* week = vu ? nullptr : listAt(3);
  CTableModel* timeline = listAt(vu ? 1 : 4);
  CTableModel* driverless = vu ? listAt(2) : nullptr;

  // Sums are kept at three levels: shift is cleared at each gap, dayTotals starts anew each day,
  // and grand runs over all selected days for the total rows.
  Totals grand;
  int64_t kmTotal = 0;
  uint32_t selectedDays = 0;
  for (std::size_t di = 0; di < daily->GetDayCount(); ++di) {
    const DailyActivityDay& day = daily->Days()[di];
    if (!day.m_bSelected) continue;
    ++selectedDays;
    const std::string dayText = FormatDateText(day.m_nDay) + DamagedDayMark(day);
    Totals shift, dayTotals;
    // A day that begins with a known activity has its shift open from 00:00, the starting value of
    // shiftStart. Otherwise the first known item opens it.
    bool shiftOpen = !day.m_pItems.empty() && IsKnownActivity(day.m_pItems.front());
    int64_t shiftStart = 0;
    bool outOfScope = false;

    if (timeline) {
      timeline->AddRow({dayText}, kNoImage, day.m_nDay);
      // A vehicle unit gets a second row for the co-driver, told apart by bit 31 of the item data.
      // FilterTimelineBySlot reads that bit.
      if (vu) timeline->AddRow({dayText}, kNoImage, day.m_nDay | kDayFlagBit);
    }

    for (std::size_t ii = 0; ii < day.m_pItems.size(); ++ii) {
      const ActivityItem& item = day.m_pItems[ii];
      if (item.m_nSlot == 1) outOfScope = false;
      const int64_t minute = item.m_nMinute;
      // The two slots of a vehicle unit run side by side, so an item there ends at the next change
      // of its own slot. A card has one sequence of activities.
      const int64_t end = FindNextActivityChange(ii, di, item, vu);
      const bool known = IsKnownActivity(item);
      const bool manual = IsManualEntry(item);
      // No card in the slot: nullopt (the text of an empty slot).
      const std::optional<std::string> holder = item.m_nActivity > kActivityDriving
                                                    ? std::optional<std::string>(" --")
                                                : vu ? HolderText(item)
                                                     : std::optional<std::string>("");

      if (vu || known) {
        if (item.m_nCardStatus == 0 || (!vu && manual)) {
          if (!shiftOpen) {
            shiftOpen = true;
            shiftStart = minute;
          }
          // Operations add nothing: Add ignores their codes.
          shift.Add(item.m_nActivity, end - minute);
          dayTotals.Add(item.m_nActivity, end - minute);
          grand.Add(item.m_nActivity, end - minute);
        }

        std::string special;
        // A manual entry comes before the condition, so its row shows "M" and leaves outOfScope as
        // it was. Conditions 1, 0 and 2 in a row show "OUT->", "OUT" and "->OUT"; a ferry row in
        // between hides the mark but does not end the state.
        if (manual) {
          special = "M";
        } else if (item.m_nCondition == 1) {
          special = "OUT->";
          outOfScope = true;
        } else if (item.m_nCondition == 2) {
          special = "->OUT";
          outOfScope = false;
        } else if (item.m_nCondition == 3) {
          special = "FERRY";
        } else if (outOfScope) {
          special = "OUT";
        }

        const std::string start = FormatMinutes(minute);
        const std::string endText = item.m_nActivity > kActivityDriving ? " -- " : FormatMinutes(end);
        const std::string duration = ActivityDurationText(minute, end);
        const std::string name = GetActivityCellText(item.m_nActivity);
        // The activity and driverless rows carry the same item data, so a row in either leads back
        // to the same item.
        const uint32_t data = ActivityRowData(ii, di);
        if (!vu) {
          std::string registration;
          m_Card.GetRegistrationAt(day.m_nDay, item.m_nMinute, registration);
          if (activity)
            activity->AddRow({dayText, start, endText, duration, special, name, registration},
                             item.m_nActivity, data);
        } else {
          const std::string slot = g_TextTable.GetText(item.m_nSlot == 0 ? kTextDriver : kTextCoDriver);
          if (activity)
            activity->AddRow({dayText, slot, start, endText, duration, special, name,
                              holder ? *holder : g_TextTable.GetText(kTextSlotEmpty)},
                             item.m_nActivity, data);
          // These rows repeat entries of the activity list. Operations don't get here because
          // their holder text is set above.
          if (driverless && !holder)
            driverless->AddRow({dayText, slot, start, endText, duration, name}, item.m_nActivity, data);
        }
      }

      if (!known && shiftOpen) {
        // Time with no card and nothing entered ends the shift.
        outOfScope = false;
        if (shifts) {
          // The shift ends at the minute where the unknown item begins. shiftStart can keep its
          // old value, since the next known item sets it again.
          std::vector<std::string> cells{dayText, RangeText(shiftStart, minute)};
          AppendDurationColumns(cells, shift);
          shifts->AddRow(std::move(cells), kNoImage, static_cast<uint32_t>(di));
        }
        shift.Clear();
        shiftOpen = false;
      }
    }

    if (!vu) {
      // A shift still open at midnight is cut there.
      if (shiftOpen && shifts) {
        // Midnight is written 00:00 in this list, while the working week writes 24:00 for the same
        // moment.
        std::vector<std::string> cells{dayText, FormatMinutes(shiftStart) + " - 00:00"};
        AppendDurationColumns(cells, shift);
        shifts->AddRow(std::move(cells), kNoImage, static_cast<uint32_t>(di));
      }
      // A negative distance means that none is recorded. It must stay out of the sum, and the
      // day's row shows it as 0.
      if (day.m_nDistance >= 0) kmTotal += day.m_nDistance;
      if (daysList) {
        std::vector<std::string> cells{dayText};
        AppendDurationColumns(cells, dayTotals);
        cells.push_back(Decimal(day.m_nDistance >= 0 ? day.m_nDistance : 0));
        daysList->AddRow(std::move(cells), kNoImage, static_cast<uint32_t>(di));
      }
    }
  }

  if (!vu && selectedDays > 0) {
    // The total rows take the day count as item data. It is one past the last position, so it
    // can't be mistaken for a day.
    const uint32_t count = daily->GetDayCount();
    if (shifts) {
      std::vector<std::string> cells{g_TextTable.GetText(kTextTotal), g_TextTable.GetText(kTextDayTotal)};
      AppendDurationColumns(cells, grand);
      shifts->AddRow(std::move(cells), kNoImage, count);
    }
    if (daysList) {
      std::vector<std::string> cells{g_TextTable.GetText(kTextTotal)};
      AppendDurationColumns(cells, grand);
      cells.push_back(Decimal(kmTotal));
      daysList->AddRow(std::move(cells), kNoImage, count);
    }
  }
  // The working week goes through the selected days by itself, so the sums collected above don't
  // enter it.
  if (!vu && week) FillWorkingWeek(*week);
  return true;
}

void CKestrumhDocCore::FillWorkingWeek(CTableModel& week) {
  CDailyActivityList* daily = GetDailyActivityList();
  if (!daily) return;
  uint64_t firstDay = 0, lastDay = 0;
  const bool havePeriod = m_Card.GetActivityPeriod(nullptr, &firstDay, &lastDay) == 1;

  bool anyWeek = false;
  int64_t lastWeek = 0;
  for (const DailyActivityDay& selected : daily->Days()) {
    if (!selected.m_bSelected) continue;
    const int64_t weekStart = GetWeekStart(selected.m_nDay);
    // A week is written once however many of its days are selected. Just the previous week is
    // compared, so this relies on the days being in date order.
    if (anyWeek && weekStart == lastWeek) continue;
    anyWeek = true;
    lastWeek = weekStart;

    Totals weekTotals;
    // All seven days from Monday are written, and counted in the week's total, even when one of
    // them alone was selected.
    for (int d = 0; d < 7; ++d) {
      const uint32_t date = static_cast<uint32_t>(weekStart + int64_t{d} * kSecondsPerDay);
      const DailyActivityDay* record = FindActivityDay(date);
      if (!record) {
        // The flag bit separates a day outside the card's activity period from a day inside it
        // that has no record. Without a known period each missing day counts as outside.
        const bool outside = !havePeriod || date < firstDay || date > lastDay;
        week.AddRow({FormatDayText(date)}, kNoImage, date | (outside ? kDayFlagBit : 0));
        continue;
      }
      // record points into the same vector, so the difference is the day position that
      // FindNextActivityChange needs.
      const std::size_t dayIndex = static_cast<std::size_t>(record - daily->Days().data());
      std::string dayText = FormatDayText(date) + DamagedDayMark(*record);
      Totals period;
      std::string registrations;
      bool open = !record->m_pItems.empty() && IsKnownActivity(record->m_pItems.front());
      int64_t start = 0;
      // The lambda reads the day text, registrations, start and sums as they are when it is
      // called, so a row must be written before they are cleared.
      auto writeRow = [&](int64_t endMinute) {
        std::vector<std::string> cells{dayText, registrations, RangeText(start, endMinute)};
        AppendWeekColumns(cells, period);
        week.AddRow(std::move(cells), kNoImage, date);
      };
      for (std::size_t ii = 0; ii < record->m_pItems.size(); ++ii) {
        const ActivityItem& item = record->m_pItems[ii];
        const int64_t end = FindNextActivityChange(ii, dayIndex, item, false);
        if (IsKnownActivity(item)) {
          if (!open) {
            open = true;
            start = item.m_nMinute;
          }
          period.Add(item.m_nActivity, end - item.m_nMinute);
          weekTotals.Add(item.m_nActivity, end - item.m_nMinute);
          // The lookup is repeated for each known item until one gives a registration. The row
          // then keeps it, even if the vehicle changes within the period.
          if (registrations.empty()) m_Card.GetRegistrationAt(date, item.m_nMinute, registrations);
        } else if (item.m_nActivity <= kActivityDriving && open) {
          // An activity with code 0-3, no card and no manual entry ends the period; an operation
          // does not.
          writeRow(item.m_nMinute);
          period.Clear();
          registrations.clear();
          // Further rows of the same day leave the date cell empty.
          dayText.clear();
          open = false;
        }
      }
      // A period still open at the end of the day runs to 1440, which is written 24:00.
      if (open) writeRow(kMinutesPerDay);
    }
    std::vector<std::string> cells{g_TextTable.GetText(kTextTotal), std::string(), std::string()};
    AppendWeekColumns(cells, weekTotals);
    // kWeekTotalRow stands where the other rows have their date, so a total can be told from a
    // day.
    week.AddRow(std::move(cells), kNoImage, kWeekTotalRow);
  }
}

// ---- events, overspeeding, speed sessions ---------------------------------------

bool CKestrumhDocCore::FillEventList(CTableModel& list, bool overspeeding) {
  list.DeleteAllItems();
  const CEventFaultList* events = GetEventFaultList();
  if (!events) return false;
  for (const EventFaultItem& item :
       events->Items(overspeeding ? EventList::Overspeed : EventList::EventsFaults)) {
    if (!item.m_bSelected) continue;
    std::vector<std::string> cells{FormatDateTimeText(item.m_nBegin), FormatDateTimeText(item.m_nEnd),
                                   EventDurationText(item.m_nBegin, item.m_nEnd)};
    // The cells follow the column tables: a vehicle unit's overspeed row has six, its event row
    // five, and a card's rows have four and five.
    if (IsVU()) {
      if (overspeeding) {
        cells.push_back(Decimal(item.m_nAverageSpeed));
        cells.push_back(Decimal(item.m_nMaxSpeed));
      }
      cells.push_back(item.m_strText2);
    } else {
      cells.push_back(item.m_strText1);
    }
    if (!overspeeding) cells.push_back(FormatEventText(item.m_nType));
    // The item data is the item's day, not its position, so several rows can share one value.
    list.AddRow(std::move(cells), kNoImage, item.m_nDay);
  }
  return true;
}

bool CKestrumhDocCore::FillSpeedSessionList(CTableModel& list) {
  list.DeleteAllItems();
  const CSpeedSessionList* sessions = GetSpeedSessionList();
  if (!sessions) return false;
  for (std::size_t i = 0; i < sessions->Sessions().size(); ++i) {
    const SpeedSession& s = sessions->Sessions()[i];
    if (!s.m_bSelected) continue;
    // The item data is the position among all sessions, not among the selected ones, because
    // BuildSpeedGraphData uses it to index Sessions().
    list.AddRow({FormatDateTimeText(s.m_nStart), FormatDateTimeText(s.m_nEnd),
                 EventDurationText(s.m_nStart, s.m_nEnd), Decimal(s.m_nAverageSpeed), Decimal(s.m_nMaxSpeed),
                 s.m_strDrivers},
                kNoImage, static_cast<uint32_t>(i));
  }
  return true;
}

std::string CKestrumhDocCore::GetDayCalendarText(uint32_t day, DisplayPane pane) {
  switch (pane) {
    case DisplayPane::Activities:
      // A day with a record but no distance gives an empty text or just the damage mark. The "(no
      // data)" text at the end is for a day that is not found or a missing list.
      if (const CDailyActivityList* list = GetDailyActivityList()) {
        for (const DailyActivityDay& d : list->Days())
          if (d.m_nDay == day)
            return (d.m_nDistance >= 0 ? Decimal(d.m_nDistance) + " km" : std::string()) + DamagedDayMark(d);
      }
      break;
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
      if (const CEventFaultList* list = GetEventFaultList()) {
        for (const DayCount& d :
             list->DayTable(pane == DisplayPane::Overspeed ? EventList::Overspeed : EventList::EventsFaults))
          if (d.m_nDay == day)
            return Decimal(d.m_nCount) + " " +
                   g_TextTable.GetText(d.m_nCount == 1 ? kTextEvent : kTextEvents);
      }
      break;
    case DisplayPane::SpeedSessions:
      if (const CSpeedSessionList* list = GetSpeedSessionList()) {
        for (const DayCount& d : list->Days())
          if (d.m_nDay == day)
            return Decimal(d.m_nCount) + " " +
                   g_TextTable.GetText(d.m_nCount == 1 ? kTextSession : kTextSessions);
      }
      break;
  }
  return g_TextTable.GetText(kTextNoData);
}

std::string CKestrumhDocCore::FormatEventText(uint32_t code) {
  code &= 0xFF;
  char hex[16];
  // Code 0x1A is written ": 1aH".
  std::snprintf(hex, sizeof hex, ": %02xH", code);
  const uint32_t group = code >> 4;
  // The regulation leaves 0x80-0xFF to the makers, all of them: the code is
  // all there is to show.
  if (group >= 8) return g_TextTable.GetText(950, true) + hex;
  // Groups 5 to 7 give the plain unknown text without the code.
  if (group > 4) return g_TextTable.GetText(kTextUnknownEvent);
  // Code 0x13 is in group 1 and takes text 910 for the group and 913 for the detail. Code 0x20
  // joins text 920 with "No further details".
  const std::string groupText = g_TextTable.GetText(900 + static_cast<int>(group) * 10, true);
  const int detailNumber = (code & 0x0F) == 0 ? kTextNoFurtherDetails : EventDetailText(code);
  const std::string detail = detailNumber ? g_TextTable.GetText(detailNumber, true) : std::string();
  // Both parts are needed. Code 0x26 has a group but no detail text, so it ends as the unknown
  // text followed by ": 26H".
  if (!groupText.empty() && !detail.empty()) return groupText + ": " + detail;
  return g_TextTable.GetText(kTextUnknownEvent) + hex;
}

int CKestrumhDocCore::BuildSpeedGraphData(const CTableModel& sessions, std::string& out) {
  const std::vector<std::size_t> selected = sessions.SelectedRows();
  if (selected.empty()) return 0;
  const CSpeedSessionList* list = GetSpeedSessionList();
  for (std::size_t row : selected) {
    const uint32_t position = sessions.GetItemData(row);
    // This skips a row whose item data is no session position, and every row when there is no
    // session list.
    if (!list || position >= list->GetSessionCount()) continue;
    const SpeedSession& s = list->Sessions()[position];
    // Each session is appended as start+end+drivers+speeds and closed by a semicolon. What out
    // held before stays in front.
    out += FormatDateTimeText(s.m_nStart) + "+" + FormatDateTimeText(s.m_nEnd) + "+" + s.m_strDrivers + "+" +
           s.SpeedsText() + ";";
  }
  // The count is that of the selected rows, including those skipped above, so a positive result
  // does not mean that out has grown.
  return static_cast<int>(selected.size());
}
