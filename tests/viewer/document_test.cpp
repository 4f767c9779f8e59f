// The document of a card file and its report lists: totals of a two-day card
// worked out by hand, the rules of shifts, unknown and manual items,
// out-of-scope markers and the week start as case tables, the day selection,
// the event texts and the calendar texts.

#include "viewer/document.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/layout.h"
#include "tests/support/card_days.h"
#include "tests/support/card_elements.h"

namespace {

using namespace testsupport;

// A document of the card with every day selected.
struct Doc {
  explicit Doc(const CardSpec& spec) {
    EXPECT_TRUE(doc.OpenBytes("/data/test card.ddd", BuildCard(spec)));
    if (CDailyActivityList* list = doc.GetDailyActivityList())
      for (uint32_t i = 0; i < list->GetDayCount(); ++i) list->SelectDay(i);
    Fill();
  }
  void Fill() {
    CTableModel* all[] = {&activity, &shifts, &days, &week, &timeline};
    filled = doc.FillActivityLists(all);
  }
  CKestrumhDocCore doc;
  CTableModel activity, shifts, days, week, timeline;
  bool filled = false;
};

std::vector<std::string> Cells(const CTableModel& list, std::size_t row) {
  return row < list.GetItemCount() ? list.Rows()[row].cells : std::vector<std::string>{};
}
using Row = std::vector<std::string>;

// ---- the two-day card ----------------------------------------------------------
//
// Wednesday 2020-03-04, 320 km (minutes by activity; "--" = card withdrawn,
// nothing known, counts nowhere):
//   00:00 break --         06:00 work 30      06:30 drive 240
//   10:30 break 45         11:15 drive 165    14:00 available 20
//   14:20 break --  (ends shift 1: 06:00 - 14:20)
//   18:00 work 60 (entered by hand, "M")     19:00 drive 180
//   22:00 break 120 (to midnight: shift 2 is cut, 18:00 - 00:00)
// Shift 1: drive 240+165 = 405 (06:45), work 30, available 20, break 45;
//          length 500 (08:20), total work 435 (07:15).
// Shift 2: drive 180 (03:00), work 60 (01:00), available 0, break 120 (02:00);
//          length 360 (06:00), total work 240 (04:00).
// Day:     drive 585 (09:45), work 90 (01:30), available 20 (00:20),
//          break 165 (02:45); length 860 (14:20), total work 675 (11:15).
//
// Friday 2020-03-06, 150 km:
//   00:00 break 0 (the next change is at 00:00 too: it ends there, not at
//   24:00)  00:00 work 120   02:00 drive 180   05:00 break 45
//   05:45 drive 135          08:00 work 30
//   08:30 break -- (ends the shift 00:00 - 08:30, which began at midnight)
// Shift = day: drive 315 (05:15), work 150 (02:30), available 0, break 45
//          (00:45); length 510 (08:30), total work 465 (07:45).
//
// Totals: drive 900 (15:00), work 240 (04:00), available 20 (00:20),
// break 210 (03:30); length 1370 (22:50), total work 1140 (19:00); 470 km.
//
// Working week Monday 2020-03-02 to Sunday 2020-03-08: the recorded period is
// Wednesday to Friday, so Thursday has no data inside it and Monday, Tuesday,
// Saturday and Sunday lie outside it. Week total: length 22:50, driving
// 15:00, total work 19:00.
CardSpec TwoDayCard() {
  CardSpec spec;
  spec.days.push_back(
      {kWed,
       320,
       {Out(0, 0), In(2, M(6, 0)), In(3, M(6, 30)), In(0, M(10, 30)), In(3, M(11, 15)), In(1, M(14, 0)),
        Out(0, M(14, 20)), Manual(2, M(18, 0)), In(3, M(19, 0)), In(0, M(22, 0))}});
  spec.days.push_back({kFri,
                       150,
                       {In(0, 0), In(2, 0), In(3, M(2, 0)), In(0, M(5, 0)), In(3, M(5, 45)), In(2, M(8, 0)),
                        Out(0, M(8, 30))}});
  spec.vehicles = {VehicleRecord(1000, 1300, kWed + 5 * kH + 50 * 60, kWed + 14 * kH + 30 * 60, "AB-100"),
                   VehicleRecord(1300, 1470, kWed + 17 * kH + 50 * 60, kFri + 9 * kH, "CD-200")};
  return spec;
}

TEST(CardDocumentTotals, ShiftsOfTwoDays) {
  Doc d(TwoDayCard());
  ASSERT_TRUE(d.filled);
  const std::string wed = FormatDateText(kWed), fri = FormatDateText(kFri);
  ASSERT_EQ(d.shifts.GetItemCount(), 4u);
  EXPECT_EQ(Cells(d.shifts, 0),
            (Row{wed, "06:00 - 14:20", "08:20", "06:45", "00:30", "00:20", "00:45", "07:15"}));
  EXPECT_EQ(Cells(d.shifts, 1),
            (Row{wed, "18:00 - 00:00", "06:00", "03:00", "01:00", "00:00", "02:00", "04:00"}));
  EXPECT_EQ(Cells(d.shifts, 2),
            (Row{fri, "00:00 - 08:30", "08:30", "05:15", "02:30", "00:00", "00:45", "07:45"}));
  EXPECT_EQ(Cells(d.shifts, 3),
            (Row{"Total", "Day Total", "22:50", "15:00", "04:00", "00:20", "03:30", "19:00"}));
  EXPECT_EQ(d.shifts.GetItemData(0), 0u);
  EXPECT_EQ(d.shifts.GetItemData(2), 1u);
  EXPECT_EQ(d.shifts.GetItemData(3), 2u);  // the total row: the day count
}

TEST(CardDocumentTotals, DaysOfTwoDays) {
  Doc d(TwoDayCard());
  ASSERT_EQ(d.days.GetItemCount(), 3u);
  EXPECT_EQ(Cells(d.days, 0),
            (Row{FormatDateText(kWed), "14:20", "09:45", "01:30", "00:20", "02:45", "11:15", "320"}));
  EXPECT_EQ(Cells(d.days, 1),
            (Row{FormatDateText(kFri), "08:30", "05:15", "02:30", "00:00", "00:45", "07:45", "150"}));
  EXPECT_EQ(Cells(d.days, 2), (Row{"Total", "22:50", "15:00", "04:00", "00:20", "03:30", "19:00", "470"}));
}

TEST(CardDocumentTotals, WorkingWeekOfTwoDays) {
  Doc d(TwoDayCard());
  ASSERT_EQ(d.week.GetItemCount(), 9u);
  const auto day = [](int i) { return kMon + static_cast<uint32_t>(i) * 86400; };
  EXPECT_EQ(Cells(d.week, 0), (Row{FormatDayText(day(0))}));
  EXPECT_EQ(d.week.GetItemData(0), day(0) | kDayFlagBit);  // before the recorded period
  EXPECT_EQ(d.week.GetItemData(1), day(1) | kDayFlagBit);
  EXPECT_EQ(Cells(d.week, 2),
            (Row{FormatDayText(kWed), "AB-100", "06:00 - 14:20", "08:20", "06:45", "07:15"}));
  EXPECT_EQ(Cells(d.week, 3), (Row{"", "CD-200", "18:00 - 24:00", "06:00", "03:00", "04:00"}));
  EXPECT_EQ(d.week.GetItemData(3), kWed);
  EXPECT_EQ(Cells(d.week, 4), (Row{FormatDayText(kThu)}));
  EXPECT_EQ(d.week.GetItemData(4), kThu);  // inside the period: no flag
  EXPECT_EQ(Cells(d.week, 5),
            (Row{FormatDayText(kFri), "CD-200", "00:00 - 08:30", "08:30", "05:15", "07:45"}));
  EXPECT_EQ(d.week.GetItemData(6), day(5) | kDayFlagBit);
  EXPECT_EQ(d.week.GetItemData(7), day(6) | kDayFlagBit);
  EXPECT_EQ(Cells(d.week, 8), (Row{"Total", "", "", "22:50", "15:00", "19:00"}));
  EXPECT_EQ(d.week.GetItemData(8), kWeekTotalRow);
}

TEST(CardDocumentTotals, ActivityRowsOfTheFirstDay) {
  Doc d(TwoDayCard());
  // Eight known items on Wednesday, six on Friday; withdrawn time makes no row.
  ASSERT_EQ(d.activity.GetItemCount(), 14u);
  const std::string wed = FormatDateText(kWed);
  EXPECT_EQ(Cells(d.activity, 0),
            (Row{wed, "06:00", "06:30", " 00:30", "", GetActivityCellText(2), "AB-100"}));
  EXPECT_EQ(d.activity.Rows()[0].image, 2);
  EXPECT_EQ(d.activity.GetItemData(0), (1u << 16) | 0u);  // item 1 of day 0
  EXPECT_EQ(Cells(d.activity, 5),
            (Row{wed, "18:00", "19:00", " 01:00", "M", GetActivityCellText(2), "CD-200"}));
  EXPECT_EQ(Cells(d.activity, 7),
            (Row{wed, "22:00", "24:00", " 02:00", "", GetActivityCellText(0), "CD-200"}));
  // Friday's first break ends where the work at the same minute begins.
  EXPECT_EQ(Cells(d.activity, 8),
            (Row{FormatDateText(kFri), "00:00", "00:00", "-", "", GetActivityCellText(0), "CD-200"}));
  EXPECT_EQ(d.activity.GetItemData(8), (0u << 16) | 1u);
  // Timeline: one row per selected day, keyed by the day.
  ASSERT_EQ(d.timeline.GetItemCount(), 2u);
  EXPECT_EQ(d.timeline.GetItemData(1), kFri);
}

TEST(CardDocumentTotals, OnlySelectedDaysCount) {
  Doc d(TwoDayCard());
  d.doc.GetDailyActivityList()->ClearSelection();
  d.doc.GetDailyActivityList()->SelectDay(1);
  d.Fill();
  ASSERT_EQ(d.days.GetItemCount(), 2u);
  EXPECT_EQ(Cells(d.days, 1), (Row{"Total", "08:30", "05:15", "02:30", "00:00", "00:45", "07:45", "150"}));
  EXPECT_EQ(d.week.GetItemCount(), 9u);  // the same week, with Wednesday though it is not selected

  d.doc.GetDailyActivityList()->ClearSelection();
  d.Fill();
  EXPECT_TRUE(d.filled);
  EXPECT_EQ(
      d.activity.GetItemCount() + d.shifts.GetItemCount() + d.days.GetItemCount() + d.week.GetItemCount(),
      0u);
}

// ---- rules as case tables ---------------------------------------------------------

struct ShiftCase {
  const char* name;
  std::vector<uint16_t> changes;
  std::vector<Row> shifts;           // "Time Period", "Shift Length", "Drive", "Work" of each Shifts row
  std::vector<std::string> special;  // the Activity list's "Special" column
};

TEST(CardDocumentRules, Shifts) {
  const ShiftCase cases[] = {
      // Known from 00:00 with no withdrawal: one shift over the whole day.
      {"whole day", {In(3, 0), In(0, M(12, 0))}, {{"00:00 - 00:00", "24:00", "12:00", "00:00"}}, {"", ""}},
      // A withdrawal ends the shift; the next insertion opens another.
      {"withdrawal splits",
       {In(2, 0), Out(0, M(3, 0)), In(3, M(5, 0)), In(0, M(6, 0))},
       {{"00:00 - 03:00", "03:00", "00:00", "03:00"}, {"05:00 - 00:00", "19:00", "01:00", "00:00"}},
       {"", "", ""}},
      // Hand-entered time counts like card time and is marked "M".
      {"manual entries",
       {Manual(2, 0), Manual(3, M(2, 0)), In(0, M(4, 0)), Out(0, M(5, 0))},
       {{"00:00 - 05:00", "05:00", "02:00", "02:00"}},
       {"M", "M", ""}},
      // Withdrawn time all day: no shift, no row, nothing counted.
      {"unknown only", {Out(0, 0), Out(3, M(8, 0))}, {}, {}},
      // Two changes at 00:00: the first lasts no time at all.
      {"two changes at midnight",
       {In(3, 0), In(2, 0), Out(0, M(1, 0))},
       {{"00:00 - 01:00", "01:00", "00:00", "01:00"}},
       {"", ""}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d({{{kWed, 10, c.changes}}});
    ASSERT_EQ(d.shifts.GetItemCount(), c.shifts.size() + 1);  // and the total row
    for (std::size_t i = 0; i < c.shifts.size(); ++i) {
      const Row cells = Cells(d.shifts, i);
      EXPECT_EQ((Row{cells[1], cells[2], cells[3], cells[4]}), c.shifts[i]) << i;
    }
    ASSERT_EQ(d.activity.GetItemCount(), c.special.size());
    for (std::size_t i = 0; i < c.special.size(); ++i)
      EXPECT_EQ(d.activity.GetItemText(i, 4), c.special[i]) << i;
  }
}

TEST(CardDocumentRules, OutOfScopeMarkers) {
  CardSpec spec;
  // Out of scope begins at 07:00 and ends at 09:00, a ferry at 11:00; the
  // conditions become items of the activity they fall into.
  spec.days.push_back(
      {kWed, 10, {In(3, M(6, 0)), In(2, M(8, 0)), In(0, M(10, 0)), In(3, M(12, 0)), Out(0, M(13, 0))}});
  spec.conditions = {SpecificCondition(kWed + 7 * kH, 1), SpecificCondition(kWed + 9 * kH, 2),
                     SpecificCondition(kWed + 11 * kH, 3)};
  Doc d(spec);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"06:00", ""}, {"07:00", "OUT->"}, {"08:00", "OUT"}, {"09:00", "->OUT"},
      {"10:00", ""}, {"11:00", "FERRY"}, {"12:00", ""},
  };
  ASSERT_EQ(d.activity.GetItemCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.activity.GetItemText(i, 1), expected[i].first) << i;
    EXPECT_EQ(d.activity.GetItemText(i, 4), expected[i].second) << i;
  }
  // The condition items split activities, never add to them.
  EXPECT_EQ(Cells(d.days, 0)[1], "07:00");
}

