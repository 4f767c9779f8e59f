// The user's locale in the windows' texts: with LANG=de_DE.UTF-8 the lists'
// dates (the core's own formatting), the print footer's date and the
// calendar's weekday letters and month names all speak German. The locale
// is made for the test with localedef into a folder of its own (no root
// needed), and the test runs again in a child process with that LANG, as
// the locale is read once per process.

#include "core/ui/user_locale.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>

#include "core/bytes.h"
#include "platform/process.h"
#include "support/card_days.h"
#include "support/settings_file.h"
#include "support/temp_folder.h"
#include "support/ui/wx_test_env.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/mini_calendar.h"
#include "viewer/ui/report_pdf.h"
#include "viewer/ui/report_printout.h"
#include "viewer/ui/report_texts.h"

namespace {

using namespace kestrum::testing;

constexpr const char* kChildMark = "KESTRUM_LOCALE_CHILD";
constexpr uint32_t kWed16Dec2026 = 1797379200;  // 2026-12-16 00:00 UTC, a Wednesday

TEST(UserLocale, ListsFooterAndCalendarFollowTheUsersLocale) {
  if (std::getenv(kChildMark) != nullptr) GTEST_SKIP() << "the child runs the German half";
  TempFolder tmp;
  const std::string locales = tmp.MakeFolder("locales");
  const auto made = platform::process::RunProgram(
      {"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, std::chrono::seconds(60));
  if (!made.Succeeded() || !std::filesystem::exists(locales + "/de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 cannot be made here (package locales, localedef)";

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto run = platform::process::RunProgram(
      {"env", "-u", "LC_ALL", "-u", "LC_TIME", "-u", "LANGUAGE", "LOCPATH=" + locales, "LANG=de_DE.UTF-8",
       std::string(kChildMark) + "=1", self, "--gtest_filter=UserLocale.InGerman*"},
      std::chrono::seconds(120));
  EXPECT_TRUE(run.Succeeded()) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
}

TEST(UserLocale, InGerman) {
  if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "run by ListsFooterAndCalendarFollowTheUsersLocale";
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_TRUE(UseUserLocale());

  // The lists: the short date and the weekday.
  EXPECT_EQ(FormatDayText(kWed16Dec2026), "16.12.2026 Mittwoch");

  // The long date in the German order, on the screen's charts and on paper.
  EXPECT_EQ(FormatDateText(kWed16Dec2026, true), "Mittwoch, 16. Dezember 2026 (UTC)");

  // The footer: the same day in the same language, the 24-hour clock.
  wxDateTime when(16, wxDateTime::Dec, 2026, 19, 53, 38);
  const std::string footer = FooterTimeText(when).utf8_string();
  EXPECT_EQ(footer, "Mittwoch, 16. Dezember 2026 19:53:38");
  EXPECT_NE(footer.find("Dez"), std::string::npos) << footer;
  EXPECT_NE(footer.find("Mi"), std::string::npos) << footer;
  EXPECT_NE(footer.find("16"), std::string::npos) << footer;
  EXPECT_NE(footer.find("19:53:38"), std::string::npos) << footer;
  EXPECT_EQ(footer.find("Wed"), std::string::npos) << footer;

  // The calendar: the week from Monday, each letter the first of the
  // list's weekday name; German month names.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Kalender");
  auto* calendar = new CFPSMiniCalendarCtrl(frame, wxID_ANY);
  EXPECT_EQ(calendar->GetFirstWeekday(), 2);
  const auto& letters = calendar->WeekdayLetters();
  constexpr uint32_t kMon14Dec2026 = kWed16Dec2026 - 2 * 86400;
  for (int i = 0; i < 7; ++i) {
    const std::string day = FormatDayText(kMon14Dec2026 + static_cast<uint32_t>(i) * 86400);
    const std::string weekday = day.substr(day.find(' ') + 1);
    EXPECT_EQ(letters[static_cast<std::size_t>(i)], weekday.substr(0, 1)) << weekday;
  }
  EXPECT_EQ(calendar->MonthNames()[11], "Dezember");
  EXPECT_EQ(calendar->MonthNames()[2], "März");

  // Numbers in files keep their point.
  EXPECT_EQ(std::to_string(1.5).substr(0, 3), "1.5");
  frame->Destroy();
}

// A German user's report on paper: the day headings and the footer's date
// in the German long date ("Mittwoch, 4. März 2020"), not German names in
// the American order.
TEST(UserLocale, InGermanOnPaper) {
  if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "run by ListsFooterAndCalendarFollowTheUsersLocale";
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_TRUE(UseUserLocale());
  report_test::SetUpReportTexts();
  ScopedSettingsFile settings;
  testsupport::CardSpec spec;
  using testsupport::In;
  using testsupport::M;
  spec.days.push_back({testsupport::kWed, 120, {In(0, 0), In(3, M(6, 0)), In(0, M(10, 0))}});
  spec.days.push_back({testsupport::kFri, 80, {In(0, 0), In(3, M(7, 0)), In(0, M(9, 0))}});
  CKestrumhDoc doc;
  ASSERT_TRUE(doc.Core().OpenBytes("/data/fahrer.ddd", testsupport::BuildCard(spec)));
  CTableModel days;
  doc.Core().FillActivityDayList(days);
  for (std::size_t i = 0; i < days.GetItemCount(); ++i) days.SetSelected(i, true);
  doc.Core().ApplyDaySelection(days, DisplayPane::Activities);
  std::vector<CTableModel> lists(5);
  std::vector<CTableModel*> pointers;
  for (CTableModel& list : lists) pointers.push_back(&list);
  doc.Core().FillActivityLists(pointers);
  ASSERT_GT(lists[0].GetItemCount(), 0u);

  CReportPrintout printout(
      {&doc, DisplayPane::Activities, 0, report_test::Columns(false, DisplayPane::Activities, 0), lists[0]});
  wxPrintData data;
  data.SetPaperId(wxPAPER_A4);
  data.SetQuality(600);
  const std::string pdf = settings.Folder() / "bericht.pdf";
  const wxDateTime printed = wxDateTime::Now();
  ASSERT_TRUE(PrintThroughGtkToPdf(printout, data, pdf));
  SavePdfPage(pdf, 1, 70, "report_german_long_dates");
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const std::string page = report_test::Strip(pages[0]);
  EXPECT_NE(page.find(report_test::Strip("Mittwoch, 4. März 2020 (UTC)")), std::string::npos) << pages[0];
  EXPECT_NE(page.find(report_test::Strip("Freitag, 6. März 2020 (UTC)")), std::string::npos) << pages[0];
  static const char* const kWeekdays[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                          "Donnerstag", "Freitag", "Samstag"};
  static const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const std::string today = std::string(kWeekdays[printed.GetWeekDay()]) + ", " +
                            std::to_string(printed.GetDay()) + ". " + kMonths[printed.GetMonth()] + " " +
                            std::to_string(printed.GetYear());
  EXPECT_NE(page.find(report_test::Strip(today)), std::string::npos) << today << "\n" << pages[0];
}

}  // namespace
