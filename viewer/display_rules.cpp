/*
 * Turns day lists, times and table rows into the display window's choices, without touching a
 * window or the document. CalendarSpanOf gathers the earliest and latest day and passes them to
 * MonthCount, while PrintSetupMarks keeps one mark and one orientation for each kind of tab.
 * FilterTimelineBySlot changes the table it is given in place.
 */
#include "viewer/display_rules.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "viewer/document.h"

bool CanExportList(std::size_t rows, bool timeline) { return rows > 0 && !timeline; }

bool CanPrintList(std::size_t rows) { return rows > 0; }

int PrintSetupMarks::OrientationFor(bool timeline) const { return m_orientation[timeline ? 1 : 0]; }

void PrintSetupMarks::Mark(bool timeline, int orientation) {
  const int kind = timeline ? 1 : 0;
  m_marked[kind] = true;
  // A value other than kLandscape is kept as portrait, so m_orientation holds one of the two
  // constants.
  m_orientation[kind] = orientation == kLandscape ? kLandscape : kPortrait;
}

int MonthCount(int64_t a, int64_t b) {
  if (b < a) return 1;
  const std::time_t ta = static_cast<std::time_t>(a);
  const std::time_t tb = static_cast<std::time_t>(b);
  std::tm first{};
  std::tm last{};
  if (!gmtime_r(&ta, &first) || !gmtime_r(&tb, &last)) return 1;
  // November 2023 to February 2024 gives 12 + 1 - 10 + 1 = 4 months.
  const int count = (last.tm_year - first.tm_year) * 12 + last.tm_mon - first.tm_mon + 1;
  return count < 1 ? 1 : count;
}

CalendarSpan CalendarSpanOf(const std::vector<uint32_t>& days, bool havePeriod, int64_t periodStart,
                            int64_t periodEnd) {
  bool any = false;
  int64_t first = 0;
  int64_t last = 0;
  auto take = [&](int64_t day) {
    // The first day taken sets both ends, so the starting zeros don't count as a day.
    if (!any || day < first) first = day;
    if (!any || day > last) last = day;
    any = true;
  };
  for (const uint32_t day : days)
    if (day != 0) take(day);
  if (havePeriod && periodEnd >= periodStart) {
    take(periodStart);
    take(periodEnd);
  }
  if (!any) return {};
  return {first, MonthCount(first, last)};
}

uint32_t CalendarOpeningDay(const std::vector<uint32_t>& selectedDays, const std::vector<uint32_t>& days) {
  uint32_t latest = 0;
  for (const uint32_t day : selectedDays) latest = std::max(latest, day);
  if (latest != 0) return latest;
  for (const uint32_t day : days) latest = std::max(latest, day);
  return latest;
}

void FilterTimelineBySlot(CTableModel& timeline, int slot) {
  if (slot != kSlotDriver && slot != kSlotCoDriver) return;
  // The rows are copied before the table is emptied, and the kept ones go back with their image,
  // item data and selection.
  std::vector<TableRow> rows = timeline.Rows();
  timeline.DeleteAllItems();
  for (TableRow& row : rows) {
    const bool coDriver = (row.itemData & kDayFlagBit) != 0;
    if (coDriver != (slot == kSlotCoDriver)) continue;
    const std::size_t at = timeline.AddRow(std::move(row.cells), row.image, row.itemData);
    timeline.SetSelected(at, row.selected);
  }
}
