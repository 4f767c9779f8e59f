// The calendar's grid, geometry and selection rules without a window.

#include "viewer/calendar_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::array<std::string, 12> kMonths = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};

// Every text 7 pixels a character and 13 high.
CalendarTextSize Measure(const std::string& text) { return {static_cast<int>(text.size()) * 7, 13}; }

CalendarMetrics Metrics() {
  return ComputeCalendarMetrics(Measure, Measure, Measure, Measure, kMonths, 2024);
}

// The pointer leads into the model's own blocks, so fetch it after the grid is set. A date that no
// block shows gives null.
const CalendarDayCell* CellOf(const CalendarModel& model, CalendarDate date) {
  for (const auto& block : model.Blocks())
    for (const auto& cell : block.cells)
      if (cell.date == date) return &cell;
  return nullptr;
}

// Cells before the first of the month hold an invalid date, so the first valid one tells how far
// the month is shifted in its grid.
int FirstPosition(const CalendarMonthBlock& block) {
  for (const auto& cell : block.cells)
    if (cell.date.IsValid()) return cell.position;
  return -1;
}

TEST(CalendarDate, DaysAndWeekdays) {
  EXPECT_EQ(CalendarDate::FromTime(0), (CalendarDate{1970, 1, 1}));
  // Weekdays count from 1 for Sunday, so Thursday is 5 and Friday 6.
  EXPECT_EQ((CalendarDate{1970, 1, 1}).Weekday(), 5);  // a Thursday
  EXPECT_EQ((CalendarDate{2024, 3, 1}).Weekday(), 6);  // a Friday
  EXPECT_EQ((CalendarDate{2024, 2, 29}).AddDays(1), (CalendarDate{2024, 3, 1}));
  EXPECT_EQ(CalendarDate::FromTime((CalendarDate{2025, 12, 31}).ToTime()), (CalendarDate{2025, 12, 31}));
  EXPECT_FALSE((CalendarDate{2023, 2, 29}).IsValid());
  EXPECT_FALSE(CalendarDate{}.IsValid());
  // An invalid date gives the same time as 1 January 1970, so the time alone can't tell the two
  // apart.
  EXPECT_EQ(CalendarDate{}.ToTime(), 0);
}

TEST(CalendarGrid, BlocksStartOnTheFirstWeekday) {
  struct Case {
    const char* comment;
    int month, year, firstWeekday;
    // Expected as (weekday of the 1st - first weekday + 7) % 7. Friday in a Monday week is (6 - 2
    // + 7) % 7 = 4, and Sunday in a Saturday week is (1 - 7 + 7) % 7 = 1.
    int firstCell;
  };
  const Case cases[] = {
      {"March 2024 begins on a Friday: sixth cell of a Sunday week", 3, 2024, 1, 5},
      {"... fifth of a Monday week", 3, 2024, 2, 4},
      {"September 2024 begins on the first weekday: the first cell", 9, 2024, 1, 0},
      {"a Saturday week", 9, 2024, 7, 1},
  };
  for (const Case& c : cases) {
    CalendarModel model;
    model.SetFirstWeekday(c.firstWeekday);
    model.SetMonthYear(c.month, c.year);
    ASSERT_TRUE(model.SetMonthGrid(1, 1));
    const CalendarMonthBlock& block = model.Blocks()[0];
    EXPECT_EQ(FirstPosition(block), c.firstCell) << c.comment;
    int days = 0;
    for (const auto& cell : block.cells) days += cell.date.IsValid();
    EXPECT_EQ(days, DaysInMonth(c.year, c.month)) << c.comment;  // the 42 cells hold the whole month
  }
}

