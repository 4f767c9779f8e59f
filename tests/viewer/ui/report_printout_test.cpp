// Reports of the sample cards and vehicle units printed through the report
// printout and GTK's own printing (wx's GTK printer and its device) into
// PDF files at 600 dpi, read back with pdftotext: each list's every row is
// on the page the plan put it on, every page has its heading and its footer
// with the right page number, activity names read "Load&Unload", a
// Timeline has its legend the long and the short way round; and no word or
// stroke runs past the margins or into the footer.

#include "viewer/ui/report_printout.h"

#include <gtest/gtest.h>
#include <wx/cmndata.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "platform/ini.h"
#include "support/card_days.h"
#include "support/sample_records.h"
#include "support/settings_file.h"
#include "support/ui/wx_test_env.h"
#include "support/vu_file_builder.h"
#include "viewer/day_chart.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/report_pdf.h"
#include "viewer/ui/report_texts.h"

using namespace kestrum::testing;
using namespace testsupport;

namespace {

using report_test::Lines;
using report_test::Strip;

struct ListToPrint {
  const char* name;
  DisplayPane pane;
  int subTab;
  CTableModel rows;
};

void SelectAll(CKestrumhDocCore& core, DisplayPane pane) {
  CTableModel days;
  switch (pane) {
    case DisplayPane::Activities:
      core.FillActivityDayList(days);
      break;
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
      core.FillEventDayList(days, pane == DisplayPane::Overspeed);
      break;
    case DisplayPane::SpeedSessions:
      core.FillSpeedDayList(days);
      break;
  }
  for (std::size_t i = 0; i < days.GetItemCount(); ++i) days.SetSelected(i, true);
  core.ApplyDaySelection(days, pane);
}

// Every list a display window of the document can print, with all days chosen.
std::vector<ListToPrint> AllLists(CKestrumhDocCore& core) {
  const bool vu = core.IsVU();
  std::vector<ListToPrint> lists;
  SelectAll(core, DisplayPane::Activities);
  const char* cardNames[] = {"Activity", "Shifts", "Days", "Working Week", "Timeline"};
  const char* vuNames[] = {"All Activities", "Timeline", "Driverless Activities"};
  const int count = vu ? 3 : 5;
  std::vector<CTableModel> models(static_cast<std::size_t>(count));
  std::vector<CTableModel*> pointers;
  for (CTableModel& m : models) pointers.push_back(&m);
  core.FillActivityLists(pointers);
  for (int i = 0; i < count; ++i)
    lists.push_back(
        {vu ? vuNames[i] : cardNames[i], DisplayPane::Activities, i, models[static_cast<std::size_t>(i)]});
  SelectAll(core, DisplayPane::EventsFaults);
  lists.push_back({"Events", DisplayPane::EventsFaults, 0, {}});
  core.FillEventList(lists.back().rows, false);
  if (vu) {
    SelectAll(core, DisplayPane::Overspeed);
    lists.push_back({"Overspeed", DisplayPane::Overspeed, 0, {}});
    core.FillEventList(lists.back().rows, true);
    SelectAll(core, DisplayPane::SpeedSessions);
    lists.push_back({"Driving Sessions", DisplayPane::SpeedSessions, 0, {}});
    core.FillSpeedSessionList(lists.back().rows);
  }
  return lists;
}

class ReportPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    report_test::SetUpReportTexts();
  }

  // Prints the list (a Timeline in landscape unless told) and checks the
  // pages; the text of every page.
  std::vector<std::string> PrintAndCheck(CKestrumhDoc& doc, const ListToPrint& list,
                                         const std::string& shot = "",
                                         std::optional<wxPrintOrientation> orientation = std::nullopt) {
    const bool vu = doc.Core().IsVU();
    const ReportShape shape = ReportShapeOf(vu, list.pane, list.subTab);
    ReportSource source{&doc, list.pane, list.subTab, report_test::Columns(vu, list.pane, list.subTab),
                        list.rows};
    CReportPrintout printout(source);
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetOrientation(orientation.value_or(shape.form == ReportForm::Timeline ? wxLANDSCAPE : wxPORTRAIT));
    data.SetQuality(kDpi);
    const std::string pdf = m_settings.Folder() / ("report-" + std::to_string(++m_count) + ".pdf");
    EXPECT_TRUE(PrintThroughGtkToPdf(printout, data, pdf));
    EXPECT_EQ(printout.Geometry().dpiX, kDpi);
    const std::vector<std::string> pages = report_test::PdfPages(pdf);
    report_test::ExpectReportPages(printout, pages);
    report_test::ExpectInsideTheMargins(printout, pdf);
    if (shape.form == ReportForm::Timeline && !pages.empty()) {
      // The legend heads the first page: every entry's name.
      for (const int code : kLegendActivityCodes)
        EXPECT_NE(Strip(pages[0]).find(Strip(GetActivityCellText(code))), std::string::npos)
            << GetActivityCellText(code) << " missing from the legend";
    }
    if (!shot.empty()) SavePdfPage(pdf, 1, 70, shot);
    if (!shot.empty() && shape.form == ReportForm::Timeline) {
      // The legend and the first chart's hour labels at 300 dpi, to be looked
      // at: nothing cut.
      const ReportPageGeometry& g = printout.Geometry();
      const int scale = 300;
      SavePdfPage(
          pdf, 1, scale, shot + "_legend",
          wxRect(g.margin * scale / g.dpiX - 10, g.bodyTop * scale / g.dpiY - 10,
                 std::min(g.PrintWidth() * scale / g.dpiX, 1400) + 20, 10 * g.rowHeight * scale / g.dpiY));
    }
    // Where the first rows' activity icons are, at the printer's resolution.
    m_lastPdf = pdf;
    m_iconCrop = wxRect();
    const ReportPageGeometry& g = printout.Geometry();
    for (std::size_t j = 0; j < source.columns.size() && j + 1 < printout.ColumnEdges().size(); ++j)
      if (source.columns[j].kind == ColumnKind::ActivityIcon)
        m_iconCrop = wxRect(printout.ColumnEdges()[j] - g.dpiX / 8, g.bodyTop, g.dpiX * 2, g.rowHeight * 7);
    return pages;
  }

  // The list of AllLists at index printed and checked; false when the list
  // is empty (its print commands are off) or there is no such list.
  bool PrintList(CKestrumhDoc& doc, const std::string& sample, std::size_t index) {
    std::vector<ListToPrint> lists = AllLists(doc.Core());
    if (index >= lists.size()) return false;
    const ListToPrint& list = lists[index];
    SCOPED_TRACE(list.name);
    if (list.rows.GetItemCount() == 0) return false;
    std::string shot = "report_" + sample + "_" + list.name;
    std::replace(shot.begin(), shot.end(), ' ', '_');
    std::replace(shot.begin(), shot.end(), '-', '_');
    const std::vector<std::string> pages = PrintAndCheck(doc, list, shot);
    bool loadUnload = false;
    for (const TableRow& row : list.rows.Rows()) loadUnload |= row.image == 7;
    if (loadUnload && list.pane == DisplayPane::Activities) {
      std::string all;
      for (const std::string& page : pages) all += page;
      EXPECT_NE(all.find("Load&Unload"), std::string::npos);
    }
    const ReportShape shape = ReportShapeOf(doc.Core().IsVU(), list.pane, list.subTab);
    if (!m_iconCrop.IsEmpty() && list.subTab == 0)
      SavePdfPage(m_lastPdf, 1, kDpi, shot + "_600dpi", m_iconCrop);
    if (shape.form == ReportForm::Timeline) {
      SCOPED_TRACE("portrait");
      PrintAndCheck(doc, list, shot + "_portrait", wxPORTRAIT);
    }
    return true;
  }

  static constexpr int kDpi = 600;
  ScopedSettingsFile m_settings;
  int m_count = 0;
  std::string m_lastPdf;
  wxRect m_iconCrop;
};