TEST(CardDocumentRules, LoadUnloadRows) {
  CardSpec spec;
  spec.days.push_back({kWed, 10, {In(3, 0), In(2, M(8, 0)), In(0, M(10, 0))}});
  spec.loads = {LoadUnloadRecord(kWed + 8 * kH + 30 * 60, 1), LoadUnloadRecord(kWed + 9 * kH, 3)};
  Doc d(spec);
  ASSERT_EQ(d.activity.GetItemCount(), 5u);
  const std::string wed = FormatDateText(kWed);
  // The load neither ends the work around it nor lasts itself.
  EXPECT_EQ(Cells(d.activity, 1), (Row{wed, "08:00", "10:00", " 02:00", "", GetActivityCellText(2), ""}));
  EXPECT_EQ(Cells(d.activity, 2),
            (Row{wed, "08:30", " -- ", "-", "", GetActivityCellText(kActivityLoad), ""}));
  EXPECT_EQ(d.activity.Rows()[2].image, kActivityLoad);
  // A cell shows the name as text, not as a menu label with its escape.
  EXPECT_EQ(d.activity.GetItemText(3, 5), "Load&Unload");
  EXPECT_EQ(d.activity.Rows()[3].image, kActivityLoadUnload);
  EXPECT_EQ(Cells(d.days, 0), (Row{wed, "24:00", "08:00", "02:00", "00:00", "14:00", "10:00", "10"}));
}

