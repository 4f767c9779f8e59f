/*
 * Calculates calendar dates, lays out a grid of month blocks, and turns mouse and wheel input into
 * marked days and a scroll position. SetMonthYear and SetFirstWeekday only store settings;
 * SetMonthGrid builds the blocks from them and drops earlier marks. Layout then places the blocks
 * in client coordinates using measured font sizes, so it has to run after SetMonthGrid and again
 * whenever the scroll offset changes, before hit testing. ButtonDown, Drag and ButtonUp share the
 * anchor, the range ends and the keep-marks flag, and NextMarkedDay reads the resulting marks
 * back.
 */
#include "viewer/calendar_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of the year and January and
  // February belong to the year before.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: 1 March gives 0, and 1 January, with month index 10, gives (1530
  // + 2) / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. On the last day of an era, 146096,
  // they give 145999 / 365 = 399; without the final term it would be 400, a year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month indexes 10 and 11 are January and February, which is why the return below adds one to
  // the year for them.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CalendarDate{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

// ---- dates ----

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days makes IsValid refuse a month out of range, whatever its day.
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool CalendarDate::IsValid() const { return year > 0 && day >= 1 && day <= DaysInMonth(year, month); }

// Counts from 1 for Sunday to 7 for Saturday, with 0 for an invalid date. The double remainder
// keeps days before 1970 positive: day -1 becomes 6, then (6 + 4) % 7 + 1 = 4, a Wednesday.
int CalendarDate::Weekday() const {
  if (!IsValid()) return 0;
  // 1970-01-01 was a Thursday (5).
  const int64_t days = DaysFromCivil(year, month, day);
  return static_cast<int>(((days % 7 + 7) % 7 + 4) % 7) + 1;
}

CalendarDate CalendarDate::FromTime(int64_t time) {
  int64_t days = time / kSecondsPerDay;
  // Division truncates toward zero, so a time of -1 would land on 1970-01-01 without this step
  // back to 1969-12-31.
  if (time % kSecondsPerDay < 0) --days;
  return CivilFromDays(days);
}

int64_t CalendarDate::ToTime() const {
  if (!IsValid()) return 0;
  const int64_t days = DaysFromCivil(year, month, day);
  // Dates before 1970 give 0, the same result as an invalid date or 1970-01-01 itself.
  return days < 0 ? 0 : days * kSecondsPerDay;
}

CalendarDate CalendarDate::AddDays(int days) const {
  if (!IsValid()) return {};
  return CivilFromDays(DaysFromCivil(year, month, day) + days);
}

// ---- metrics ----

CalendarMetrics ComputeCalendarMetrics(const CalendarMeasure& dayFont, const CalendarMeasure& dataFont,
                                       const CalendarMeasure& weekdayFont, const CalendarMeasure& headerFont,
                                       const std::array<std::string, 12>& monthNames, int year) {
  CalendarMetrics m;
  for (int d = 1; d <= 31; ++d) {
    char text[4];
    std::snprintf(text, sizeof text, "%02d", d);
    for (const CalendarMeasure* font : {&dayFont, &dataFont}) {
      const CalendarTextSize s = (*font)(text);
      m.cellWidth = std::max(m.cellWidth, s.width);
      m.cellHeight = std::max(m.cellHeight, s.height);
    }
  }
  for (const char* letter : {"S", "M", "T", "W", "F"}) {
    const CalendarTextSize s = weekdayFont(letter);
    m.letterWidth = std::max(m.letterWidth, s.width);
    m.letterHeight = std::max(m.letterHeight, s.height);
  }
  int titleWidth = 0;
  int titleHeight = 0;
  for (const std::string& name : monthNames) {
    // Titles are measured for ten years either side because digits may differ in width, so the
    // block size can hold steady while the year changes within that span.
    for (int y = year - 10; y <= year + 10; ++y) {
      const CalendarTextSize s = headerFont(name + " " + std::to_string(y));
      titleWidth = std::max(titleWidth, s.width);
      titleHeight = std::max(titleHeight, s.height);
    }
  }
  titleWidth += 30;
  m.headerHeight = titleHeight + 6;
  // Must come before the block width, which is computed from the widened cell.
  m.cellWidth = std::max(m.cellWidth, m.letterWidth);
  m.blockWidth = std::max({titleWidth, m.letterWidth * 7 + 60, m.cellWidth * 7 + 60});
  // Six day rows with 2 pixels between them account for the first 12; the last 12 are the 4 below
  // the weekday letters and 8 left under the grid.
  m.blockHeight = m.letterHeight + (m.cellHeight * 6 + 12) + m.headerHeight + 12;
  return m;
}

