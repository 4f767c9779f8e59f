// The export files of the display window's lists, byte for byte: the
// worksheet's heading row and tabs, the comma-separated file without
// headings, quotes in values doubled, seconds added to hours and minutes but
// not to a load row's " -- ", durations without the window's sign place,
// values a spreadsheet would take for formulas kept text, the activity's
// plain name, a worksheet beyond ASCII marked as UTF-8, the default names.

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/layout.h"
#include "tests/support/card_days.h"
#include "viewer/display_tables.h"
#include "viewer/document.h"
#include "viewer/export_text.h"

namespace {

using namespace testsupport;

// One Wednesday: drive from 06:00 with a load at 06:15, work from 10:00, a
// break from 11:00; then an unload on the same day while the card is in.
// The vehicle's registration holds a double quote.
CardSpec LoadDay() {
  CardSpec spec;
  spec.days.push_back({kWed, 120, {In(0, 0), In(3, M(6, 0)), In(2, M(10, 0)), In(0, M(11, 0))}});
  spec.vehicles = {VehicleRecord(1000, 1120, kWed + 5 * kH, kWed + 12 * kH, "AB\"100")};
  spec.loads = {LoadUnloadRecord(kWed + 6 * kH + 15 * 60, 1), LoadUnloadRecord(kWed + 10 * kH + 30 * 60, 3)};
  return spec;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_doc.OpenBytes("/store/card/D123.ddd", BuildCard(LoadDay())));
    CTableModel days;
    ASSERT_TRUE(m_doc.FillActivityDayList(days));
    for (std::size_t i = 0; i < days.GetItemCount(); ++i) days.SetSelected(i, true);
    ASSERT_TRUE(m_doc.ApplyDaySelection(days, DisplayPane::Activities));
    CTableModel* lists[] = {&m_activity, &m_shifts, &m_days, &m_week, &m_timeline};
    ASSERT_TRUE(m_doc.FillActivityLists(lists));
  }
  ColumnTable Columns(int subTab) const {
    return RightPane(false, DisplayPane::Activities).lists[static_cast<std::size_t>(subTab)].columns;
  }

  CKestrumhDocCore m_doc;
  CTableModel m_activity, m_shifts, m_days, m_week, m_timeline;
};

TEST_F(ExportTest, ActivityWorksheetAndCommaFile) {
  const std::string d = FormatDateText(kWed);
  const std::string tab =
      "\"Shift Date\"\t\"Start (UTC)\"\t\"End (UTC)\"\t\"Duration\"\t\"Special\"\t\"Activity\"\t\"Vehicle "
      "Reg\"\t\n"
      "\"" +
      d +
      "\"\t\"00:00:00\"\t\"06:00:00\"\t\"06:00:00\"\t\"\"\t\"Break\"\t\"\"\t\n"
      "\"" +
      d +
      "\"\t\"06:00:00\"\t\"10:00:00\"\t\"04:00:00\"\t\"\"\t\"Drive\"\t\"AB\"\"100\"\t\n"
      "\"" +
      d +
      "\"\t\"06:15:00\"\t\" -- \"\t\"-\"\t\"\"\t\"Load\"\t\"AB\"\"100\"\t\n"
      "\"" +
      d +
      "\"\t\"10:00:00\"\t\"11:00:00\"\t\"01:00:00\"\t\"\"\t\"Work\"\t\"AB\"\"100\"\t\n"
      "\"" +
      d +
      "\"\t\"10:30:00\"\t\" -- \"\t\"-\"\t\"\"\t\"Load&Unload\"\t\"AB\"\"100\"\t\n"
      "\"" +
      d + "\"\t\"11:00:00\"\t\"24:00:00\"\t\"13:00:00\"\t\"\"\t\"Break\"\t\"AB\"\"100\"\t\n";
  EXPECT_EQ(BuildExportText(m_activity, Columns(0), ExportFormat::TabSeparated), tab);

  const std::string csv = "\"" + d +
                          "\",\"00:00:00\",\"06:00:00\",\"06:00:00\",\"\",\"Break\",\"\",\n"
                          "\"" +
                          d +
                          "\",\"06:00:00\",\"10:00:00\",\"04:00:00\",\"\",\"Drive\",\"AB\"\"100\",\n"
                          "\"" +
                          d +
                          "\",\"06:15:00\",\" -- \",\"-\",\"\",\"Load\",\"AB\"\"100\",\n"
                          "\"" +
                          d +
                          "\",\"10:00:00\",\"11:00:00\",\"01:00:00\",\"\",\"Work\",\"AB\"\"100\",\n"
                          "\"" +
                          d +
                          "\",\"10:30:00\",\" -- \",\"-\",\"\",\"Load&Unload\",\"AB\"\"100\",\n"
                          "\"" +
                          d + "\",\"11:00:00\",\"24:00:00\",\"13:00:00\",\"\",\"Break\",\"AB\"\"100\",\n";
  EXPECT_EQ(BuildExportText(m_activity, Columns(0), ExportFormat::CommaSeparated), csv);
}