TEST(CardDocumentRules, WeekStart) {
  struct Case {
    const char* name;
    int64_t time;
    int64_t start;
  };
  const Case cases[] = {
      {"Monday 00:00", kMon, kMon},
      {"Wednesday noon", kWed + 12 * kH, kMon},
      {"Sunday 23:59:59", kMon + 7 * 86400 - 1, kMon},
      {"next Monday", kMon + 7 * 86400, kMon + 7 * 86400},
      {"1970-01-01, a Thursday", 0, -3 * 86400},
      {"before 1970", -1, -3 * 86400},
  };
  for (const Case& c : cases) EXPECT_EQ(GetWeekStart(c.time), c.start) << c.name;
}

TEST(CardDocumentRules, EndOfAnItem) {
  Doc d({{{kWed, 10, {In(0, 0), In(2, 0), In(3, M(5, 0)), In(3, M(5, 0)), In(1, M(9, 0))}}}});
  const DailyActivityDay* day = d.doc.GetActivityDay(0);
  ASSERT_NE(day, nullptr);
  ASSERT_EQ(day->m_pItems.size(), 5u);
  const int32_t ends[] = {0, M(5, 0), M(5, 0), M(9, 0), 1440};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(d.doc.FindNextActivityChange(i, 0, day->m_pItems[i], false), ends[i]) << i;
  // A load/unload item ends at its own minute.
  ActivityItem load = day->m_pItems[2];
  load.m_nActivity = kActivityLoad;
  EXPECT_EQ(d.doc.FindNextActivityChange(2, 0, load, false), M(5, 0));
}

