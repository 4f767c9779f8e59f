// The report's page walk: for lists of every form and pages of many heights
// each row is placed exactly once, on a page within the count, inside the
// page's usable lines, with a day heading where its day begins and nowhere
// else; the count is what the walk needs even where the old formulas
// counted too few pages. Also the forms, titles and keys of the lists and
// the print preview's zoom and page rules.

#include "viewer/report_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/preview_rules.h"

namespace {

constexpr uint32_t kMonday = 1757289600;  // 2025-09-08 00:00 UTC
constexpr uint32_t kDaySeconds = 86400;

// Activity-style item data: the day's position in the low 16 bits, the
// item's position in the day above.
std::vector<uint32_t> DayRows(const std::vector<int>& rowsPerDay) {
  std::vector<uint32_t> data;
  for (std::size_t d = 0; d < rowsPerDay.size(); ++d)
    for (int i = 0; i < rowsPerDay[d]; ++i)
      data.push_back(static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(d));
  return data;
}

// Working Week item data: per week seven days (the day itself, bit 31 for a
// day outside the card's period) with 0-3 extra rows, then the week total.
std::vector<uint32_t> WorkingWeeks(int weeks, int extraRows) {
  std::vector<uint32_t> data;
  for (int w = 0; w < weeks; ++w) {
    for (int d = 0; d < 7; ++d) {
      const uint32_t day = kMonday + static_cast<uint32_t>((w * 7 + d)) * kDaySeconds;
      const uint32_t flag = (w == 0 && d < 2) ? kDayFlagBit : 0;
      for (int i = 0; i <= (d * extraRows) % 4; ++i) data.push_back(day | flag);
    }
    data.push_back(kWeekTotalRow);
  }
  return data;
}

std::vector<uint32_t> Plain(int rows) {
  std::vector<uint32_t> data;
  for (int i = 0; i < rows; ++i) data.push_back(static_cast<uint32_t>(i));
  return data;
}

struct ListCase {
  const char* name;
  ReportShape shape;
  std::vector<uint32_t> data;
};

std::vector<ListCase> ListCases() {
  const ReportShape activity = ReportShapeOf(false, DisplayPane::Activities, 0);
  const ReportShape week = ReportShapeOf(false, DisplayPane::Activities, 3);
  const ReportShape timeline = ReportShapeOf(true, DisplayPane::Activities, 1);
  const ReportShape events = ReportShapeOf(true, DisplayPane::EventsFaults, 0);
  const ReportShape sessions = ReportShapeOf(true, DisplayPane::SpeedSessions, 0);
  return {
      {"one row", activity, DayRows({1})},
      {"many short days", activity, DayRows({1, 2, 1, 3, 1, 1, 2, 1, 1, 1, 4, 1, 1, 2, 1, 1, 1, 1, 3, 1})},
      {"a day longer than a page", activity, DayRows({2, 130, 3})},
      {"days of every length", activity, DayRows({7, 5, 12, 1, 9, 30, 2, 6, 6, 6, 11, 4})},
      {"working weeks", week, WorkingWeeks(4, 1)},
      {"working weeks with more rows", week, WorkingWeeks(3, 3)},
      {"timeline", timeline, Plain(23)},
      {"one timeline day", timeline, Plain(1)},
      {"37 events", events, Plain(37)},
      {"driving sessions", sessions, Plain(200)},
  };
}

struct PageCase {
  const char* name;
  ReportMetrics metrics;
};

std::vector<PageCase> PageCases() {
  return {
      // A4 portrait at 600 dpi in 12 points: the footer limits more than the
      // point rule's 58 lines.
      {"A4 portrait 600 dpi", {58, 102, 701, 7016, 504}},
      // A4 landscape at 300 dpi (the Timeline's usual page).
      {"A4 landscape 300 dpi", {37, 51, 350, 2480, 252}},
      // Letter at 1200 dpi, a larger font.
      {"Letter 1200 dpi 16 pt", {39, 270, 1900, 13200, 1140}},
      // The point rule limits: a tall footer band left, few point lines.
      {"point rule limits", {12, 40, 200, 4000, 100}},
      // Only a few lines: less room than a new day asks for.
      {"five lines", {58, 100, 500, 1600, 600}},
      // One line: each page can take only its first row.
      {"one line", {58, 100, 500, 700, 100}},
  };
}

// The lines an item draws on.
int DrawnLines(const ReportShape& shape, const ReportItem& item) {
  switch (item.kind) {
    case ReportItemKind::Legend:
      return kLegendLines;
    case ReportItemKind::DayHeading:
      return kDayHeadingLines;
    case ReportItemKind::Row:
      break;
  }
  return ReportRowDrawnLines(shape.form);
}

TEST(ReportLayout, EveryRowOnceOnAPageWithinTheCount) {
  for (const ListCase& list : ListCases()) {
    for (const PageCase& page : PageCases()) {
      SCOPED_TRACE(std::string(list.name) + " on " + page.name);
      const ReportPlan plan = PlanReport(list.shape, list.data, page.metrics);
      const int usable = UsableLines(page.metrics);
      ASSERT_EQ(plan.usableLines, usable);
      ASSERT_GT(plan.PageCount(), 0);

      std::vector<int> pageOfRow(list.data.size(), 0);
      std::size_t nextRow = 0;
      for (std::size_t p = 0; p < plan.pages.size(); ++p) {
        const std::vector<ReportItem>& items = plan.pages[p].items;
        const auto pageRows = std::count_if(
            items.begin(), items.end(), [](const ReportItem& i) { return i.kind == ReportItemKind::Row; });
        int rowsHere = 0;
        int freeLine = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
          const ReportItem& item = items[i];
          // Items follow each other down the page without overlapping.
          EXPECT_GE(item.line, freeLine) << "page " << p + 1 << " item " << i;
          freeLine = item.line + DrawnLines(list.shape, item);
          // Everything stays inside the usable lines, unless the page could
          // not even hold its first row (then that row stands alone).
          const bool forced = rowsHere == 0 && pageRows == 1;
          if (!forced) {
            EXPECT_LE(freeLine, usable) << "page " << p + 1 << " item " << i;
          }
          if (item.kind == ReportItemKind::Legend) {
            EXPECT_EQ(p, 0u);
            EXPECT_EQ(i, 0u);
          }
          if (item.kind == ReportItemKind::DayHeading) {
            // A heading is followed by the first row of its day on the same
            // page, and only where that day begins.
            ASSERT_LT(i + 1, items.size()) << "heading alone at the end of page " << p + 1;
            const ReportItem& row = items[i + 1];
            ASSERT_EQ(row.kind, ReportItemKind::Row);
            EXPECT_EQ(row.key, item.key);
            EXPECT_TRUE(row.row == 0 || ReportRowKey(list.shape, list.data[row.row - 1]) != row.key)
                << "heading repeated for a continuing day at row " << row.row;
          }
          if (item.kind != ReportItemKind::Row) continue;
          ++rowsHere;
          ASSERT_EQ(item.row, nextRow) << "rows out of order, lost or printed twice";
          pageOfRow[item.row] = static_cast<int>(p) + 1;
          ++nextRow;
          const bool dayBegins =
              item.row == 0 || ReportRowKey(list.shape, list.data[item.row - 1]) != item.key;
          if (list.shape.form == ReportForm::DayRows && dayBegins) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(items[i - 1].kind, ReportItemKind::DayHeading)
                << "row " << item.row << " starts its day";
          }
          if (list.shape.workingWeek && list.data[item.row] == kWeekTotalRow) {
            EXPECT_EQ(i + 1, items.size()) << "a week total ends its page";
          }
        }
        EXPECT_GT(rowsHere, 0) << "page " << p + 1 << " holds no row";
      }
      EXPECT_EQ(nextRow, list.data.size());
      for (int pageNumber : pageOfRow) {
        EXPECT_GE(pageNumber, 1);
        EXPECT_LE(pageNumber, plan.PageCount());
      }
      // A page ends only when the next thing would not fit: the next row
      // (with its heading where its day begins) needs more than was left.
      for (std::size_t p = 0; p + 1 < plan.pages.size(); ++p) {
        const std::vector<ReportItem>& items = plan.pages[p].items;
        const ReportItem& last = items.back();
        if (list.shape.workingWeek && list.data[last.row] == kWeekTotalRow) continue;
        const int used = last.line + ReportRowLines(list.shape.form);
        const std::size_t next = last.row + 1;
        const bool newDay =
            list.shape.form == ReportForm::DayRows && ReportRowKey(list.shape, list.data[next]) != last.key;
        const int needed = newDay ? kDayHeadingRoom : ReportRowDrawnLines(list.shape.form);
        EXPECT_GT(used + needed, usable) << "page " << p + 1 << " ended early";
      }
    }
  }
}

