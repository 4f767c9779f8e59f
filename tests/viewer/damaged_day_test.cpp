// A daily record whose change times run back (23:30, then 00:00 again, as
// the sample cards' records do): the day holds no more than its 24 hours in
// any list, counts only what comes before the change that goes back, and is
// marked as damaged in the day list, the right view's lists, the chart and
// File Diagnostics.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/decode_files.h"
#include "core/text_table.h"
#include "tests/support/card_days.h"
#include "tests/support/card_elements.h"
#include "viewer/day_chart.h"
#include "viewer/document.h"

namespace {

using namespace testsupport;

const char* const kMark = " (damaged)";

// Wednesday: break from 00:00, driving from 08:00, work from 23:30, then the
// record starts again: break from 00:00, driving from 00:30, work from 09:00.
// Taken up to 23:30: break 8:00, driving 15:30, work 0:30 (to midnight).
// Thursday is sound: break, driving 06:00-10:00, break.
CardSpec BackwardsCard() {
  CardSpec spec;
  spec.days.push_back(
      {kWed, 300, {In(0, 0), In(3, M(8, 0)), In(2, M(23, 30)), In(0, 0), In(3, M(0, 30)), In(2, M(9, 0))}});
  spec.days.push_back({kThu, 100, {In(0, 0), In(3, M(6, 0)), In(0, M(10, 0))}});
  return spec;
}

struct Doc {
  Doc() {
    bytes = BuildCard(BackwardsCard());
    EXPECT_TRUE(doc.OpenBytes("/data/backwards.ddd", bytes));
    EXPECT_TRUE(doc.FillActivityDayList(dayList));
    for (std::size_t i = 0; i < dayList.GetItemCount(); ++i) dayList.SetSelected(i, true);
    EXPECT_TRUE(doc.ApplyDaySelection(dayList, DisplayPane::Activities));
    CTableModel* all[] = {&activity, &shifts, &days, &week, &timeline};
    EXPECT_TRUE(doc.FillActivityLists(all));
  }
  Bytes bytes;
  CKestrumhDocCore doc;
  CTableModel dayList, activity, shifts, days, week, timeline;
};

int64_t MinutesOf(const std::string& hhmm) {
  const std::size_t colon = hhmm.find(':');
  if (colon == std::string::npos) return -1;
  return std::stoll(hhmm.substr(0, colon)) * 60 + std::stoll(hhmm.substr(colon + 1));
}

TEST(DamagedDay, NoDayOverTwentyFourHours) {
  Doc d;
  const std::string wed = FormatDateText(kWed) + kMark;
  const std::string thu = FormatDateText(kThu);

  // Days: each day 24:00, the damaged one marked; the total two days.
  ASSERT_EQ(d.days.GetItemCount(), 3u);
  EXPECT_EQ(d.days.Rows()[0].cells,
            (std::vector<std::string>{wed, "24:00", "15:30", "00:30", "00:00", "08:00", "16:00", "300"}));
  EXPECT_EQ(d.days.Rows()[1].cells,
            (std::vector<std::string>{thu, "24:00", "04:00", "00:00", "00:00", "20:00", "04:00", "100"}));
  EXPECT_EQ(d.days.Rows()[2].cells[1], "48:00");
  EXPECT_EQ(d.days.Rows()[2].cells[2], "19:30");

  // Shifts: the damaged day's one shift runs to midnight, no longer.
  ASSERT_GE(d.shifts.GetItemCount(), 1u);
  EXPECT_EQ(d.shifts.Rows()[0].cells[0], wed);
  EXPECT_EQ(d.shifts.Rows()[0].cells[1], "00:00 - 00:00");
  EXPECT_EQ(d.shifts.Rows()[0].cells[2], "24:00");
  for (const TableRow& row : d.shifts.Rows()) EXPECT_LE(MinutesOf(row.cells[2]), 2 * 1440) << row.cells[0];

  // Activity: what came before the change that goes back, each row ending
  // after it starts, the last at midnight; nothing of the second run.
  std::vector<std::vector<std::string>> wedRows;
  for (const TableRow& row : d.activity.Rows())
    if (row.cells[0] == wed) wedRows.push_back({row.cells[1], row.cells[2], row.cells[3]});
  EXPECT_EQ(wedRows,
            (std::vector<std::vector<std::string>>{
                {"00:00", "08:00", " 08:00"}, {"08:00", "23:30", " 15:30"}, {"23:30", "24:00", " 00:30"}}));
  for (const TableRow& row : d.activity.Rows()) {
    EXPECT_NE(row.cells[3], "-") << row.cells[0] << " " << row.cells[1];
    EXPECT_LT(MinutesOf(row.cells[1]), MinutesOf(row.cells[2])) << row.cells[0] << " " << row.cells[1];
  }

  // Timeline and Working Week name the day with its mark.
  ASSERT_EQ(d.timeline.GetItemCount(), 2u);
  EXPECT_EQ(d.timeline.Rows()[0].cells[0], wed);
  EXPECT_EQ(d.timeline.Rows()[1].cells[0], thu);
  bool weekMarked = false;
  for (const TableRow& row : d.week.Rows())
    weekMarked = weekMarked || row.cells[0] == FormatDayText(kWed) + kMark;
  EXPECT_TRUE(weekMarked);

  // The day list and the calendar mark the day; the sound one stays plain.
  EXPECT_EQ(d.dayList.Rows()[0].cells[0], FormatDayText(kWed) + kMark);
  EXPECT_EQ(d.dayList.Rows()[1].cells[0], FormatDayText(kThu));
  EXPECT_EQ(d.doc.GetDayCalendarText(kWed, DisplayPane::Activities), std::string("300 km") + kMark);
  EXPECT_EQ(d.doc.GetDayCalendarText(kThu, DisplayPane::Activities), "100 km");

  // The chart: the title marked, bars one after the other within the day.
  DayChartData chart;
  ASSERT_TRUE(BuildDayChartData(d.doc, kWed, chart));
  EXPECT_EQ(chart.title, FormatDateText(kWed, true) + kMark);
  int end = 0;
  for (const DayChartItem& item : chart.items) {
    EXPECT_GE(item.minute, end) << "bars drawn over each other";
    EXPECT_LE(item.end, 1440);
    end = item.end;
  }
  EXPECT_EQ(end, 1440);
}

// File Diagnostics shows the whole record, marks it and names the change
// from which the lists do not read it; its last line says the file was read
// whole but holds a damaged record, not plainly "Read complete".
TEST(DamagedDay, FileDiagnosticsMarksTheRecord) {
  Doc d;
  DecodeTextSink sink;
  DecodeWalkOptions options;
  options.sink = &sink;
  options.message = [](const std::string&, const std::string&) {};
  ASSERT_EQ(DecodeStructureFile(d.bytes.data(), d.bytes.size(), options), DecodeWalkResult::Completed);
  const std::vector<std::string> texts = sink.AllTexts();
  auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has("CardActivityDailyRecord " + FormatDateText(kWed) + kMark));
  EXPECT_TRUE(has("CardActivityDailyRecord " + FormatDateText(kThu)));
  EXPECT_FALSE(has("CardActivityDailyRecord " + FormatDateText(kThu) + kMark));
  EXPECT_TRUE(
      has("Error: the record runs back in time (or past 24:00) here: this change and the 2 after it are "
          "not read"));
  // The error line stands right before the change at 00:00 that goes back.
  const auto error = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("Error: the record runs back", 0) == 0;
  });
  ASSERT_NE(error, texts.end());
  ASSERT_NE(error + 1, texts.end());
  EXPECT_EQ((error + 1)->substr(0, 7), "00:00: ");
  EXPECT_EQ((error - 1)->substr(0, 7), "23:30: ");
  EXPECT_EQ(
      sink.ChildTexts().back(),
      "Read complete; damaged daily activity records: 1 (their activity changes run back in time; each is "
      "read only up to there)");
}

}  // namespace