// ---- day lists, selection and queries -------------------------------------------------

TEST(CardDocumentDays, DayListAndCalendar) {
  Doc d(TwoDayCard());
  CTableModel list;
  ASSERT_TRUE(d.doc.FillActivityDayList(list));
  ASSERT_EQ(list.GetItemCount(), 2u);
  EXPECT_EQ(Cells(list, 0), (Row{FormatDayText(kWed), "320 km"}));
  EXPECT_EQ(list.Rows()[0].image, 0);
  EXPECT_EQ(list.GetItemData(1), 1u);
  EXPECT_EQ(d.doc.GetDayCalendarText(kFri, DisplayPane::Activities), "150 km");
  EXPECT_EQ(d.doc.GetDayCalendarText(kThu, DisplayPane::Activities), "(no data)");
  EXPECT_EQ(d.doc.GetDayCalendarText(kThu, DisplayPane::SpeedSessions), "(no data)");
  EXPECT_TRUE(d.doc.HasActivityOnDay(kFri + 5 * kH));
  EXPECT_FALSE(d.doc.HasActivityOnDay(kThu));
  EXPECT_EQ(d.doc.GetItemDay(1, DisplayPane::Activities), kFri);
  EXPECT_EQ(d.doc.GetItemDay(2, DisplayPane::Activities), 0u);

  // Selecting rows selects their days; SelectListRowByDay finds a day's row.
  list.SetSelected(1, true);
  ASSERT_TRUE(d.doc.ApplyDaySelection(list, DisplayPane::Activities));
  EXPECT_EQ(d.doc.CountSelectedActivityDays(), 1u);
  EXPECT_TRUE(d.doc.GetActivityDay(1)->m_bSelected);
  CTableModel again;
  d.doc.FillActivityDayList(again);
  SelectListRowByDay(again, d.doc, DisplayPane::Activities, kWed);
  EXPECT_EQ(again.SelectedRows(), std::vector<std::size_t>{0});
  EXPECT_FALSE(d.doc.ApplyDaySelection(again, DisplayPane::SpeedSessions));
}

