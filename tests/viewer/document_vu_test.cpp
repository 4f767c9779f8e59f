// The document of a vehicle-unit file: which model takes a file, the slot-wise
// activity lists with card holders and driverless rows, events and
// overspeeding, driving sessions and the speed-graph data, and the sample
// units against their golden files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "core/layout.h"
#include "tests/support/card_golden.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"
#include "viewer/document.h"

namespace {

using namespace testsupport;

constexpr uint32_t kDay = 0x68BCCB00;  // 2025-09-07 00:00 UTC, a Sunday
constexpr uint32_t kH = 3600;
using Row = std::vector<std::string>;

// Builds a vehicle-unit file with one day, on which the expected values of the tests below rest.
// Callers vary only the card holder's name.
Bytes SmallUnit(const std::string& surname = "DRIVER", const std::string& firstNames = "ANNA") {
  VuDayFields day;
  // One minute past midnight, while the tests expect the day itself, kDay, in the lists.
  day.date = kDay + 60;
  day.odometer = 1000;
  // Driver slot: no card until 08:00, then driving and work; co-driver slot
  // empty all day.
  day.changes = {ChangeInfo(0, 0, 1, 0, 0), ChangeInfo(0, 0, 0, 3, 8 * 60), ChangeInfo(0, 0, 0, 2, 10 * 60),
                 ChangeInfo(1, 0, 1, 0, 0)};
  // Both items with a card, at 08:00 and 10:00, start inside this span of 07:00:30 to 20:00, and
  // the lists name its holder for them. The item before 08:00 stays "(slot empty)", although the
  // insertion is earlier.
  day.cards.push_back({.surname = surname,
                       .firstNames = firstNames,
                       .insertion = kDay + 7 * kH + 30,
                       .withdrawal = kDay + 20 * kH,
                       .slot = 0});
  // The speed minutes 08:00 and 08:01 touch and form one session of two minutes; 09:00 stands
  // apart and forms a second of one minute. The event at 00:01 and the overspeeding at 09:00 are
  // separate records, so each of the two event lists gets exactly one row.
  return VuFileBuilder()
      .Block(0x01, EncodeOverviewG1({}))
      .Block(0x02, EncodeActivitiesG1(day))
      .Block(0x03, EncodeEventsFaultsG1({{.type = 0x0B, .begin = kDay + 60, .end = kDay + 120}}, {},
                                        {{.type = 0x07,
                                          .begin = kDay + 9 * kH,
                                          .end = kDay + 9 * kH + 90,
                                          .maxSpeed = 97,
                                          .averageSpeed = 91}}))
      .Block(0x04,
             EncodeSpeedG1({{kDay + 8 * kH, {50, 60}}, {kDay + 8 * kH + 60, {70}}, {kDay + 9 * kH, {30}}}))
      .Block(0x05, EncodeTechnicalG1(6))
      .Data();
}

// Opens a unit and selects all its days, since the activity lists show selected days only.
struct VuDoc {
  explicit VuDoc(const Bytes& unit = SmallUnit()) {
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. The null check below covers a file that did not open.
    EXPECT_TRUE(doc.OpenBytes("/data/unit.ddd", unit));
    if (CDailyActivityList* list = doc.GetDailyActivityList())
      for (uint32_t i = 0; i < list->GetDayCount(); ++i) list->SelectDay(i);
  }
  CKestrumhDocCore doc;
};

TEST(VuDocument, ABlankHolderNameIsAnEmptyCellNotAComma) {
  VuDoc d(SmallUnit(" ", " "));
  CTableModel all, timeline, driverless;
  // A vehicle unit takes three lists, in this order, where a card takes five.
  CTableModel* lists[] = {&all, &timeline, &driverless};
  ASSERT_TRUE(d.doc.FillActivityLists(lists));
  ASSERT_EQ(all.GetItemCount(), 4u);
  // The holder is the last column; rows 1 and 2 are the two items with a card.
  EXPECT_EQ(all.Rows()[1].cells.back(), "");
  EXPECT_EQ(all.Rows()[2].cells.back(), "");
  // A card without a name is still a card: not driverless.
  EXPECT_EQ(driverless.GetItemCount(), 2u);
  // One name of the two still shows with its comma.
  VuDoc surnameOnly(SmallUnit("DRIVER", ""));
  // The same models are filled again from another document. Row 1 can show the new name only if
  // filling replaces the old rows instead of adding to them.
  ASSERT_TRUE(surnameOnly.doc.FillActivityLists(lists));
  EXPECT_EQ(all.Rows()[1].cells.back(), "DRIVER, ");
}

TEST(VuDocument, OpensWithTheVehicleUnitModel) {
  VuDoc d;
  EXPECT_EQ(d.doc.GetKind(), kDocumentVU);
  std::string subject;
  ASSERT_TRUE(d.doc.GetSubjectText(subject));
  // The subject of a vehicle unit is its registration, where a card's is the holder's name.
  EXPECT_EQ(subject, "TEST-REG-1");
  EXPECT_EQ(d.doc.GetFileTitle(), "unit");
}

TEST(VuDocument, ActivityListsBySlot) {
  VuDoc d;
  CTableModel all, timeline, driverless;
  CTableModel* lists[] = {&all, &timeline, &driverless};
  ASSERT_TRUE(d.doc.FillActivityLists(lists));
  const std::string day = FormatDateText(kDay);
  // Four changes give four rows, the driver's three first and then the co-driver's one.
  ASSERT_EQ(all.GetItemCount(), 4u);
  // Each slot's items end where that slot's next item begins.
  EXPECT_EQ(all.Rows()[0].cells,
            (Row{day, "Driver", "00:00", "08:00", " 08:00", "", GetActivityCellText(0), "(slot empty)"}));
  EXPECT_EQ(all.Rows()[1].cells,
            (Row{day, "Driver", "08:00", "10:00", " 02:00", "", GetActivityCellText(3), "DRIVER, ANNA"}));
  EXPECT_EQ(all.Rows()[2].cells,
            (Row{day, "Driver", "10:00", "24:00", " 14:00", "", GetActivityCellText(2), "DRIVER, ANNA"}));
  EXPECT_EQ(all.Rows()[3].cells,
            (Row{day, "Co-driver", "00:00", "24:00", " 24:00", "", GetActivityCellText(0), "(slot empty)"}));
  // The item's index sits above bit 16 and the day's index below it: 3 << 16 is item 3 of day 0.
  EXPECT_EQ(all.GetItemData(3), 3u << 16);
  // One row for each stretch without a card: the driver slot until 08:00 and the co-driver slot
  // all day.
  ASSERT_EQ(driverless.GetItemCount(), 2u);
  // These rows have neither the special column nor the holder column of the full list.
  EXPECT_EQ(driverless.Rows()[1].cells,
            (Row{day, "Co-driver", "00:00", "24:00", " 24:00", GetActivityCellText(0)}));
  // Timeline: the driver's chart, then the co-driver's.
  ASSERT_EQ(timeline.GetItemCount(), 2u);
  EXPECT_EQ(timeline.GetItemData(0), kDay);
  // Both charts carry the same day; the flag bit marks the co-driver's.
  EXPECT_EQ(timeline.GetItemData(1), kDay | kDayFlagBit);

  CTableModel dayList;
  ASSERT_TRUE(d.doc.FillActivityDayList(dayList));
  EXPECT_EQ(dayList.Rows()[0].image, 1);  // a Sunday
  // The first day has no earlier odometer: no distance to show.
  EXPECT_EQ(dayList.Rows()[0].cells[1], "");
  // Empty text, not "(no data)": the day is recorded, only its distance is unknown.
  EXPECT_EQ(d.doc.GetDayCalendarText(kDay, DisplayPane::Activities), "");
}

TEST(VuDocument, EventsAndOverspeeding) {
  VuDoc d;
  CTableModel days;
  // The flag true asks for overspeeding, false for events and faults. It has to match the pane
  // given to ApplyDaySelection, as each kind has its own day list.
  ASSERT_TRUE(d.doc.FillEventDayList(days, true));
  ASSERT_EQ(days.GetItemCount(), 1u);
  days.SetSelected(0, true);
  ASSERT_TRUE(d.doc.ApplyDaySelection(days, DisplayPane::Overspeed));
  CTableModel over;
  ASSERT_TRUE(d.doc.FillEventList(over, true));
  ASSERT_EQ(over.GetItemCount(), 1u);
  const Row& cells = over.Rows()[0].cells;
  ASSERT_EQ(cells.size(), 6u);
  // The average speed, 91, comes before the maximum, 97. An overspeeding row has six columns, an
  // event row five.
  EXPECT_EQ((Row{cells[0], cells[1], cells[2], cells[3], cells[4]}),
            (Row{FormatDateTimeText(kDay + 9 * kH), FormatDateTimeText(kDay + 9 * kH + 90), " 00:01:30", "91",
                 "97"}));

  ASSERT_TRUE(d.doc.FillEventDayList(days, false));
  // The model now holds the days of the other list, so its row is selected and applied anew before
  // the events are filled.
  days.SetSelected(0, true);
  ASSERT_TRUE(d.doc.ApplyDaySelection(days, DisplayPane::EventsFaults));
  CTableModel events;
  ASSERT_TRUE(d.doc.FillEventList(events, false));
  ASSERT_EQ(events.GetItemCount(), 1u);
  ASSERT_EQ(events.Rows()[0].cells.size(), 5u);
  EXPECT_EQ(events.Rows()[0].cells[4], "General event: Time conflict (GNSS versus VU internal clock)");
  EXPECT_EQ(d.doc.GetDayCalendarText(kDay, DisplayPane::Overspeed), "1 event");
}

TEST(VuDocument, SessionsAndSpeedGraph) {
  VuDoc d;
  CTableModel days;
  ASSERT_TRUE(d.doc.FillSpeedDayList(days));
  ASSERT_EQ(days.GetItemCount(), 1u);
  EXPECT_EQ(days.Rows()[0].cells[1], "2");  // 08:00-08:02 and 09:00-09:01
  EXPECT_EQ(d.doc.GetDayCalendarText(kDay, DisplayPane::SpeedSessions), "2 sessions");
  uint32_t first = 0, last = 0;
  ASSERT_TRUE(d.doc.GetSpeedDateRange(first, last));
  EXPECT_EQ(first, kDay);
  days.SetSelected(0, true);
  ASSERT_TRUE(d.doc.ApplyDaySelection(days, DisplayPane::SpeedSessions));
  EXPECT_TRUE(d.doc.HasSpeedSessionOnDay(kDay));

  CTableModel sessions;
  ASSERT_TRUE(d.doc.FillSpeedSessionList(sessions));
  ASSERT_EQ(sessions.GetItemCount(), 2u);
  EXPECT_EQ(sessions.Rows()[0].cells[0], FormatDateTimeText(kDay + 8 * kH));
  // Two speed minutes, 08:00 and 08:01, last 120 seconds; the end is the end of the last minute,
  // not its start.
  EXPECT_EQ(sessions.Rows()[0].cells[2], " 00:02:00");
  // The session starts at 08:00, within the card's span, and so gets the holder's name.
  EXPECT_EQ(sessions.Rows()[0].cells[5], "DRIVER, ANNA");
  // A row carries the index of its session, which BuildSpeedGraphData needs to find the speeds.
  EXPECT_EQ(sessions.GetItemData(1), 1u);

  std::string out;
  // With no row selected the result is 0 and the text is empty.
  EXPECT_EQ(d.doc.BuildSpeedGraphData(sessions, out), 0);
  EXPECT_EQ(out, "");
  sessions.SetSelected(1, true);
  // The unit has sessions 0 and 1 only, so 99 matches neither.
  const std::size_t bad = sessions.AddRow({"stray"}, kNoImage, 99);  // names no session
  sessions.SetSelected(bad, true);
  // The result counts both selected rows, the stray one included, while the text below holds a
  // single record.
  EXPECT_EQ(d.doc.BuildSpeedGraphData(sessions, out), 2);
  const std::string start = FormatDateTimeText(kDay + 9 * kH), end = FormatDateTimeText(kDay + 9 * kH + 60);
  // Fields are joined by "+" and a record ends with ";". Only the start of the record is compared:
  // begin, end, holder and the speed of 30.
  ASSERT_EQ(out.rfind(start + "+" + end + "+DRIVER, ANNA+30+", 0), 0u) << out;
  EXPECT_EQ(out.back(), ';');
  EXPECT_EQ(std::count(out.begin(), out.end(), ';'), 1);
}

TEST(VuDocument, ModelChoice) {
  // A vehicle-unit file opens as one whatever its name; bytes neither model
  // takes open nothing.
  CKestrumhDocCore unit;
  ASSERT_TRUE(unit.OpenBytes("/data/file.esm", SmallUnit()));
  EXPECT_EQ(unit.GetKind(), kDocumentVU);
  Bytes broken = SmallUnit();
  // Changing the first byte spoils the start of the first block, so the vehicle-unit model no
  // longer recognises the file.
  broken[0] = 0x00;
  CKestrumhDocCore none;
  EXPECT_FALSE(none.OpenBytes("/data/x.ddd", broken));
  EXPECT_EQ(none.GetKind(), kDocumentNone);
  CTableModel sessions;
  // With no document open, filling reports failure instead of giving an empty list as a success.
  EXPECT_FALSE(none.FillSpeedSessionList(sessions));
}

// ---- the sample units --------------------------------------------------------

nlohmann::json ReadJson(const std::filesystem::path& path) {
  // A missing or malformed file makes parse throw, which fails the test rather than passing as
  // empty data.
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

class VuDocumentSampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VuDocumentSampleTest, ActivitiesAndEventsAgreeWithGolden) {
  const std::string folder = SampleFolder(GetParam());
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".json") paths.push_back(e.path());
  // A directory is iterated in no fixed order; sorting makes failures appear in the same order on
  // each run.
  std::sort(paths.begin(), paths.end());