TEST_F(ExportTest, ShiftsExportTheirEightColumns) {
  const std::string d = FormatDateText(kWed);
  const std::string tab =
      "\"Date\"\t\"Time Period (UTC)\"\t\"Shift Length\"\t\"Drive\"\t\"Work\"\t\"Available\"\t\"Break\"\t"
      "\"Total Work\"\t\n"
      "\"" +
      d +
      "\"\t\"00:00 - 00:00\"\t\"24:00:00\"\t\"04:00:00\"\t\"01:00:00\"\t\"00:00:00\"\t\"19:00:00\"\t"
      "\"05:00:00\"\t\n"
      "\"Total\"\t\"Day Total\"\t\"24:00:00\"\t\"04:00:00\"\t\"01:00:00\"\t\"00:00:00\"\t\"19:00:00\"\t"
      "\"05:00:00\"\t\n";
  EXPECT_EQ(BuildExportText(m_shifts, Columns(1), ExportFormat::TabSeparated), tab);
}

TEST(ExportRules, ValuesFormatsAndNames) {
  // Only hh:mm gets seconds.
  for (const char* yes : {"07:45", "00:00", "123:05"}) EXPECT_TRUE(IsHoursMinutesText(yes)) << yes;
  for (const char* no : {"", " -- ", ":45", "7:4", "07:45:00", " 07:45", "ab:cd", "07-45"})
    EXPECT_FALSE(IsHoursMinutesText(no)) << no;

  // An empty cell of an hours-and-minutes column stays two quotes; a quote
  // alone becomes two.
  constexpr ColumnSpec columns[] = {{ColumnKind::Centre, 86, 100, kColumnUtc | kColumnHoursMinutes, 0},
                                    {ColumnKind::Left, 89, 100, 0, 0}};
  CTableModel rows;
  rows.AddRow({"", "\""});
  EXPECT_EQ(BuildExportText(rows, columns, ',', false), "\"\",\"\"\"\",\n");
  EXPECT_EQ(BuildExportText(rows, columns, '\t', true),
            "\"Start (UTC)\"\t\"Vehicle Reg\"\t\n\"\"\t\"\"\"\"\t\n");

  // A value a spreadsheet would run as a formula stays text; numbers and
  // times keep their form.
  struct Cell {
    const char* value;
    const char* written;
  };
  const Cell cells[] = {
      {"=1+2", "'=1+2"},                                // a registration typed as a formula
      {"+49 170 1234", "'+49 170 1234"},                // plus, then not a number
      {"-2+3", "'-2+3"},                                // a sum, not a number
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},                  // the other formula start
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"\"x\"\")"},  // quotes doubled after the apostrophe
      {"-3", "-3"},                                     // a negative number
      {"+12.5", "+12.5"},                               // a signed decimal
      {"-01:30", "-01:30"},                             // a negative time
      {"-", "-"},                                       // the lists' placeholder
      {"=", "="},                                       // a sign alone is no formula
      {"A=1", "A=1"},                                   // only the first character counts
      {" -- ", " -- "},                                 // a load row's time
  };
  for (const Cell& c : cells) {
    CTableModel one;
    one.AddRow({"07:45", c.value});
    EXPECT_EQ(BuildExportText(one, columns, ',', false), "\"07:45:00\",\"" + std::string(c.written) + "\",\n")
        << c.value;
  }

  EXPECT_EQ(ExportFormatOfFilter(0), ExportFormat::TabSeparated);
  EXPECT_EQ(ExportFormatOfFilter(1), ExportFormat::CommaSeparated);
  // A typed extension of a format chooses it; any other name the filter's.
  struct Choice {
    const char* path;
    int filter;
    ExportFormat format;
  };
  const Choice choices[] = {{"/tmp/report.csv", 0, ExportFormat::CommaSeparated},
                            {"/tmp/report.CSV", 0, ExportFormat::CommaSeparated},
                            {"/tmp/report.xls", 1, ExportFormat::TabSeparated},
                            {"/tmp/report.txt", 0, ExportFormat::TabSeparated},
                            {"/tmp/report.txt", 1, ExportFormat::CommaSeparated},
                            {"/tmp/a.csv/report", 0, ExportFormat::TabSeparated},
                            {"/tmp/.csv", 0, ExportFormat::TabSeparated},
                            {"report.xls.csv", 0, ExportFormat::CommaSeparated},
                            {"", 1, ExportFormat::CommaSeparated}};
  for (const Choice& c : choices)
    EXPECT_EQ(ExportFormatOfChoice(c.path, c.filter), c.format) << c.path << " filter " << c.filter;

  // The default names: the doubled ampersand of the Events title made single.
  EXPECT_EQ(ExportDefaultName("D123", ListTitle(false, DisplayPane::EventsFaults, 0)),
            "D123-Events & Faults");
  EXPECT_EQ(ExportDefaultName("D123", ListTitle(true, DisplayPane::Overspeed, 0)), "D123-Overspeed Events");
  EXPECT_EQ(ExportDefaultName("D123", ListTitle(false, DisplayPane::Activities, 1)), "D123-Shifts");
  EXPECT_EQ(ExportDefaultName("V9", ListTitle(true, DisplayPane::Activities, 2)), "V9-Driverless Activities");
  EXPECT_EQ(ExportDefaultName("V9", ListTitle(true, DisplayPane::SpeedSessions, 0)), "V9-Driving Sessions");
}