// One list of a sample a test: a sample's lists printed at 600 dpi take
// minutes under the sanitizers, each stays well inside its time-out alone.
class SampleReportTest : public ReportPrintTest,
                         public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(SampleReportTest, EveryList) {
  const std::string sample = std::get<0>(GetParam());
  const int index = std::get<1>(GetParam());
  const std::string folder = SampleFolder(sample);
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "sample records not found at " << folder;
  CKestrumhDoc doc;
  if (sample.rfind("vu-", 0) == 0) {
    ASSERT_TRUE(doc.Core().OpenBytes(folder + "/unit.ddd", WrapVuSampleFolder(folder)));
    ASSERT_TRUE(doc.Core().IsVU());
  } else {
    std::vector<SampleRecord> records;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(LoadWrappedCardSample(folder, records, file, &error)) << error;
    ASSERT_TRUE(doc.Core().OpenBytes(folder + "/card.ddd", std::move(file)));
  }
  const bool printed = PrintList(doc, SampleTestName(sample), static_cast<std::size_t>(index));
  // Every list of the activities pane has rows (a VU's first two at least).
  if (index < (doc.Core().IsVU() ? 2 : 5)) {
    EXPECT_TRUE(printed) << "an empty activities list";
  }
}

// Six lists each: a card's five activity lists and its events, a unit's
// three activity lists, its events, overspeeding and driving sessions.
INSTANTIATE_TEST_SUITE_P(Samples, SampleReportTest,
                         ::testing::Combine(::testing::Values("card-gen1-a", "card-gen2-a", "vu-gen1-a",
                                                              "vu-gen2v2-a"),
                                            ::testing::Range(0, 6)),
                         [](const auto& info) {
                           return SampleTestName(std::get<0>(info.param)) + "_list" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A card of our own with every kind of load operation and a week with
// days outside the card's period: the activity column reads Load&Unload.
TEST_F(ReportPrintTest, LoadOperationsAndWorkingWeek) {
  CardSpec spec;
  spec.days.push_back(
      {kWed, 320, {In(0, 0), In(2, M(6, 0)), In(3, M(6, 30)), In(0, M(10, 30)), In(3, M(11, 15))}});
  spec.days.push_back({kThu, 280, {In(0, 0), In(2, M(5, 0)), In(3, M(5, 20)), Out(0, M(20, 0))}});
  spec.loads = {LoadUnloadRecord(kWed + 6 * kH + 15 * 60, 1), LoadUnloadRecord(kWed + 6 * kH + 40 * 60, 2),
                LoadUnloadRecord(kThu + 5 * kH + 10 * 60, 3)};
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.Core().OpenBytes("/data/driver.ddd", BuildCard(spec)));
  const std::vector<ListToPrint> lists = AllLists(doc.Core());
  const ListToPrint& activity = lists[0];
  ASSERT_TRUE(std::any_of(activity.rows.Rows().begin(), activity.rows.Rows().end(),
                          [](const TableRow& r) { return r.image == 7; }));
  std::string all;
  for (const std::string& page : PrintAndCheck(doc, activity)) all += page;
  EXPECT_NE(all.find("Load&Unload"), std::string::npos);
  EXPECT_NE(all.find("Daily km: 320"), std::string::npos);

  // The Shifts report: the seven columns after the date, its total row
  // under a heading "Total".
  const std::vector<std::string> shiftPages = PrintAndCheck(doc, lists[1]);
  ASSERT_EQ(shiftPages.size(), 1u);
  EXPECT_NE(Strip(shiftPages[0]).find("Total"), std::string::npos);
  EXPECT_NE(Strip(shiftPages[0]).find("DayTotal"), std::string::npos);

  // The Working Week: one week, its days outside the card's period listed
  // too, its total under "Total", all on one page.
  const ListToPrint& week = lists[3];
  ASSERT_EQ(week.rows.Rows().back().itemData, kWeekTotalRow);
  const std::vector<std::string> weekPages = PrintAndCheck(doc, week);
  ASSERT_EQ(weekPages.size(), 1u);
  EXPECT_NE(Strip(weekPages[0]).find("Total"), std::string::npos);
  EXPECT_NE(weekPages[0].find(FormatDateText(kMon, true)), std::string::npos);
}

// A unit's overspeed events print on two lines, the second reading
// "Driver's card number:" and the driver at the start.
TEST_F(ReportPrintTest, OverspeedEventsOfAUnit) {
  constexpr uint32_t kDay = 0x68BCCB00;  // 2025-09-07
  VuDayFields day;
  day.date = kDay + 60;
  day.changes = {ChangeInfo(0, 0, 0, 3, 8 * 60), ChangeInfo(1, 0, 1, 0, 0)};
  const Bytes unit = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1({}))
                         .Block(0x02, EncodeActivitiesG1(day))
                         .Block(0x03, EncodeEventsFaultsG1({}, {},
                                                           {{.type = 0x07,
                                                             .begin = kDay + 9 * kH,
                                                             .end = kDay + 9 * kH + 90,
                                                             .driverBegin = "D123456789012345",
                                                             .maxSpeed = 97,
                                                             .averageSpeed = 91},
                                                            {.type = 0x07,
                                                             .begin = kDay + 10 * kH,
                                                             .end = kDay + 10 * kH + 30,
                                                             .driverBegin = "D999999999999999",
                                                             .maxSpeed = 95,
                                                             .averageSpeed = 92}}))
                         .Block(0x05, EncodeTechnicalG1(1))
                         .Data();
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.Core().OpenBytes("/data/unit.ddd", unit));
  std::vector<ListToPrint> lists = AllLists(doc.Core());
  const auto overspeed = std::find_if(lists.begin(), lists.end(),
                                      [](const ListToPrint& l) { return l.pane == DisplayPane::Overspeed; });
  ASSERT_NE(overspeed, lists.end());
  ASSERT_EQ(overspeed->rows.GetItemCount(), 2u);
  const std::vector<std::string> pages = PrintAndCheck(doc, *overspeed);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> lines = Lines(pages[0]);
  const auto second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind(Strip("Driver's card number:"), 0) == 0;
  });
  ASSERT_NE(second, lines.end()) << pages[0];
  EXPECT_NE(second->find(Strip(overspeed->rows.GetItemText(0, 5))), std::string::npos);
  // The first line above it: start, end, duration, average and maximum.
  EXPECT_NE((second - 1)->find("9197"), std::string::npos) << *(second - 1);
  EXPECT_TRUE(second + 1 == lines.end() || (second + 1)->empty());  // then a blank line
}