TEST(ReportLayout, CountsThePagesTheOldFormulasMissed) {
  // 37 events on A4 with a footer of two lines: the point rule's 58 lines
  // count (3 x 37) / 58 + 1 = 2 pages, but below the heading and above the
  // footer only 43 lines are left: 14 events a page, so the last needs a
  // third page.
  const ReportShape events = ReportShapeOf(false, DisplayPane::EventsFaults, 0);
  const ReportMetrics a4{58, 120, 900, 7016, 840};
  ASSERT_EQ(UsableLines(a4), 43);
  ASSERT_EQ(3 * 37 / a4.linesPerPage + 1, 2);
  const ReportPlan plan = PlanReport(events, Plain(37), a4);
  ASSERT_EQ(plan.PageCount(), 3);
  EXPECT_EQ(plan.pages[0].items.size(), 14u);
  EXPECT_EQ(plan.pages[2].items.back().row, 36u);

  // The Timeline: (rows + 1) / (L / 6) counted 12 charts as 2 pages of 9;
  // the footer leaves 36 lines: the legend and 5 charts, then 6 a page.
  const ReportShape timeline = ReportShapeOf(false, DisplayPane::Activities, 4);
  const ReportMetrics landscape{58, 51, 350, 2480, 252};
  ASSERT_EQ(UsableLines(landscape), 36);
  ASSERT_EQ((12 + 1) / (58 / 6) + ((12 + 1) % (58 / 6) ? 1 : 0), 2);
  EXPECT_EQ(PlanReport(timeline, Plain(12), landscape).PageCount(), 3);

  // Days of an activity list: the old count (R + 3D) / L + 1 ignored the
  // 8 free lines a new day asks for. Days of 5 rows on 30 lines: three days
  // take 23 lines and the fourth does not fit in the 7 left.
  const ReportShape activity = ReportShapeOf(false, DisplayPane::Activities, 0);
  const ReportMetrics small{30, 100, 500, 4000, 300};
  ASSERT_EQ(UsableLines(small), 30);
  ASSERT_EQ((100 + 3 * 20) / 30 + 1, 6);
  const ReportPlan dayPlan = PlanReport(activity, DayRows(std::vector<int>(20, 5)), small);
  EXPECT_EQ(dayPlan.PageCount(), 7);
  EXPECT_EQ(dayPlan.pages[0].items.size(), 3u * 6u);

  // Driving sessions print like events, three lines each.
  const ReportShape sessions = ReportShapeOf(true, DisplayPane::SpeedSessions, 0);
  EXPECT_EQ(sessions.form, ReportForm::TwoLine);
  EXPECT_EQ(PlanReport(sessions, Plain(14), a4).PageCount(), 1);
  EXPECT_EQ(PlanReport(sessions, Plain(15), a4).PageCount(), 2);
}