// ---- the grid ----

void CalendarModel::SetMonthYear(int month, int year) {
  if (month >= 1 && month <= 12) m_month = month;
  // The lower bound also protects SetMonthGrid, whose search for the first weekday needs valid
  // dates.
  if (year >= 100 && year <= 9999) m_year = year;
}

void CalendarModel::SetFirstWeekday(int weekday) {
  if (weekday >= 1 && weekday <= 7) m_firstWeekday = weekday;
}

bool CalendarModel::SetMonthGrid(int rows, int columns) {
  if (rows < 1 || columns < 1 || columns > 99) return false;
  // One row per month of a file's period is what the left view asks for: a
  // long period still shows, up to a hundred years of months.
  rows = std::min(rows, kMaxCalendarBlocks / columns);
  // The capped row count is stored, so ContentSize matches the blocks that exist. Capping by
  // division also keeps rows * columns from overflowing.
  m_rows = rows;
  m_columns = columns;
  m_blocks.assign(static_cast<std::size_t>(rows * columns), CalendarMonthBlock{});
  m_start = m_end = m_anchor = CalendarDate{};
  for (int k = 0; k < rows * columns; ++k) {
    CalendarMonthBlock& block = m_blocks[static_cast<std::size_t>(k)];
    // Months since January of the starting year: from November, block 3 gives 10 + 3 = 13, which
    // is February of the next year.
    const int months = m_month - 1 + k;
    block.month = months % 12 + 1;
    block.year = m_year + months / 12;
    block.row = k / columns + 1;
    block.column = k % columns + 1;
    CalendarDate first{block.year, block.month, 1};
    // Steps back at most six days to the start of the week. An invalid date has weekday 0 and
    // would never match, so the loop relies on a valid first day.
    CalendarDate day = first;
    while (day.Weekday() != m_firstWeekday) day = day.AddDays(-1);
    // Six weeks are enough: a 31-day month starting in the last column needs 6 + 31 = 37 cells.
    // Cells of neighbouring months stay without a date, so a day appears in one block only.
    for (int position = 0; position < 42; ++position, day = day.AddDays(1)) {
      CalendarDayCell& cell = block.cells[static_cast<std::size_t>(position)];
      cell = CalendarDayCell{};
      cell.block = k;
      cell.position = position;
      if (day.month == block.month && day.year == block.year) cell.date = day;
    }
  }
  return true;
}

void CalendarModel::Layout(const CalendarMetrics& metrics, int clientWidth, int offset) {
  m_metrics = metrics;
  const int bw = metrics.blockWidth;
  const int bh = metrics.blockHeight;
  const int cw = metrics.cellWidth;
  const int ch = metrics.cellHeight;
  const int lh = metrics.letterHeight;
  const int hh = metrics.headerHeight;
  const int left = (clientWidth - m_columns * bw) / 2;
  for (CalendarMonthBlock& block : m_blocks) {
    const int x = left + (block.column - 1) * bw;
    const int y = -offset + (block.row - 1) * bh;
    block.frame = {x, y, x + bw - 1, y + hh};
    block.title = {x + 10, y + 1, x + bw - 20, y + hh - 2};
    // Seven cells and six gaps of 5 pixels make cw * 7 + 30. With cells 20 wide in a block of 200,
    // half is 85 and the grid starts 15 pixels in.
    const int half = (cw * 7 + 30) / 2;
    const int x0 = x + bw / 2 - half;
    const int x1 = x + bw / 2 + half;
    const int weekdays = y + hh;
    block.weekdayRow = {x0, weekdays, x1, weekdays + lh + 4};
    const int top = weekdays + lh + 4;
    block.days = {x0, top, x1, top + 6 * (ch + 2)};
    for (CalendarDayCell& cell : block.cells) {
      if (!cell.date.IsValid()) {
        cell.rect = cell.text = CalendarRect{};
        continue;
      }
      const int cx = x0 + (cell.position % 7) * (cw + 5);
      const int ry = top + (cell.position / 7) * (ch + 2);
      cell.text = {cx, ry, cx + cw, ry + ch};
      // The hit area takes in the gaps, so neighbours meet: a cell of width 20 at 0 covers -3 to
      // 22, and the next, at 25, starts at 22.
      cell.rect = {cx - 3, ry, cx + cw + 2, ry + ch + 2};
    }
  }
}

