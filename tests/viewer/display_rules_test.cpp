// The display window's rules without windows: the tab tables and panes,
// command enabling, the printer orientation of each kind of tab, the
// calendar's month count and the slot filter of the Timeline.

#include "viewer/display_rules.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "viewer/display_tables.h"
#include "viewer/document.h"

namespace {

TEST(DisplayTables, TabsPanesAndLists) {
  EXPECT_EQ(TopTabTable(false).size(), 2u);
  ASSERT_EQ(TopTabTable(true).size(), 4u);
  EXPECT_EQ(TopTabTable(true)[3].textNumber, 875);  // "Detailed Speed"
  EXPECT_EQ(TopTabKey(true), "TYPE-VU");
  EXPECT_EQ(TopTabKey(false), "TYPE-CARD");

  // Tab index to pane; no selection and an index the tabs do not have give
  // pane 1.
  EXPECT_EQ(PaneOfTopTab(true, 3), DisplayPane::SpeedSessions);
  EXPECT_EQ(PaneOfTopTab(false, 1), DisplayPane::EventsFaults);
  EXPECT_EQ(PaneOfTopTab(false, 2), DisplayPane::Activities);
  EXPECT_EQ(PaneOfTopTab(true, -1), DisplayPane::Activities);
  EXPECT_EQ(PaneOfTopTab(true, 5), DisplayPane::Activities);

  // Each pane's lists: one per sub-tab, with list index sub-tab + 16 × (pane - 1).
  for (const bool vu : {false, true}) {
    for (const DisplayPane pane : {DisplayPane::Activities, DisplayPane::EventsFaults, DisplayPane::Overspeed,
                                   DisplayPane::SpeedSessions}) {
      if (!vu && pane == DisplayPane::SpeedSessions) continue;
      const RightPaneSpec spec = RightPane(vu, pane);
      ASSERT_EQ(spec.lists.size(), spec.subTabs.size()) << vu << " " << static_cast<int>(pane);
      for (std::size_t i = 0; i < spec.lists.size(); ++i) {
        EXPECT_EQ(spec.lists[i].listIndex, static_cast<int>(i) + 16 * (static_cast<int>(pane) - 1));
        EXPECT_FALSE(spec.lists[i].columns.empty());
      }
    }
  }
  // The Shifts and Days lists have eight columns, the Timeline one.
  EXPECT_EQ(RightPane(false, DisplayPane::Activities).lists[1].columns.size(), 8u);
  EXPECT_EQ(RightPane(false, DisplayPane::Activities).lists[2].columns.size(), 8u);
  EXPECT_EQ(RightPane(true, DisplayPane::Activities).lists[1].columns.size(), 1u);
  EXPECT_TRUE(IsTimelineSubTab(false, DisplayPane::Activities, 4));
  EXPECT_TRUE(IsTimelineSubTab(true, DisplayPane::Activities, 1));
  EXPECT_FALSE(IsTimelineSubTab(false, DisplayPane::Activities, 1));
  EXPECT_FALSE(IsTimelineSubTab(true, DisplayPane::SpeedSessions, 1));

  EXPECT_EQ(LeftPane(true, DisplayPane::Activities).tabKey, "DSPL-VU");
  EXPECT_EQ(LeftPane(false, DisplayPane::EventsFaults).tabKey, "EVNT-CARD");
  EXPECT_EQ(LeftPane(true, DisplayPane::Overspeed).tabKey, "OVER");
  EXPECT_EQ(LeftPane(true, DisplayPane::SpeedSessions).columnKey, "SPEED0");
}

TEST(DisplayRules, CommandsNeedRowsAndExportSkipsTheTimeline) {
  EXPECT_FALSE(CanExportList(0, false));
  EXPECT_TRUE(CanExportList(3, false));
  EXPECT_FALSE(CanExportList(3, true));
  EXPECT_FALSE(CanPrintList(0));
  EXPECT_TRUE(CanPrintList(1));
}

TEST(DisplayRules, EachKindOfTabKeepsItsOrientation) {
  PrintSetupMarks marks;
  EXPECT_EQ(marks.OrientationFor(true), PrintSetupMarks::kLandscape);
  EXPECT_EQ(marks.OrientationFor(false), PrintSetupMarks::kPortrait);
  EXPECT_FALSE(marks.IsMarked(true));
  // Print Setup on the Timeline chose portrait: later Timeline prints keep
  // it, whatever the other tabs print in between.
  marks.Mark(true, PrintSetupMarks::kPortrait);
  EXPECT_TRUE(marks.IsMarked(true));
  EXPECT_FALSE(marks.IsMarked(false));
  EXPECT_EQ(marks.OrientationFor(false), PrintSetupMarks::kPortrait);
  EXPECT_EQ(marks.OrientationFor(true), PrintSetupMarks::kPortrait);
  marks.Mark(false, PrintSetupMarks::kLandscape);
  EXPECT_EQ(marks.OrientationFor(false), PrintSetupMarks::kLandscape);
  EXPECT_EQ(marks.OrientationFor(true), PrintSetupMarks::kPortrait);
  marks.Mark(false, 7);  // not an orientation: portrait
  EXPECT_EQ(marks.OrientationFor(false), PrintSetupMarks::kPortrait);
}

TEST(DisplayRules, MonthCount) {
  const int64_t jan15 = 1705276800;  // 2024-01-15
  const int64_t mar1 = 1709251200;   // 2024-03-01
  const int64_t dec31_2023 = 1703980800;
  EXPECT_EQ(MonthCount(jan15, jan15), 1);
  EXPECT_EQ(MonthCount(jan15, mar1), 3);
  EXPECT_EQ(MonthCount(dec31_2023, jan15), 2);  // over the year's end
  EXPECT_EQ(MonthCount(mar1, jan15), 1);        // the end before the start
  EXPECT_EQ(MonthCount(0, 0), 1);
}

// The calendar's months: the list's first and last day against the period.
TEST(DisplayRules, TheCalendarSpansTheListsDaysAndThePeriod) {
  constexpr int64_t kDay = 86400;
  const int64_t sep7_2025 = 1757203200, sep12_2025 = sep7_2025 + 5 * kDay;
  const int64_t sep2024 = 1725148800;  // 2024-09-01
  const int64_t jan10_2024 = 1704844800, jan20_2024 = jan10_2024 + 10 * kDay;
  const int64_t nov2025 = 1761955200, mar2026 = 1772323200;  // 2025-11-01, 2026-03-01
  struct Case {
    const char* what;
    std::vector<uint32_t> days;
    bool period;
    int64_t start, end;
    int64_t first;  // a time in the first month shown
    int months;
  };
  const Case cases[] = {
      {"days inside the period",
       {uint32_t(sep7_2025), uint32_t(sep12_2025)},
       true,
       sep2024,
       sep12_2025,
       sep2024,
       13},
      {"days before the period",
       {uint32_t(jan10_2024), uint32_t(jan20_2024)},
       true,
       nov2025,
       mar2026,
       jan10_2024,
       27},
      {"days after the period", {uint32_t(sep7_2025)}, true, jan10_2024, jan20_2024, jan10_2024, 21},
      {"period inside the days",
       {uint32_t(jan10_2024), uint32_t(sep12_2025)},
       true,
       nov2025 - 300 * kDay,
       nov2025 - 200 * kDay,
       jan10_2024,
       21},
      {"no period", {uint32_t(sep12_2025), uint32_t(sep7_2025)}, false, 0, 0, sep7_2025, 1},
      {"a period that ends before it starts", {uint32_t(sep7_2025)}, true, mar2026, nov2025, sep7_2025, 1},
      {"no days", {}, true, nov2025, mar2026, nov2025, 5},
      {"empty rows are no days", {0, uint32_t(sep7_2025)}, false, 0, 0, sep7_2025, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CalendarSpan span = CalendarSpanOf(c.days, c.period, c.start, c.end);
    ASSERT_TRUE(span.Shown());
    EXPECT_EQ(MonthCount(span.first, c.first), 1);  // the same month, both ways
    EXPECT_EQ(MonthCount(c.first, span.first), 1);
    EXPECT_EQ(span.months, c.months);
  }
  EXPECT_FALSE(CalendarSpanOf({}, false, 0, 0).Shown());
  EXPECT_FALSE(CalendarSpanOf({0}, false, 0, 0).Shown());

  // It opens on the latest chosen day, else the list's latest.
  EXPECT_EQ(CalendarOpeningDay({}, {5, 9, 7}), 9u);
  EXPECT_EQ(CalendarOpeningDay({7, 5}, {5, 9, 7}), 7u);
  EXPECT_EQ(CalendarOpeningDay({}, {}), 0u);
}

TEST(DisplayRules, SlotChoiceFiltersTheTimeline) {
  constexpr uint32_t kDay1 = 1583280000, kDay2 = kDay1 + 86400;
  auto timeline = [&] {
    CTableModel t;
    t.AddRow({"d1"}, kNoImage, kDay1);
    t.AddRow({"d1"}, kNoImage, kDay1 | kDayFlagBit);
    t.AddRow({"d2"}, kNoImage, kDay2);
    t.AddRow({"d2"}, kNoImage, kDay2 | kDayFlagBit);
    t.SetSelected(2, true);
    return t;
  };
  CTableModel both = timeline();
  FilterTimelineBySlot(both, kSlotBoth);
  EXPECT_EQ(both.GetItemCount(), 4u);

  CTableModel driver = timeline();
  FilterTimelineBySlot(driver, kSlotDriver);
  ASSERT_EQ(driver.GetItemCount(), 2u);
  EXPECT_EQ(driver.GetItemData(0), kDay1);
  EXPECT_EQ(driver.GetItemData(1), kDay2);
  EXPECT_TRUE(driver.IsSelected(1));  // the selection goes with its row

  CTableModel coDriver = timeline();
  FilterTimelineBySlot(coDriver, kSlotCoDriver);
  ASSERT_EQ(coDriver.GetItemCount(), 2u);
  EXPECT_EQ(coDriver.GetItemData(0), kDay1 | kDayFlagBit);
  EXPECT_EQ(coDriver.GetItemText(1, 0), "d2");
}

}  // namespace
