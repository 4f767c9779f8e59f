#pragma once
// The document of one opened tachograph file, without windows: the file's
// path and bytes, the file model that accepted them, the lists derived from
// it on first use (daily activities, events and faults with overspeeding,
// speed sessions), the per-pane day selection, the texts the views put in
// titles and file names, and the fillers that put the data into report
// lists (CTableModel). The display window's document holds one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/daily_activity.h"
#include "core/esm_file.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "core/vu_file.h"
#include "viewer/table_model.h"

// The content of one tab of a display window; also names the list a day
// selection or day query refers to.
enum class DisplayPane : int {
  Activities = 1,     // the daily activity list
  EventsFaults = 2,   // the events-and-faults days
  Overspeed = 3,      // the overspeeding days
  SpeedSessions = 4,  // the speed-session days
};

// What the document holds.
enum DocumentKind : int32_t {
  kDocumentNone = 0,
  kDocumentCard = 1,
  kDocumentVU = 6,
};

// Item data of a day list's explanatory row ("(no activities)" and the
// like): it names no day, so a selection of that row selects nothing.
constexpr uint32_t kExplanatoryRow = 0xFFFFFFFF;
// Item data of the Working Week list's week-total row.
constexpr uint32_t kWeekTotalRow = 0xFFFFFFFF;
// Bit set in a Working Week row's item data for a day without data outside
// the card's recorded period, and in a chart key for the co-driver row.
constexpr uint32_t kDayFlagBit = 0x80000000u;

// An activity item is known when the card was inserted, or when the card
// was not inserted and the activity was entered by hand; it is unknown when
// the card was not inserted and nothing was entered.
bool IsKnownActivity(const ActivityItem& item);
bool IsManualEntry(const ActivityItem& item);

// Monday 00:00 UTC of the week holding the time (a Sunday belongs to the
// week begun six days before).
int64_t GetWeekStart(int64_t time);

// "hh:mm" of a number of minutes; hours above 99 take more digits.
std::string FormatMinutes(int64_t minutes);

// What follows a day's date wherever the lists and the chart name the day:
// text 1998 " (damaged)" for a day whose record runs back in time (only
// what comes before that is shown and counted), else nothing.
std::string DamagedDayMark(const DailyActivityDay& day);

class CKestrumhDocCore {
 public:
  CKestrumhDocCore() = default;
  CKestrumhDocCore(const CKestrumhDocCore&) = delete;
  CKestrumhDocCore& operator=(const CKestrumhDocCore&) = delete;

  // Reads the file and lets the file models try it; false when it cannot
  // be read or neither model accepts it (kind stays kDocumentNone).
  bool OnOpenDocument(const std::string& path);
  // The same for bytes already in memory (the document takes them over).
  bool OpenBytes(const std::string& path, std::vector<uint8_t> bytes);

  int32_t GetKind() const { return m_nKind; }
  bool IsVU() const { return m_nKind == kDocumentVU; }
  const std::string& GetPathName() const { return m_strPath; }
  const uint8_t* GetFileBytes() const { return m_Bytes.data(); }
  int32_t GetFileLength() const { return static_cast<int32_t>(m_Bytes.size()); }

  // ---- derived lists, built on first use ----
  // Null when the list cannot be built; a later call tries again.
  CDailyActivityList* GetDailyActivityList();
  CEventFaultList* GetEventFaultList();
  // Vehicle-unit files only.
  CSpeedSessionList* GetSpeedSessionList();
  const DailyActivityDay* GetActivityDay(int64_t index);
  uint32_t CountSelectedActivityDays();
  // The daily record of the calendar day holding the time; null when none.
  const DailyActivityDay* FindActivityDay(int64_t time);
  bool HasActivityOnDay(int64_t time) { return FindActivityDay(time) != nullptr; }
  // Whether the day table holds exactly that day; false while the list has
  // not been built.
  bool HasEventOnDay(uint32_t day, bool overspeeding) const;
  bool HasSpeedSessionOnDay(uint32_t day) const;
  // First and last day of the overspeeding part when asked for and not
  // empty, else of the events-and-faults part; true only when both are set.
  bool GetEventDateRange(uint32_t& first, uint32_t& last, bool overspeeding);
  bool GetSpeedDateRange(uint32_t& first, uint32_t& last);
  // The day of entry index of the pane's list; 0 when there is none.
  uint32_t GetItemDay(int64_t index, DisplayPane pane);
  // Selects in the pane's list the days of the day list's selected rows;
  // false (nothing changed) when the pane's list does not exist.
  bool ApplyDaySelection(const CTableModel& dayList, DisplayPane pane);

  // ---- texts ----
  // The vehicle registration of a vehicle-unit file, else the card holder.
  bool GetSubjectText(std::string& out) const;
  // The file name without folder and extension.
  std::string GetFileTitle() const;

  // End minute of item itemIndex of day dayIndex: a load/unload item ends
  // at its own minute; any other ends where the next activity (of the same
  // slot with sameSlotOnly) begins, or at 1440 when none follows; never
  // before its own minute.
  int32_t FindNextActivityChange(std::size_t itemIndex, std::size_t dayIndex, const ActivityItem& item,
                                 bool sameSlotOnly);

  // ---- list fillers: each empties its list(s) first ----
  bool FillActivityDayList(CTableModel& list);
  bool FillEventDayList(CTableModel& list, bool overspeeding);
  bool FillSpeedDayList(CTableModel& list);
  // Card file: Activity, Shifts, Days, Working Week, Timeline; vehicle-unit
  // file: All Activities, Timeline, Driverless Activities. Lists missing
  // from the span are not filled.
  bool FillActivityLists(std::span<CTableModel* const> lists);
  bool FillEventList(CTableModel& list, bool overspeeding);
  bool FillSpeedSessionList(CTableModel& list);

  std::string GetDayCalendarText(uint32_t day, DisplayPane pane);
  static std::string FormatEventText(uint32_t code);
  // Appends the selected sessions for the speed graph; the number of
  // selected rows.
  int BuildSpeedGraphData(const CTableModel& sessions, std::string& out);

 private:
  void FillWorkingWeek(CTableModel& week);

  std::string m_strPath;
  std::vector<uint8_t> m_Bytes;
  int32_t m_nKind = kDocumentNone;
  CESM_File m_Card;
  CVU_File m_VU;
  // The vehicle-unit model shares its daily list: whichever of the two lets
  // go of it last frees it, once.
  std::shared_ptr<CDailyActivityList> m_pDailyList;
  std::unique_ptr<CEventFaultList> m_pEventList;
  std::unique_ptr<CSpeedSessionList> m_pSpeedList;
};

// Selects the first row of the day list whose item data leads to the day.
void SelectListRowByDay(CTableModel& dayList, CKestrumhDocCore& doc, DisplayPane pane, uint32_t day);
