// The document's lists of the anonymized sample cards agree with the outside
// decoder's golden files: every known activity has its row, the Days totals
// are those the golden change lists give, and the events and faults list
// holds the golden events and faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "core/bytes.h"
#include "core/layout.h"
#include "tests/support/card_golden.h"
#include "tests/support/sample_records.h"
#include "viewer/document.h"

namespace {

using namespace testsupport;

// Reads an ISO date, with or without a time, as UTC seconds since 1970: "2020-03-04T00:00:00Z"
// gives 1583280000. Because tm starts zeroed, a date alone means midnight. Text with fewer than
// three readable fields gives 0.
uint32_t ParseIso(const std::string& text) {
  std::tm tm{};
  if (sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
             &tm.tm_sec) < 3)
    return 0;
  // struct tm counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm takes the fields as UTC; mktime would shift them by the time zone of the machine
  // running the test.
  return static_cast<uint32_t>(timegm(&tm));
}

// Maps a golden activity name to the code that indexes the totals below. An unknown name gives -1,
// which the caller has to reject before indexing.
int CodeOfName(const std::string& name) {
  static const std::map<std::string, int> kCodes = {
      {"BREAK", 0}, {"AVAILABILITY", 1}, {"WORK", 2}, {"DRIVING", 3}};
  const auto it = kCodes.find(name);
  return it == kCodes.end() ? -1 : it->second;
}

// Loads one sample card and its golden data for each test; the parameter is the sample's folder
// name. A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
// rely on an open card document.
class CardDocumentSampleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string folder = SampleFolder(GetParam());
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
    std::string error;
    std::vector<uint8_t> file;
    ASSERT_TRUE(LoadWrappedCardSample(folder, m_records, file, &error)) << error;
    ASSERT_TRUE(LoadCardGolden(m_records, m_golden, &error)) << error;
    ASSERT_TRUE(m_doc.OpenBytes(folder + "/card.ddd", std::move(file)));
    ASSERT_EQ(m_doc.GetKind(), kDocumentCard);
  }

  std::vector<SampleRecord> m_records;
  CardGolden m_golden;
  CKestrumhDocCore m_doc;
};