// Works in content coordinates and ignores the day. With blocks 150 high, row 3 spans 300 to 450:
// a page of 400 scrolls to 50 to show its bottom, while a page of 100 cannot hold it and goes to
// its top, 300. Returns -1 if the month is not in the grid.
int CalendarModel::ScrollPositionShowing(const CalendarDate& date, int pageHeight) const {
  for (const CalendarMonthBlock& block : m_blocks) {
    if (block.month != date.month || block.year != date.year) continue;
    const int top = (block.row - 1) * m_metrics.blockHeight;
    const int bottom = top + m_metrics.blockHeight;
    return pageHeight >= m_metrics.blockHeight ? std::max(0, bottom - pageHeight) : top;
  }
  return -1;
}

CalendarTextSize CalendarModel::ContentSize() const {
  return {m_metrics.blockWidth * m_columns, m_metrics.blockHeight * m_rows};
}

// The returned pointer refers into m_blocks and must not be kept across SetMonthGrid.
const CalendarDayCell* CalendarModel::HitDay(int x, int y) const {
  for (const CalendarMonthBlock& block : m_blocks) {
    if (!block.days.Contains(x, y)) continue;
    for (const CalendarDayCell& cell : block.cells)
      if (cell.date.IsValid() && cell.rect.Contains(x, y)) return &cell;
  }
  return nullptr;
}

int CalendarModel::HitTitle(int x, int y) const {
  for (std::size_t i = 0; i < m_blocks.size(); ++i)
    if (m_blocks[i].title.Contains(x, y)) return static_cast<int>(i);
  return -1;
}

// ---- marks ----

void CalendarModel::ClearMarks() {
  for (CalendarMonthBlock& block : m_blocks)
    for (CalendarDayCell& cell : block.cells) cell.marked = false;
}

const CalendarDayCell* CalendarModel::FindCell(const CalendarDate& date) const {
  if (!date.IsValid()) return nullptr;
  for (const CalendarMonthBlock& block : m_blocks) {
    if (block.year != date.year || block.month != date.month) continue;
    for (const CalendarDayCell& cell : block.cells)
      if (cell.date == date) return &cell;
  }
  return nullptr;
}

CalendarDayCell* CalendarModel::FindCell(const CalendarDate& date) {
  return const_cast<CalendarDayCell*>(static_cast<const CalendarModel*>(this)->FindCell(date));
}

bool CalendarModel::MarkDay(const CalendarDate& date, bool mark) {
  CalendarDayCell* cell = FindCell(date);
  if (!cell) return false;
  cell->marked = mark;
  return true;
}

bool CalendarModel::IsMarked(const CalendarDate& date) const {
  const CalendarDayCell* cell = FindCell(date);
  return cell != nullptr && cell->marked;
}

// The position is a cursor over all cells, 42 to a block: a mark in cell 5 of block 2 is found at
// 89 and leaves 90 for the next call. Start at 0; days come in date order. At the end the date is
// emptied and the position stays unchanged.
bool CalendarModel::NextMarkedDay(int& position, CalendarDate& date) const {
  const int total = static_cast<int>(m_blocks.size()) * 42;
  for (int i = std::max(position, 0); i < total; ++i) {
    const CalendarDayCell& cell =
        m_blocks[static_cast<std::size_t>(i / 42)].cells[static_cast<std::size_t>(i % 42)];
    if (cell.marked && cell.date.IsValid()) {
      date = cell.date;
      position = i + 1;
      return true;
    }
  }
  date = CalendarDate{};
  return false;
}

bool CalendarModel::MarkRange(CalendarDate start, CalendarDate end, bool keepOthers) {
  if (end < start) std::swap(start, end);
  // Both ends must be in the grid; otherwise no mark is changed, not even those outside the range.
  if (!FindCell(start) || !FindCell(end)) return false;
  for (CalendarMonthBlock& block : m_blocks) {
    for (CalendarDayCell& cell : block.cells) {
      if (!cell.date.IsValid()) continue;
      if (cell.date >= start && cell.date <= end) {
        cell.marked = true;
      } else if (!keepOthers) {
        cell.marked = false;
      }
    }
  }
  return true;
}