// A duration exports as the Start and End cells do, hh:mm:ss, without the
// blank of its sign place that keeps a spreadsheet from summing it; a minus
// stays, and the lists' "-" of no duration stays text. The events' and
// driving sessions' durations carry seconds already.
TEST(ExportRules, DurationCellsAsTimes) {
  constexpr ColumnSpec columns[] = {{ColumnKind::Centre, 1030, 100, kColumnDuration, 0}};
  struct Cell {
    const char* shown;
    const char* written;
  };
  const Cell cells[] = {
      {" 06:11", "06:11:00"},     {" 123:05", "123:05:00"},
      {"-00:30", "-00:30:00"},    {" 01:02:03", "01:02:03"},
      {"-00:00:09", "-00:00:09"}, {"-", "-"},
      {" -- ", " -- "},           {"", ""},
      {" 6:1", " 6:1"},
  };
  for (const Cell& c : cells) {
    CTableModel one;
    one.AddRow({c.shown});
    EXPECT_EQ(BuildExportText(one, columns, ',', false), "\"" + std::string(c.written) + "\",\n") << c.shown;
  }
  // Every table's Duration column is one.
  for (const bool vu : {false, true})
    for (const DisplayPane pane : {DisplayPane::Activities, DisplayPane::EventsFaults, DisplayPane::Overspeed,
                                   DisplayPane::SpeedSessions})
      for (const RightListSpec& list : RightPane(vu, pane).lists)
        for (const ColumnSpec& column : list.columns) {
          if (column.textNumber == 1030) {
            EXPECT_TRUE(column.flags & kColumnDuration) << list.name;
          }
        }
}

// A worksheet holding text beyond ASCII (a name with an umlaut) starts with
// the UTF-8 byte-order mark, so that a spreadsheet on either system reads it
// as UTF-8 and not in its own code page; one of ASCII alone and every
// comma-separated file are written as they were.
TEST(ExportRules, WorksheetBeyondAsciiIsMarkedUtf8) {
  const ColumnTable columns = RightPane(true, DisplayPane::EventsFaults).lists[0].columns;
  CTableModel rows;
  rows.AddRow({"a", "b", " 00:10:00", "M\u00FCller, J\u00FCrgen", "x"});
  const std::string bom = "\xEF\xBB\xBF";
  const std::string tab = BuildExportText(rows, columns, ExportFormat::TabSeparated);
  EXPECT_EQ(tab.substr(0, 3), bom);
  EXPECT_EQ(tab.substr(3), BuildExportText(rows, columns, '\t', true));
  EXPECT_NE(tab.find("\"M\u00FCller, J\u00FCrgen\""), std::string::npos) << "the text itself stays UTF-8";
  EXPECT_NE(BuildExportText(rows, columns, ExportFormat::CommaSeparated).substr(0, 3), bom);

  CTableModel plain;
  plain.AddRow({"a", "b", " 00:10:00", "Miller, J", "x"});
  EXPECT_EQ(BuildExportText(plain, columns, ExportFormat::TabSeparated),
            BuildExportText(plain, columns, '\t', true));
}

}  // namespace