TEST(CardDocumentDays, ExplanatoryRowsSelectNothing) {
  // A card with one day and no events: each pane's day list holds its one
  // explanatory row; selecting it selects nothing.
  CardSpec spec;
  spec.days.push_back({kWed, 10, {In(3, 0)}});
  CKestrumhDocCore doc;
  ASSERT_TRUE(doc.OpenBytes("card.ddd", BuildCard(spec)));
  doc.GetDailyActivityList()->SelectDay(0);

  CTableModel events;
  EXPECT_TRUE(doc.FillEventDayList(events, false));
  ASSERT_EQ(events.GetItemCount(), 1u);
  EXPECT_EQ(events.GetItemText(0, 0), "(no events or faults)");
  events.SetSelected(0, true);
  EXPECT_TRUE(doc.ApplyDaySelection(events, DisplayPane::EventsFaults));
  CTableModel rows;
  EXPECT_TRUE(doc.FillEventList(rows, false));
  EXPECT_EQ(rows.GetItemCount(), 0u);

  // The speed day list of a card: its row would have named day 0 of the
  // activity list had it carried position 0.
  CTableModel speed;
  EXPECT_TRUE(doc.FillSpeedDayList(speed));
  EXPECT_EQ(speed.GetItemText(0, 0), "(no speed data)     ");
  speed.SetSelected(0, true);
  EXPECT_TRUE(doc.ApplyDaySelection(speed, DisplayPane::Activities));
  EXPECT_EQ(doc.CountSelectedActivityDays(), 0u);
  CTableModel speedRows;
  EXPECT_FALSE(doc.FillSpeedSessionList(speedRows));
  uint32_t first = 0, last = 0;
  EXPECT_FALSE(doc.GetSpeedDateRange(first, last));
}

