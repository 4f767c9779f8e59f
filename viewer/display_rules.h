#pragma once
// The display window's rules that need no window: which commands a shown
// list allows, the printer orientation of each kind of tab, the calendar's
// month count, and the Timeline rows the slot panel's choice keeps.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/table_model.h"

// Export needs rows and is never offered for the Timeline (its rows are
// charts); print, preview and print setup need rows.
bool CanExportList(std::size_t rows, bool timeline);
bool CanPrintList(std::size_t rows);

// The printer orientation of the right view's two kinds of tab (Timeline
// and every other), and whether Print Setup chose it. Each kind keeps the
// orientation chosen for it, so a portrait print of a list between two
// Timeline prints does not lose the Timeline's choice.
class PrintSetupMarks {
 public:
  static constexpr int kPortrait = 1;
  static constexpr int kLandscape = 2;

  // What a print of this kind of tab uses: the orientation chosen in Print
  // Setup for it; before that, landscape for the Timeline and portrait for
  // the others.
  int OrientationFor(bool timeline) const;
  bool IsMarked(bool timeline) const { return m_marked[timeline ? 1 : 0]; }
  // Print Setup was used on this kind of tab and chose orientation.
  void Mark(bool timeline, int orientation);

 private:
  bool m_marked[2] = {false, false};
  int m_orientation[2] = {kPortrait, kLandscape};
};

// Months a calendar shows from the month of a to the month of b (UTC), both
// included; at least 1, and 1 when b is before a.
int MonthCount(int64_t a, int64_t b);

// The months a day list's calendar shows: every day of the list (seconds
// since 1970, 0 ignored) and the whole of the given period where it reaches
// further. No months when there is neither.
struct CalendarSpan {
  int64_t first = 0;  // a time in the first month
  int months = 0;
  bool Shown() const { return months > 0; }
};
CalendarSpan CalendarSpanOf(const std::vector<uint32_t>& days, bool havePeriod, int64_t periodStart,
                            int64_t periodEnd);
// The day a calendar opens on: the latest of the selected days, else the
// latest day of the list; 0 for none.
uint32_t CalendarOpeningDay(const std::vector<uint32_t>& selectedDays, const std::vector<uint32_t>& days);

// The slot panel's choice (0 driver, 1 co-driver, 2 both).
inline constexpr int kSlotDriver = 0;
inline constexpr int kSlotCoDriver = 1;
inline constexpr int kSlotBoth = 2;
// Keeps the vehicle-unit Timeline rows of the chosen slot: a co-driver row
// has bit 31 set in its item data (its chart key).
void FilterTimelineBySlot(CTableModel& timeline, int slot);