TEST(CalendarGrid, MonthsRollOverAndLongSpansStillShow) {
  CalendarModel model;
  model.SetMonthYear(11, 2024);
  ASSERT_TRUE(model.SetMonthGrid(3, 1));
  // Rows run on from the set month: November, December, then January of the next year.
  EXPECT_EQ(model.Blocks()[2].month, 1);
  EXPECT_EQ(model.Blocks()[2].year, 2025);

  model.SetMonthYear(13, 2030);  // no month 13: the month stays, the year is taken
  EXPECT_EQ(model.GetMonth(), 11);
  EXPECT_EQ(model.GetYear(), 2030);
  // Month and year are judged separately: 5 is taken although the year is refused.
  model.SetMonthYear(5, 99999);
  EXPECT_EQ(model.GetMonth(), 5);
  EXPECT_EQ(model.GetYear(), 2030);

  // A file of more than 99 months gets a row for each.
  ASSERT_TRUE(model.SetMonthGrid(150, 1));
  EXPECT_EQ(model.Blocks().size(), 150u);
  // May plus 149 months: (4 + 149) % 12 + 1 is 10, an October.
  EXPECT_EQ(model.Blocks()[149].month, (5 - 1 + 149) % 12 + 1);
  // More than a hundred years of months is cut there.
  ASSERT_TRUE(model.SetMonthGrid(5000, 1));
  EXPECT_EQ(model.GetRows(), kMaxCalendarBlocks);
  // Too few rows or too many columns are refused outright, unlike too many rows, which are cut. A
  // refused call leaves the former grid in place.
  EXPECT_FALSE(model.SetMonthGrid(0, 1));
  EXPECT_FALSE(model.SetMonthGrid(1, 100));
  EXPECT_EQ(model.GetRows(), kMaxCalendarBlocks);
}

TEST(CalendarGrid, MetricsAndGeometry) {
  const CalendarMetrics m = Metrics();
  EXPECT_EQ(m.cellWidth, 14);  // "01" .. "31"
  EXPECT_EQ(m.headerHeight, 13 + 6);
  EXPECT_EQ(m.blockWidth, 14 * 7 + 60);  // wider than "September 2034" + 30
  // With the measured sizes a block is 158 wide and 13 + 90 + 19 + 12 = 134 high; the rectangles
  // below are built from these two numbers.
  EXPECT_EQ(m.blockHeight, 13 + (13 * 6 + 12) + 19 + 12);

  CalendarModel model;
  model.SetMonthYear(3, 2024);
  model.SetMonthGrid(2, 2);
  model.Layout(m, 2 * m.blockWidth + 40, 0);  // 20 pixels to spare on either side
  // Blocks are numbered along the row first: March and April on top, May and June below.
  const CalendarMonthBlock& april = model.Blocks()[1];
  EXPECT_EQ(april.frame, (CalendarRect{20 + 158, 0, 20 + 2 * 158 - 1, 19}));
  EXPECT_EQ(april.title, (CalendarRect{20 + 158 + 10, 1, 20 + 2 * 158 - 20, 17}));
  // Weekday letters centred: (cell width x 7 + 30) wide.
  EXPECT_EQ(april.weekdayRow, (CalendarRect{20 + 158 + 15, 19, 20 + 158 + 143, 36}));
  const CalendarDayCell* first = CellOf(model, {2024, 4, 1});  // a Monday: second column
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, (CalendarRect{20 + 158 + 15 + 19, 36, 20 + 158 + 15 + 19 + 14, 49}));
  // The cell's rectangle reaches past its text by 3 pixels on the left and 2 on the right and
  // below.
  EXPECT_EQ(first->rect, (CalendarRect{first->text.left - 3, 36, first->text.right + 2, 51}));
  const CalendarMonthBlock& june = model.Blocks()[3];
  EXPECT_EQ(june.frame.top, 134);
  EXPECT_EQ(model.ContentSize().height, 2 * 134);

  EXPECT_EQ(model.HitDay(first->rect.left + 1, first->rect.top + 1), first);
  EXPECT_EQ(model.HitDay(april.title.left + 1, april.title.top + 1), nullptr);
  // HitTitle gives the index of the block, with -1 for no title, as 0 is a real block.
  EXPECT_EQ(model.HitTitle(april.title.left + 1, april.title.top + 1), 1);
  EXPECT_EQ(model.HitTitle(april.frame.left + 2, april.frame.top + 2), -1);  // the title's margin
  // Scrolled up by a block: June is at the top.
  model.Layout(m, 2 * m.blockWidth + 40, 134);
  EXPECT_EQ(model.Blocks()[3].frame.top, 0);
}

class CalendarClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    model.SetMultipleSelection(true);
    model.SetMonthYear(3, 2024);
    model.SetMonthGrid(2, 1);
    // Comes last, since the clicks take their points from the rectangles that Layout works out for
    // this grid.
    model.Layout(Metrics(), 300, 0);
  }
  // Presses and releases on one day, which the grid must show. A press on a day is reported only
  // on release, so both notify flags are joined into the returned one.
  CalendarModel::Input Click(int month, int day, bool shift = false, bool ctrl = false) {
    const CalendarDayCell* cell = CellOf(model, {2024, month, day});
    EXPECT_NE(cell, nullptr);
    CalendarModel::Input down =
        model.ButtonDown((cell->rect.left + cell->rect.right) / 2, cell->rect.top + 4, shift, ctrl);
    CalendarModel::Input up = model.ButtonUp();
    down.notify = down.notify || up.notify;
    return down;
  }
  // The marked days of March as "d,d,...".
  std::string Marked() {
    std::string out;
    // NextMarkedDay moves the position on by itself and returns false after the last mark, so the
    // loop only has to start it at 0.
    int position = 0;
    CalendarDate date;
    while (model.NextMarkedDay(position, date))
      out += (out.empty() ? "" : ",") + std::to_string(date.month) + "/" + std::to_string(date.day);
    return out;
  }
  CalendarModel model;
};

TEST_F(CalendarClicks, ShiftMarksARangeInEitherOrder) {
  EXPECT_TRUE(Click(3, 10).notify);
  EXPECT_EQ(Marked(), "3/10");
  Click(3, 7, true);
  EXPECT_EQ(Marked(), "3/7,3/8,3/9,3/10");  // Shift-click before the first: still the days between
  // A plain click drops the old range and sets the new starting day, from which the next
  // Shift-click runs on into April.
  Click(3, 12);
  Click(4, 2, true);
  EXPECT_EQ(Marked(),
            "3/12,3/13,3/14,3/15,3/16,3/17,3/18,3/19,3/20,3/21,3/22,3/23,3/24,3/25,3/26,3/27,3/28,3/29,"
            "3/30,3/31,4/1,4/2");
}

TEST_F(CalendarClicks, CtrlTogglesOneDayAndKeepsTheOthers) {
  Click(3, 4);
  Click(3, 6, false, true);
  Click(3, 8, false, true);
  EXPECT_EQ(Marked(), "3/4,3/6,3/8");
  Click(3, 6, false, true);
  EXPECT_EQ(Marked(), "3/4,3/8");
  Click(3, 20);  // a plain click starts again
  EXPECT_EQ(Marked(), "3/20");
}

TEST_F(CalendarClicks, DraggingBackMarksTheDaysBetween) {
  const CalendarDayCell* from = CellOf(model, {2024, 3, 10});
  const CalendarDayCell* to = CellOf(model, {2024, 3, 2});
  const auto down = model.ButtonDown(from->text.left + 2, from->text.top + 2, false, false);
  EXPECT_TRUE(down.capture);
  EXPECT_FALSE(down.notify);  // told when the button comes up
  EXPECT_TRUE(model.IsDragging());
  model.Drag(to->text.left + 2, to->text.top + 2);
  EXPECT_TRUE(model.ButtonUp().notify);
  EXPECT_EQ(Marked(), "3/2,3/3,3/4,3/5,3/6,3/7,3/8,3/9,3/10");
  // Start and end come out in date order although the drag began at the later day.
  EXPECT_EQ(model.SelectionStart(), (CalendarDate{2024, 3, 2}));
  EXPECT_EQ(model.SelectionEnd(), (CalendarDate{2024, 3, 10}));
}