TEST(CardDocumentDays, EmptyCardRows) {
  CardSpec spec;
  CKestrumhDocCore doc;
  ASSERT_TRUE(doc.OpenBytes("card.ddd", BuildCard(spec)));
  CTableModel list;
  EXPECT_TRUE(doc.FillActivityDayList(list));
  ASSERT_EQ(list.GetItemCount(), 1u);
  EXPECT_EQ(list.GetItemText(0, 0), "(no activities)       ");  // padded to 22
  EXPECT_EQ(list.GetItemData(0), kExplanatoryRow);
}

TEST(CardDocumentEvents, EventRowsAndDays) {
  CardSpec spec = TwoDayCard();
  spec.events = {EventRecord(0x05, kWed + kH, kWed + kH + 3725, "AB-100"),
                 EventRecord(0x0A, kFri + 2 * kH, kFri + kH, "CD-200"),
                 EventRecord(0x01, kFri + 3 * kH, 0xFFFFFFFF, "CD-200")};
  Doc d(spec);
  CTableModel days;
  ASSERT_TRUE(d.doc.FillEventDayList(days, false));
  ASSERT_EQ(days.GetItemCount(), 2u);
  EXPECT_EQ(Cells(days, 1), (Row{FormatDayText(kFri), "2"}));
  EXPECT_EQ(days.Rows()[1].image, 0);
  EXPECT_EQ(d.doc.GetDayCalendarText(kWed, DisplayPane::EventsFaults), "1 event");
  EXPECT_EQ(d.doc.GetDayCalendarText(kFri, DisplayPane::EventsFaults), "2 events");
  EXPECT_TRUE(d.doc.HasEventOnDay(kFri, false));
  uint32_t first = 0, last = 0;
  ASSERT_TRUE(d.doc.GetEventDateRange(first, last, true));  // no overspeeding: the events' days
  EXPECT_EQ(first, kWed);
  EXPECT_EQ(last, kFri);

  days.SetSelected(1, true);
  ASSERT_TRUE(d.doc.ApplyDaySelection(days, DisplayPane::EventsFaults));
  CTableModel rows;
  ASSERT_TRUE(d.doc.FillEventList(rows, false));
  ASSERT_EQ(rows.GetItemCount(), 2u);
  EXPECT_EQ(Cells(rows, 0), (Row{FormatDateTimeText(kFri + 2 * kH), FormatDateTimeText(kFri + kH),
                                 "-01:00:00", "CD-200", "General event: Vehicle motion conflict"}));
  EXPECT_EQ(rows.GetItemText(1, 2), "-");
  EXPECT_EQ(rows.GetItemData(1), kFri);

  days.SetSelected(1, false);
  days.SetSelected(0, true);
  d.doc.ApplyDaySelection(days, DisplayPane::EventsFaults);
  d.doc.FillEventList(rows, false);
  ASSERT_EQ(rows.GetItemCount(), 1u);
  EXPECT_EQ(rows.GetItemText(0, 2), " 01:02:05");
}