TEST(ReportLayout, ContinuingDayGetsNoNewHeadingAndNewDayNeedsEightLines) {
  const ReportShape activity = ReportShapeOf(true, DisplayPane::Activities, 0);
  const ReportMetrics page{20, 10, 0, 1000, 0};  // 20 lines
  // Day 0: 25 rows (continues onto page 2), day 1: 3 rows.
  const ReportPlan plan = PlanReport(activity, DayRows({25, 3}), page);
  ASSERT_EQ(plan.PageCount(), 2);
  const auto& first = plan.pages[0].items;
  EXPECT_EQ(first.front().kind, ReportItemKind::DayHeading);
  EXPECT_EQ(first.size(), 1u + 18u);  // heading (2 lines) and 18 rows
  const auto& second = plan.pages[1].items;
  EXPECT_EQ(second.front().kind, ReportItemKind::Row);  // no heading for the continuing day
  EXPECT_EQ(second.front().line, 0);
  // Row 24 of day 0 is at line 6, so day 1's heading comes after a blank
  // line at line 8 and its rows from line 10.
  const auto heading = std::find_if(second.begin(), second.end(),
                                    [](const ReportItem& i) { return i.kind == ReportItemKind::DayHeading; });
  ASSERT_NE(heading, second.end());
  EXPECT_EQ(heading->line, 8);
  EXPECT_EQ((heading + 1)->line, 10);

  // With 13 of 20 lines used a new day (8 lines) does not fit: next page.
  const ReportPlan tight = PlanReport(activity, DayRows({11, 2}), page);
  ASSERT_EQ(tight.PageCount(), 2);
  EXPECT_EQ(tight.pages[1].items.front().kind, ReportItemKind::DayHeading);
  EXPECT_EQ(tight.pages[1].items.front().line, 0);
}