TEST_F(CalendarClicks, ATitleSelectsItsMonth) {
  Click(3, 5);
  const CalendarMonthBlock& april = model.Blocks()[1];
  const auto input = model.ButtonDown(april.title.left + 5, april.title.top + 3, false, false);
  // A title is reported at the press and asks for no mouse capture, unlike a day, which may start
  // a drag.
  EXPECT_TRUE(input.notify);
  EXPECT_FALSE(input.capture);
  int position = 0;
  CalendarDate date;
  int count = 0;
  while (model.NextMarkedDay(position, date)) {
    EXPECT_EQ(date.month, 4);
    ++count;
  }
  // Counting April's 30 days alone also shows that the plain click on the title dropped the mark
  // on 5 March.
  EXPECT_EQ(count, 30);
  // Ctrl keeps March's day; Shift from it runs to the month's first day too.
  Click(3, 5);
  model.ButtonDown(april.title.left + 5, april.title.top + 3, false, true);
  EXPECT_TRUE(model.IsMarked({2024, 3, 5}));
  EXPECT_TRUE(model.IsMarked({2024, 4, 30}));
  Click(3, 29);
  model.ButtonDown(april.title.left + 5, april.title.top + 3, true, false);
  EXPECT_TRUE(model.IsMarked({2024, 3, 30}));
  EXPECT_TRUE(model.IsMarked({2024, 4, 30}));
  // The range starts at the last plain click, 29 March, so the day before it stays unmarked.
  EXPECT_FALSE(model.IsMarked({2024, 3, 28}));
}

TEST_F(CalendarClicks, MarksFromTheOwner) {
  EXPECT_TRUE(model.MarkDay({2024, 4, 3}, true));
  EXPECT_FALSE(model.MarkDay({2024, 5, 3}, true));  // not shown
  EXPECT_TRUE(model.MarkRange({2024, 3, 30}, {2024, 3, 28}, true));
  EXPECT_EQ(Marked(), "3/28,3/29,3/30,4/3");
  EXPECT_FALSE(model.MarkRange({2024, 3, 30}, {2024, 9, 1}, false));  // one end not shown: nothing
  EXPECT_EQ(Marked(), "3/28,3/29,3/30,4/3");
  model.ClearMarks();
  EXPECT_EQ(Marked(), "");
  // Both start with other values to show that a failed search resets the date to an invalid one.
  int position = 5;
  CalendarDate date{2024, 1, 1};
  EXPECT_FALSE(model.NextMarkedDay(position, date));
  EXPECT_FALSE(date.IsValid());
}

TEST(CalendarScroll, LinesPagesAndTheWheel) {
  CalendarScroller s;
  // A window of 300 over content of 1000 leaves 700 as the furthest position.
  s.Update(300, 1000);
  EXPECT_TRUE(s.Active());
  // The scroll calls return the distance moved, not the new position. After 60 and 300 the
  // position is 360, so going to the end moves 340.
  EXPECT_EQ(s.ScrollLines(1), 60);
  EXPECT_EQ(s.ScrollPages(1), 300);
  EXPECT_EQ(s.ScrollTo(5000), 700 - 360);  // no further than the last page
  EXPECT_EQ(s.Position(), 700);
  s.ScrollTo(100);
  // From 100 this goes to 280, then one notch up to 220 and a page down to 520, all short of the
  // limit of 700.
  EXPECT_EQ(s.Wheel(-360, 3), 180);   // three notches down, three lines a notch: 3 x 3 / 3 lines
  EXPECT_EQ(s.Wheel(120, 3), -60);    // one notch up: one line
  EXPECT_EQ(s.Wheel(-120, -1), 300);  // the desktop scrolls by pages
  s.ScrollTo(700);
  s.Update(800, 1000);  // a taller window: the position stays inside
  // The limit is now 1000 - 800 = 200, so the position is pulled back from 700.
  EXPECT_EQ(s.Position(), 200);
  s.Update(1200, 1000);
  // Content that fits the window leaves nothing to scroll: the position returns to 0 and the wheel
  // moves by 0.
  EXPECT_FALSE(s.Active());
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Wheel(-120, 3), 0);
}

}  // namespace