TEST(EventText, EachCodeItsOwnText) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x00, "General event: No further details"},
      {0x07, "General event: Over speeding"},
      {0x09, "General event: Motion data error"},
      // Second-generation general events once ran into the security texts.
      {0x0A, "General event: Vehicle motion conflict"},
      {0x0F, "General event: GNSS anomaly"},
      {0x10, "VU security event: No further details"},
      {0x18, "VU security event: Hardware sabotage"},
      {0x1C, "VU security event: Inconsistency between motion data and stored driver activity data"},
      {0x1D, "Unknown event: 1dH"},  // reserved
      {0x25, "Sensor security event: Hardware sabotage"},
      {0x26, "Unknown event: 26H"},
      {0x35, "Recording equipment fault: Sensor fault"},
      {0x3A, "Recording equipment fault: Internal sensor fault"},
      {0x3B, "Unknown event: 3bH"},
      {0x40, "Card fault: No further details"},
      {0x41, "Unknown event: 41H"},
      {0x55, "Unknown event"},
      {0x80, "Manufacturer specific: 80H"},
      {0xA3, "Manufacturer specific: a3H"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(CKestrumhDocCore::FormatEventText(code), text) << code;
}

TEST(DocumentOpening, RefusedFilesAndTitles) {
  CKestrumhDocCore doc;
  EXPECT_FALSE(doc.OpenBytes("/x/random.ddd", Bytes(300, 0x5A)));
  EXPECT_EQ(doc.GetKind(), kDocumentNone);
  CTableModel list;
  EXPECT_FALSE(doc.FillActivityDayList(list));
  EXPECT_EQ(list.GetItemCount(), 1u);
  CTableModel* lists[] = {&list};
  EXPECT_FALSE(doc.FillActivityLists(lists));
  EXPECT_FALSE(doc.OnOpenDocument("/nonexistent/file.ddd"));

  Doc d(TwoDayCard());
  EXPECT_EQ(d.doc.GetKind(), kDocumentCard);
  EXPECT_EQ(d.doc.GetFileTitle(), "test card");
  std::string subject;
  ASSERT_TRUE(d.doc.GetSubjectText(subject));
  EXPECT_EQ(subject, "John Doe");

  // Only "/" separates: a backslash is part of a Linux file name.
  const std::pair<const char*, const char*> titles[] = {{"/data/card.ddd", "card"},
                                                        {"/my.dir/file", "file"},
                                                        {"/data/.ddd", ""},
                                                        {"/a/b.c/d.e.f", "d.e"},
                                                        {"/data/D-Meier\\2024.ddd", "D-Meier\\2024"}};
  for (const auto& [path, title] : titles) {
    CKestrumhDocCore t;
    t.OpenBytes(path, {});
    EXPECT_EQ(t.GetFileTitle(), title) << path;
  }
}

}  // namespace