void CalendarModel::MarkMonth(const CalendarMonthBlock& block) {
  // The block must be an element of m_blocks, since its index is recovered from its address to
  // reach the writable cells.
  for (CalendarDayCell& cell : m_blocks[static_cast<std::size_t>(&block - m_blocks.data())].cells)
    if (cell.date.IsValid()) cell.marked = true;
}

// ---- the mouse ----

CalendarModel::Input CalendarModel::ButtonDown(int x, int y, bool shift, bool ctrl) {
  if (!m_multiple) shift = ctrl = false;
  // A month's title selects the whole month.
  const int title = m_multiple ? HitTitle(x, y) : -1;
  if (title >= 0) {
    const CalendarMonthBlock& block = m_blocks[static_cast<std::size_t>(title)];
    const auto first = std::find_if(block.cells.begin(), block.cells.end(),
                                    [](const CalendarDayCell& c) { return c.date.IsValid(); });
    if (first == block.cells.end()) return {};
    // Shift stretches the range only to the first of the clicked month. MarkMonth below adds its
    // remaining days, and also covers the case where MarkRange refuses because no end is set yet.
    if (shift) {
      (m_start.IsValid() ? m_end : m_start) = first->date;
      if (!m_keepMarks) ClearMarks();
      MarkRange(m_start, m_end, m_keepMarks);
    } else {
      if (!ctrl) ClearMarks();
      m_start = m_end = first->date;
    }
    MarkMonth(block);
    // A title click is complete at once: it starts no drag and sets the second flag just as
    // ButtonUp does.
    return {true, true, false};
  }
  const CalendarDayCell* hit = HitDay(x, y);
  if (!hit) return {};
  const CalendarDate day = hit->date;
  if (shift) {
    (m_start.IsValid() ? m_end : m_start) = day;
    if (!m_keepMarks) ClearMarks();
    MarkRange(m_start, m_end, m_keepMarks);
    m_anchor = m_start;
  } else if (ctrl) {
    // Remembered for the drag that may follow, so that MarkRange adds to the other marks instead
    // of clearing them.
    m_keepMarks = true;
    m_anchor = m_start = m_end = day;
    MarkDay(day, !IsMarked(day));
  } else {
    m_keepMarks = false;
    m_anchor = m_start = m_end = day;
    ClearMarks();
    MarkDay(day, true);
  }
  m_dragging = true;
  return {true, false, true};
}

CalendarModel::Input CalendarModel::Drag(int x, int y) {
  if (!m_dragging || !m_multiple) return {};
  const CalendarDayCell* hit = HitDay(x, y);
  if (!hit || !m_anchor.IsValid()) return {};
  // The range is rebuilt from the fixed anchor on each move. Dragging from the 10th to the 15th
  // and back to the 7th leaves 7 to 10, with 11 to 15 cleared unless marks are being kept.
  m_start = std::min(m_anchor, hit->date);
  m_end = std::max(m_anchor, hit->date);
  MarkRange(m_start, m_end, m_keepMarks);
  return {true, false, false};
}

CalendarModel::Input CalendarModel::ButtonUp() {
  if (!m_dragging) return {};
  m_dragging = false;
  return {true, true, false};
}

// ---- scrolling ----

void CalendarScroller::Update(int pageHeight, int displayHeight) {
  m_page = std::max(pageHeight, 0);
  m_display = std::max(displayHeight, 0);
  // A growing page can pull the position back: with 900 to display and a page going from 400 to
  // 700, position 500 becomes 200.
  m_position = std::clamp(m_position, 0, std::max(m_display - m_page, 0));
}

// Returns the distance really moved, which is 0 when already at the limit.
int CalendarScroller::ScrollTo(int position) {
  const int old = m_position;
  m_position = std::clamp(position, 0, std::max(m_display - m_page, 0));
  return m_position - old;
}

int CalendarScroller::Wheel(int rotation, int linesPerNotch) {
  if (!Active()) return 0;
  const bool down = rotation <= 0;
  // A negative line count means a page per wheel event, however far the wheel turned.
  if (linesPerNotch < 0) return ScrollPages(down ? 1 : -1);
  // A notch is 120 units. At 3 lines per notch, 240 gives 3 * 2 / 3 = 2 lines; a partial turn of
  // 60 counts as no notch but still moves one line.
  const int lines = std::max(1, linesPerNotch * (std::abs(rotation) / 120) / 3);
  return ScrollLines(down ? lines : -lines);
}