// A unit's activity report in portrait gives the card-holder names the
// room they need, taken from the gaps between the columns and from the
// headings wider than their times, so no name loses its first names while
// the columns of times to its left have room to spare.
// A unit's day with a driver and a co-driver of long names, their cards in
// from 05:00 to 20:00, and the four activities.
Bytes UnitWithLongNames() {
  constexpr uint32_t kDay = 0x68BCCB00;  // 2025-09-07
  constexpr uint32_t kH = 3600;
  VuDayFields day;
  day.date = kDay + 60;
  day.odometer = 1000;
  day.changes = {ChangeInfo(0, 0, 1, 0, 0),      ChangeInfo(0, 0, 0, 3, 6 * 60),
                 ChangeInfo(0, 0, 0, 1, 9 * 60), ChangeInfo(0, 0, 0, 2, 10 * 60),
                 ChangeInfo(1, 0, 1, 0, 0),      ChangeInfo(1, 0, 0, 2, 6 * 60),
                 ChangeInfo(1, 0, 0, 3, 9 * 60)};
  // A driver and a co-driver, their cards in from 05:00 to 20:00.
  for (const auto& [surname, firstNames, slot] :
       {std::tuple{"KARAMANLI", "ALEXANDRA", 0}, std::tuple{"OOSTERHUIS", "JOHANNES", 1}})
    day.cards.push_back({.surname = surname,
                         .firstNames = firstNames,
                         .insertion = kDay + 5 * kH,
                         .withdrawal = kDay + 20 * kH,
                         .slot = static_cast<uint8_t>(slot)});
  const Bytes unit = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1({}))
                         .Block(0x02, EncodeActivitiesG1(day))
                         .Block(0x05, EncodeTechnicalG1(1))
                         .Data();
  return unit;
}