TEST(ReportLayout, FormsTitlesAndKeys) {
  struct Case {
    bool vu;
    DisplayPane pane;
    int subTab;
    ReportForm form;
    int listIndex;
    int title;
  } cases[] = {
      {false, DisplayPane::Activities, 0, ReportForm::DayRows, 0, 139},
      {false, DisplayPane::Activities, 1, ReportForm::DayRows, 1, 140},
      {false, DisplayPane::Activities, 2, ReportForm::DayRows, 2, 141},
      {false, DisplayPane::Activities, 3, ReportForm::DayRows, 3, 142},
      {false, DisplayPane::Activities, 4, ReportForm::Timeline, 4, 143},
      {true, DisplayPane::Activities, 0, ReportForm::DayRows, 0, 150},
      {true, DisplayPane::Activities, 1, ReportForm::Timeline, 1, 151},
      {true, DisplayPane::Activities, 2, ReportForm::DayRows, 2, 152},
      {false, DisplayPane::EventsFaults, 0, ReportForm::TwoLine, 16, 160},
      {true, DisplayPane::EventsFaults, 0, ReportForm::TwoLine, 16, 161},
      {true, DisplayPane::Overspeed, 0, ReportForm::TwoLine, 32, 162},
      // The driving sessions have a title of their own.
      {true, DisplayPane::SpeedSessions, 0, ReportForm::TwoLine, 48, 163},
      // A sub-tab the file kind does not have is taken as its last.
      {true, DisplayPane::Activities, 7, ReportForm::DayRows, 2, 152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const ReportShape shape = ReportShapeOf(c.vu, c.pane, c.subTab);
    EXPECT_EQ(shape.form, c.form);
    EXPECT_EQ(shape.listIndex, c.listIndex);
    EXPECT_EQ(shape.workingWeek, !c.vu && c.pane == DisplayPane::Activities && c.subTab == 3);
    EXPECT_EQ(ReportTitleText(c.vu, c.pane, c.subTab), c.title);
  }
  const ReportShape activity = ReportShapeOf(false, DisplayPane::Activities, 0);
  const ReportShape week = ReportShapeOf(false, DisplayPane::Activities, 3);
  const ReportShape timeline = ReportShapeOf(true, DisplayPane::Activities, 1);
  EXPECT_EQ(ReportRowKey(activity, 0x00050003u), 3u);
  EXPECT_EQ(ReportRowKey(week, kMonday | kDayFlagBit), kMonday | kDayFlagBit);
  EXPECT_EQ(ReportRowKey(timeline, kMonday | kDayFlagBit), kMonday | kDayFlagBit);

  // The point rule: A4 at 600 dpi in 12 points, and without a printer.
  EXPECT_EQ(PointRuleLines(7016, 600, 12), 58);
  EXPECT_EQ(PointRuleLines(0, 0, 12), 58);
  EXPECT_EQ(PointRuleLines(0, 0, 10), 70);
  EXPECT_EQ(PointRuleLines(500, 600, 12), 1);  // a page shorter than two inches
  EXPECT_EQ(PlanReport(activity, {}, ReportMetrics{}).PageCount(), 0);
}

TEST(PreviewRules, ZoomStepsAndPages) {
  // A page shown at 0.6 of its size: half way to 1, then 1, then fixed.
  const double steps[] = {0.6, 0.8, 1.0, 1.5, 2.5, 4.0};
  for (int s = 0; s < kPreviewSteps; ++s) EXPECT_DOUBLE_EQ(PreviewZoomRatio(s, 0.6), steps[s]) << s;
  // A page that fits above its size (a large screen): (3f - 1) / 2, 2f - 1.
  EXPECT_DOUBLE_EQ(PreviewZoomRatio(1, 1.4), 1.6);
  EXPECT_DOUBLE_EQ(PreviewZoomRatio(2, 1.4), 1.8);
  EXPECT_DOUBLE_EQ(PreviewFitRatio(400, 600, 800, 1000), 0.5);
  EXPECT_DOUBLE_EQ(PreviewFitRatio(800, 400, 800, 1000), 0.4);
  EXPECT_DOUBLE_EQ(PreviewFitRatio(0, 400, 800, 1000), 1.0);

  // Six clicks come back to the whole page.
  int step = 0;
  for (int i = 0; i < 6; ++i) step = PreviewStepAfterClick(step);
  EXPECT_EQ(step, 0);

  EXPECT_EQ(PreviewPageAfterWheel(1, 1, 7, true), 1);
  EXPECT_EQ(PreviewPageAfterWheel(3, 1, 7, true), 2);
  EXPECT_EQ(PreviewPageAfterWheel(7, 1, 7, false), 7);
  EXPECT_EQ(PreviewPageAfterWheel(3, 1, 7, false), 4);
  EXPECT_EQ(PreviewPageAfterScroll(3, 1, 7, PreviewScroll::PageDown), 4);   // (7 - 1 + 9) / 10 = 1
  EXPECT_EQ(PreviewPageAfterScroll(3, 1, 40, PreviewScroll::PageDown), 7);  // (40 - 1 + 9) / 10 = 4
  EXPECT_EQ(PreviewPageAfterScroll(3, 1, 40, PreviewScroll::PageUp), 1);
  EXPECT_EQ(PreviewPageAfterScroll(3, 1, 7, PreviewScroll::Bottom), 7);
  EXPECT_EQ(PreviewPageAfterScroll(3, 1, 7, PreviewScroll::Top), 1);
  EXPECT_EQ(PreviewPageAfterScroll(7, 1, 7, PreviewScroll::LineDown), 7);
}

// The first line's columns share the print width by need: the gaps give
// way first, then headings wider than their cells, and only then the
// widest cells; every width fills the room exactly.
TEST(ReportLayout, ColumnsShareTheWidthByNeed) {
  struct Case {
    const char* what;
    std::vector<ColumnNeed> needs;
    int room;
    bool lastTakesTheRest;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"room to spare, shared alike", {{100, 50}, {200, 250}}, 700, false, {275, 425}},
      {"room to spare, all to the last", {{100, 50}, {200, 250}}, 700, true, {150, 550}},
      {"narrower gaps", {{100, 50}, {200, 250}}, 400, false, {125, 275}},
      {"the odd pixel to the last", {{100, 50}, {200, 250}}, 401, false, {125, 276}},
      {"headings give up their surplus", {{100, 300}, {600, 0}}, 800, false, {190, 610}},
      {"then the widest cells", {{100, 300}, {200, 0}, {900, 0}}, 700, false, {110, 210, 380}},
      {"a name beside times keeps its room",
       {{390, 80}, {280, 430}, {280, 380}, {280, 370}, {0, 310}, {600, 370}, {1650, 600}},
       4361,
       true,
       {423, 463, 413, 403, 343, 633, 1683}},
      {"no room", {{100, 100}}, 0, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> widths = ShareColumnWidths(c.needs, c.room, 50, 10, c.lastTakesTheRest);
    EXPECT_EQ(widths, c.widths);
    long long total = 0;
    for (const int w : widths) total += w;
    EXPECT_EQ(total, c.room);
  }
  EXPECT_TRUE(ShareColumnWidths({}, 500, 50, 10, false).empty());
}

}  // namespace