  CKestrumhDocCore doc;
  ASSERT_TRUE(doc.OpenBytes(folder + "/unit.ddd", WrapVuSampleFolder(folder)));
  ASSERT_EQ(doc.GetKind(), kDocumentVU);
  CTableModel dayList;
  ASSERT_TRUE(doc.FillActivityDayList(dayList));
  // As with the cards, all days must be selected before the lists can be compared in full.
  for (std::size_t i = 0; i < dayList.GetItemCount(); ++i) dayList.SetSelected(i, true);
  ASSERT_TRUE(doc.ApplyDaySelection(dayList, DisplayPane::Activities));
  CTableModel all, timeline, driverless;
  CTableModel* lists[] = {&all, &timeline, &driverless};
  ASSERT_TRUE(doc.FillActivityLists(lists));

  // Every golden change has its row: day, slot and start.
  std::multiset<std::string> rows;
  // The key leaves out the activity and the holder, so this test proves when each slot changes,
  // not to what.
  for (const TableRow& row : all.Rows()) rows.insert(row.cells[0] + " " + row.cells[1] + " " + row.cells[2]);
  std::size_t changes = 0, goldenEvents = 0, damagedDays = 0;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    const nlohmann::json golden = ReadJson(path);
    if (name.find("ACTIVITIES") != std::string::npos) {
      // Each slot's changes are taken up to one that goes back in time (the
      // version 2 sample's driver runs to 23:30, then from 00:00 again); a
      // day with such a run is marked as damaged.
      std::vector<std::pair<std::string, int>> taken;
      // Each slot keeps its own last minute, because the golden list holds the changes of both
      // slots and one slot's times say nothing about the other's.
      int last[2] = {0, 0};
      bool broken[2] = {false, false};
      for (const auto& c : golden["activityChanges"]) {
        const int slot = c["slot"] == "DRIVER_SLOT" ? 0 : 1;
        const int minute = c["timeOfChangeMinutes"].get<int>();
        // Once a slot has gone back, its later changes are dropped as well: after 1410 comes 0,
        // and a following 360 is skipped although it is later than 0. The loop goes on instead of
        // ending, since the other slot may still have changes to come.
        if (broken[slot] || minute < last[slot]) {
          broken[slot] = true;
          continue;
        }
        last[slot] = minute;
        taken.emplace_back(slot == 0 ? "Driver" : "Co-driver", minute);
      }
      // One broken slot marks the whole day, so rows of the intact slot carry the "(damaged)" text
      // too.
      const bool damaged = broken[0] || broken[1];
      damagedDays += damaged ? 1 : 0;
      const std::string day = FormatDateText(DayOf(static_cast<uint32_t>(GoldenTime(golden["dateOfDay"])))) +
                              (damaged ? " (damaged)" : "");
      for (const auto& [slot, minute] : taken) {
        ++changes;
        const std::string key = day + " " + slot + " " + FormatMinutes(minute);
        EXPECT_NE(rows.find(key), rows.end()) << key;
      }
    } else if (name.find("EVENTS_AND_FAULTS") != std::string::npos) {
      // A file without one of the parts yields an empty array. Entries whose begin time is 0 are
      // not counted, as the document shows no row for them.
      for (const char* part : {"events", "faults"})
        for (const auto& e : golden.value(part, nlohmann::json::array()))
          if (GoldenTime(e["beginTime"]) != 0) ++goldenEvents;
    }
  }
  // Guards against an empty run: if no file name matched, the loop above would check nothing and
  // still pass.
  EXPECT_GT(changes, 0u);
  // The exact count also shows that undamaged days are not marked: two days in one sample, none in
  // the other.
  EXPECT_EQ(damagedDays, std::string(GetParam()) == "vu-gen2v2-a" ? 2u : 0u);
  EXPECT_GE(all.GetItemCount(), changes);  // specific conditions add rows of their own
  // Two charts for each day, one for each slot, even when a slot stayed empty.
  EXPECT_EQ(timeline.GetItemCount(), 2 * dayList.GetItemCount());

  CTableModel eventDays, events;
  ASSERT_TRUE(doc.FillEventDayList(eventDays, false));
  for (std::size_t i = 0; i < eventDays.GetItemCount(); ++i) eventDays.SetSelected(i, true);
  ASSERT_TRUE(doc.ApplyDaySelection(eventDays, DisplayPane::EventsFaults));
  ASSERT_TRUE(doc.FillEventList(events, false));
  // Only the number is compared here; the card tests compare the texts.
  EXPECT_EQ(events.GetItemCount(), goldenEvents);
}

// Each value names a sample folder, and the test runs once for each.
INSTANTIATE_TEST_SUITE_P(Samples, VuDocumentSampleTest, ::testing::Values("vu-gen1-a", "vu-gen2v2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

}  // namespace