TEST_F(ReportPrintTest, VehicleUnitPortraitPrintsTheCardHoldersNamesWhole) {
  const Bytes unit = UnitWithLongNames();
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.Core().OpenBytes("/data/unit.ddd", unit));
  const ListToPrint all = AllLists(doc.Core())[0];
  ASSERT_GT(all.rows.GetItemCount(), 2u);
  const std::vector<std::string> pages = PrintAndCheck(doc, all, "report_vu_portrait_long_names");
  ASSERT_EQ(pages.size(), 1u);
  const std::string page = Strip(pages[0]);
  int names = 0;
  for (const TableRow& row : all.rows.Rows()) {
    const std::string& name = row.cells.back();
    if (name.find(',') == std::string::npos) continue;
    EXPECT_NE(page.find(Strip(name)), std::string::npos) << name << " cut\n" << pages[0];
    ++names;
  }
  EXPECT_GE(names, 4);
  EXPECT_EQ(pages[0].find("..."), std::string::npos) << pages[0];
}

// Portrait activity lists of units: every column's text keeps a sixteenth
// of an inch from its neighbours', in the headings ("Special" and
// "Activity") as in the rows (an activity and the card holder's name), at
// the usual print size and a larger one that leaves the line short of room.
TEST_F(ReportPrintTest, VehicleUnitPortraitKeepsItsColumnsApart) {
  struct Case {
    const char* what;
    Bytes unit;
    const char* points;
  };
  std::vector<Case> cases = {{"long names", UnitWithLongNames(), ""},
                             {"long names", UnitWithLongNames(), "14"}};
  const std::string sample = testsupport::SampleFolder("vu-gen1-a");
  if (std::filesystem::is_directory(sample)) cases.push_back({"vu-gen1-a", WrapVuSampleFolder(sample), ""});
  constexpr double kLeast = 72.0 / 16 - 0.5;  // points, less the glyphs' own side bearings
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", print font size " + c.points);
    ASSERT_TRUE(platform::ini::WriteString("LAYOUT", "Print-FontSize", c.points, g_SettingsFile));
    CKestrumhDoc doc;
    ASSERT_TRUE(doc.Core().OpenBytes("/data/unit.ddd", c.unit));
    const ListToPrint all = AllLists(doc.Core())[0];
    PrintAndCheck(doc, all, std::string("report_vu_portrait_columns") + c.points);
    int headings = 0, activities = 0;
    for (const PdfPageWords& page : PdfWordBoxes(m_lastPdf)) {
      // The word nearest to the right of a word on its line.
      const auto next = [&](const PdfWord& word) -> const PdfWord* {
        const PdfWord* right = nullptr;
        for (const PdfWord& other : page.words)
          if (std::abs(other.top - word.top) < 1.0 && other.left > word.left &&
              (right == nullptr || other.left < right->left))
            right = &other;
        return right;
      };
      for (const PdfWord& word : page.words) {
        const bool heading = word.text == "Special";
        bool activity = false;
        for (int code : {0, 1, 2, 3}) activity |= word.text == GetActivityCellText(code);
        const PdfWord* right = heading || activity ? next(word) : nullptr;
        if (right == nullptr) continue;
        (heading ? headings : activities) += 1;
        EXPECT_GE(right->left - word.right, kLeast)
            << "\"" << word.text << "\" runs into \"" << right->text << "\"";
      }
    }
    EXPECT_GT(headings, 0);
    EXPECT_GT(activities, 0);
  }
}

