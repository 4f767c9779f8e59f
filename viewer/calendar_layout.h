#pragma once
// The month calendar of the display's left view without a display: the grid
// of month blocks (42 day cells each, from the first weekday), their
// geometry for given text sizes, the hit tests, the rules by which clicks,
// Shift and Ctrl clicks, drags and month titles mark days, and the vertical
// scroll. The window (viewer/ui/mini_calendar.h) measures, paints and feeds
// its mouse in.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A day of the calendar; year 0 is "no date".
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;

  bool IsValid() const;
  // 1 Sunday ... 7 Saturday.
  int Weekday() const;
  // The date of a day given as seconds since 1970 (UTC), and back (0 for an
  // invalid date or one before 1970).
  static CalendarDate FromTime(int64_t time);
  int64_t ToTime() const;
  CalendarDate AddDays(int days) const;
  auto operator<=>(const CalendarDate&) const = default;
};

int DaysInMonth(int year, int month);

struct CalendarRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom not included
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const CalendarRect&) const = default;
};

struct CalendarDayCell {
  CalendarRect rect;    // where it was laid out (hit tests)
  CalendarRect text;    // where its number goes (right and bottom aligned)
  CalendarDate date;    // invalid for a cell outside the block's month
  bool marked = false;  // selected
  int block = 0;
  int position = 0;  // 0-41, row = position / 7
};

struct CalendarMonthBlock {
  int month = 0;
  int year = 0;
  int row = 1, column = 1;  // 1-based
  CalendarRect frame;       // the block's title bar as painted
  CalendarRect title;       // the part of the title a click selects the month by
  CalendarRect days;        // the day grid
  CalendarRect weekdayRow;  // x0 .. x1 of the weekday letters, their row
  std::array<CalendarDayCell, 42> cells;
};

struct CalendarMetrics {
  int headerHeight = 0;
  int cellWidth = 0;
  int letterWidth = 0;
  int letterHeight = 0;
  int cellHeight = 0;
  int blockWidth = 0;
  int blockHeight = 0;
};

// Width and height of a text in one of the calendar's fonts.
struct CalendarTextSize {
  int width = 0, height = 0;
};
using CalendarMeasure = std::function<CalendarTextSize(const std::string&)>;

// Metrics from the fonts: cells as large as the widest and highest of "01"
// to "31" in the day and data-day fonts, the weekday letters, the titles of
// every month from ten years before to ten after year.
CalendarMetrics ComputeCalendarMetrics(const CalendarMeasure& dayFont, const CalendarMeasure& dataFont,
                                       const CalendarMeasure& weekdayFont, const CalendarMeasure& headerFont,
                                       const std::array<std::string, 12>& monthNames, int year);

// The most month blocks a calendar holds: a hundred years of months (the
// left view asks for one block per month of a file).
inline constexpr int kMaxCalendarBlocks = 1200;

class CalendarModel {
 public:
  // ---- what is shown ----
  // Month 1-12 and year 100-9999 of the first block; a value out of range is
  // ignored (the other still applies). Takes effect at the next SetMonthGrid.
  void SetMonthYear(int month, int year);
  int GetMonth() const { return m_month; }
  int GetYear() const { return m_year; }
  // Rows × columns of blocks, each at least 1, columns at most 99, all
  // together at most kMaxCalendarBlocks (more rows are cut to that); false
  // (nothing changes) for a size below 1 or more than 99 columns. Rebuilds
  // the blocks, their months and days; every mark is cleared.
  bool SetMonthGrid(int rows, int columns);
  int GetRows() const { return m_rows; }
  int GetColumns() const { return m_columns; }
  // 1 Sunday ... 7 Saturday: the weekday of the first column.
  void SetFirstWeekday(int weekday);
  int GetFirstWeekday() const { return m_firstWeekday; }
  const std::vector<CalendarMonthBlock>& Blocks() const { return m_blocks; }

  // ---- geometry ----
  // Lays every block out for a client width, scrolled up by offset pixels.
  void Layout(const CalendarMetrics& metrics, int clientWidth, int offset);
  const CalendarMetrics& Metrics() const { return m_metrics; }
  // The size of all blocks together (the scroller's display size).
  CalendarTextSize ContentSize() const;
  // The scroll position that shows the month block of a date whole, as low
  // in a page of the given height as it goes (the months before it above
  // it); its top when the page is lower than a block; -1 when no block
  // shows the date.
  int ScrollPositionShowing(const CalendarDate& date, int pageHeight) const;
  // The cell under a point (only in blocks whose day grid holds it) and the
  // block whose title holds it; null / -1 for none.
  const CalendarDayCell* HitDay(int x, int y) const;
  int HitTitle(int x, int y) const;

  // ---- marks ----
  void ClearMarks();
  // Marks or unmarks the first cell showing the date; false when none does.
  bool MarkDay(const CalendarDate& date, bool mark);
  bool IsMarked(const CalendarDate& date) const;
  // The next marked cell from position (block × 42 + cell) on: its date,
  // and position moves past it; false (date invalid) when none is left.
  bool NextMarkedDay(int& position, CalendarDate& date) const;
  // Marks every shown day from start to end, in either order; other days
  // lose their marks unless keepOthers. Nothing happens unless both dates
  // are shown.
  bool MarkRange(CalendarDate start, CalendarDate end, bool keepOthers);

  // ---- the mouse (multiple selection; single selection takes every click
  // as a plain click on a day and ignores titles and drags) ----
  struct Input {
    bool repaint = false;
    bool notify = false;   // send the owner its click notification
    bool capture = false;  // a day was clicked: follow the mouse until the button comes up
  };
  Input ButtonDown(int x, int y, bool shift, bool ctrl);
  // While dragging: over a day the range from the anchor to it.
  Input Drag(int x, int y);
  Input ButtonUp();
  bool IsDragging() const { return m_dragging; }
  void SetMultipleSelection(bool on) { m_multiple = on; }
  CalendarDate SelectionStart() const { return m_start; }
  CalendarDate SelectionEnd() const { return m_end; }

 private:
  const CalendarDayCell* FindCell(const CalendarDate& date) const;
  CalendarDayCell* FindCell(const CalendarDate& date);
  void MarkMonth(const CalendarMonthBlock& block);

  int m_month = 1;
  int m_year = 2000;
  int m_rows = 1;
  int m_columns = 1;
  int m_firstWeekday = 1;
  bool m_multiple = false;
  bool m_keepMarks = false;
  bool m_dragging = false;
  CalendarDate m_anchor;
  CalendarDate m_start;
  CalendarDate m_end;
  CalendarMetrics m_metrics;
  std::vector<CalendarMonthBlock> m_blocks;
};

// The vertical scroll of the calendar: a page as high as the window, lines
// of 60 pixels.
class CalendarScroller {
 public:
  static constexpr int kLine = 60;
  // The window's height and the content's: the position stays inside.
  void Update(int pageHeight, int displayHeight);
  int Position() const { return m_position; }
  int Page() const { return m_page; }
  int Display() const { return m_display; }
  // Whether there is anything to scroll.
  bool Active() const { return m_display > m_page && m_page > 0; }
  // Moves to a position (kept inside); the change.
  int ScrollTo(int position);
  int ScrollLines(int lines) { return ScrollTo(m_position + lines * kLine); }
  int ScrollPages(int pages) { return ScrollTo(m_position + pages * m_page); }
  // A wheel turn: rotation in the toolkit's units (120 a notch, positive up),
  // linesPerNotch the desktop's setting (-1 a page).
  int Wheel(int rotation, int linesPerNotch);

 private:
  int m_page = 0;
  int m_display = 0;
  int m_position = 0;
};