TEST_P(CardDocumentSampleTest, ActivitiesAgreeWithGolden) {
  CTableModel dayList;
  ASSERT_TRUE(m_doc.FillActivityDayList(dayList));
  ASSERT_EQ(dayList.GetItemCount(), m_golden.days.size());
  // The report lists cover selected days only, so every day is selected and applied before they
  // are filled.
  for (std::size_t i = 0; i < dayList.GetItemCount(); ++i) dayList.SetSelected(i, true);
  ASSERT_TRUE(m_doc.ApplyDaySelection(dayList, DisplayPane::Activities));

  CTableModel activity, shifts, days, week, timeline;
  // The order is fixed: FillActivityLists fills a card's lists by position in this array.
  CTableModel* lists[] = {&activity, &shifts, &days, &week, &timeline};
  ASSERT_TRUE(m_doc.FillActivityLists(lists));
  // One row for each day, then the total row.
  ASSERT_EQ(days.GetItemCount(), m_golden.days.size() + 1);
  ASSERT_EQ(timeline.GetItemCount(), m_golden.days.size());

  // Date, start and activity make the key. The golden side below builds the same text through the
  // same format functions.
  std::multiset<std::string> rows;
  for (const TableRow& row : activity.Rows())
    rows.insert(row.cells[0] + " " + row.cells[1] + " " + row.cells[5]);

  std::size_t damagedDays = 0;
  for (std::size_t d = 0; d < m_golden.days.size(); ++d) {
    const GoldenDay& g = m_golden.days[d];
    // The samples' days run back in time (a run to 23:30, then one from
    // 00:00 again): a day is taken up to the change that goes back, and
    // marked as damaged.
    std::vector<GoldenChange> changes;
    for (const GoldenChange& c : g.changes) {
      // An equal minute is kept, since two changes may share one; only a step back ends the day.
      // After 1410 (23:30) a change at 0 stops the loop, and whatever follows it is dropped too.
      if (!changes.empty() && c.minute < changes.back().minute) break;
      changes.push_back(c);
    }
    const bool damaged = changes.size() < g.changes.size();
    damagedDays += damaged ? 1 : 0;
    const std::string dayText = FormatDateText(ParseIso(g.date + "T00:00:00Z")) +
                                (damaged ? std::string(" (damaged)") : std::string());
    // Minutes by activity of the known changes, each lasting until the next
    // change of the day (or midnight).
    int64_t totals[4] = {};
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const GoldenChange& c = changes[i];
      const int code = CodeOfName(c.activity);
      // Stops the test before a code of -1 could index totals.
      ASSERT_GE(code, 0) << c.activity;
      // Without a card, a change counts only if its crew flag is set. A skipped change still ends
      // the one before it, because the next start is taken from changes whether known or not.
      const bool known = c.cardInserted || c.crew;
      if (!known) continue;
      // A change at 480 followed by one at 600 adds 120 minutes; the last of the day runs to 1440.
      // The cut above keeps next from falling below c.minute between changes, so the unsigned
      // subtraction cannot wrap there.
      const uint32_t next = i + 1 < changes.size() ? changes[i + 1].minute : 1440;
      totals[code] += next - c.minute;
      const std::string key = dayText + " " + FormatMinutes(c.minute) + " " + GetActivityCellText(code);
      EXPECT_NE(rows.find(key), rows.end()) << key;
    }
    // Row d belongs to golden day d, as both run in the same order. The total row after them is
    // not compared.
    const std::vector<std::string>& cells = days.Rows()[d].cells;
    EXPECT_EQ(cells[0], dayText);
    EXPECT_EQ(cells[2], FormatMinutes(totals[3])) << g.date << " drive";
    EXPECT_EQ(cells[3], FormatMinutes(totals[2])) << g.date << " work";
    EXPECT_EQ(cells[4], FormatMinutes(totals[1])) << g.date << " available";
    // Total work is driving plus other work; availability and breaks stay out of it.
    EXPECT_EQ(cells[6], FormatMinutes(totals[2] + totals[3])) << g.date << " total work";
    EXPECT_EQ(cells[7], std::to_string(g.distance)) << g.date;
    // The sum may fall short of 1440, because time that is not known counts nowhere.
    EXPECT_LE(totals[0] + totals[1] + totals[2] + totals[3], 1440) << g.date;
  }
  EXPECT_GT(damagedDays, 0u) << "the samples' days that run back in time";
}

TEST_P(CardDocumentSampleTest, EventsAgreeWithGolden) {
  CTableModel dayList;
  ASSERT_TRUE(m_doc.FillEventDayList(dayList, false));
  for (std::size_t i = 0; i < dayList.GetItemCount(); ++i) dayList.SetSelected(i, true);
  ASSERT_TRUE(m_doc.ApplyDaySelection(dayList, DisplayPane::EventsFaults));
  CTableModel list;
  ASSERT_TRUE(m_doc.FillEventList(list, false));

  // Multisets ignore the order of the rows but still notice a missing, extra or repeated one.
  std::multiset<std::string> shown, golden;
  for (const TableRow& row : list.Rows())
    shown.insert(row.cells[0] + "|" + row.cells[1] + "|" + row.cells[3] + "|" + row.cells[4]);
  // The document shows events and faults in one list, so both golden groups go into one set.
  for (const auto* group : {&m_golden.events, &m_golden.faults})
    for (const GoldenEventFault& e : *group)
      golden.insert(FormatDateTimeText(ParseIso(e.begin)) + "|" + FormatDateTimeText(ParseIso(e.end)) + "|" +
                    e.registration + "|" + CKestrumhDocCore::FormatEventText(static_cast<uint32_t>(e.type)));
  EXPECT_EQ(shown, golden);
  for (const TableRow& row : list.Rows())
    EXPECT_EQ(row.cells[4].rfind("Unknown event", 0), std::string::npos) << row.cells[4];
}

INSTANTIATE_TEST_SUITE_P(Samples, CardDocumentSampleTest, ::testing::Values("card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

}  // namespace