// [LAYOUT] Print-FontSize sets the print's size: twice the points, rows
// about twice as high and so more pages.
TEST_F(ReportPrintTest, PrintFontSizeSetting) {
  CKestrumhDoc doc;
  CardSpec spec;
  for (int d = 0; d < 6; ++d)
    spec.days.push_back({kMon + static_cast<uint32_t>(d) * 86400,
                         100,
                         {In(0, 0), In(2, M(6, 0)), In(3, M(6, 30)), In(0, M(10, 30)), In(3, M(11, 15)),
                          In(1, M(14, 0)), In(2, M(14, 30)), In(3, M(15, 0)), In(0, M(17, 30))}});
  ASSERT_TRUE(doc.Core().OpenBytes("/data/driver.ddd", BuildCard(spec)));
  const ListToPrint activity = AllLists(doc.Core())[0];
  int rowHeight[2] = {};
  int pages[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(platform::ini::WriteString("LAYOUT", "Print-FontSize", i == 0 ? "12" : "24", g_SettingsFile));
    CReportPrintout printout({&doc, DisplayPane::Activities, 0,
                              report_test::Columns(false, DisplayPane::Activities, 0), activity.rows});
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetQuality(kDpi);
    ASSERT_TRUE(PrintThroughGtkToPdf(printout, data, m_settings.Folder() / "size.pdf"));
    rowHeight[i] = printout.Geometry().rowHeight;
    pages[i] = printout.GetPageCount();
  }
  EXPECT_NEAR(static_cast<double>(rowHeight[1]) / rowHeight[0], 2.0, 0.15);
  EXPECT_GT(pages[1], pages[0]);
}

}  // namespace
