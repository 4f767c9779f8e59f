// The display window under the desktop's light and dark themes (each
// Themed* test runs under both): the text of the bars above the lists, of
// the rows the program draws (plain, striped, weekend, the Working Week's
// blue total and grey days), the activity pictograms of the rows, the
// Timeline's legend and charts and the calendar's days reads on its ground
// at 4.5:1 at least, measured on the screen. Screenshots of each view,
// named after the theme, are kept to be judged.

#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "resources/resource_ids.h"
#include "support/ui/legibility.h"
#include "tests/viewer/ui/display_fixture.h"
#include "viewer/ui/mini_calendar.h"
#include "viewer/ui/my_header_ctrl.h"
#include "viewer/ui/slot_select_dlg.h"

namespace {

using namespace displaytest;
using kestrum::testing::ClickAt;
using kestrum::testing::Legibility;

class ThemedDisplayTest : public DisplayTest {
 protected:
  // The screen rectangle of a row's cell, or of the cell's first pixels
  // (a pictogram at its left edge).
  static wxRect CellRect(CMyListCtrl* list, long row, int column, int width = 0) {
    wxRect r = list->GetItemRect(row);
    for (int c = 0; c < column; ++c) r.x += list->GetColumnWidth(c);
    r.width = width > 0 ? width : list->GetColumnWidth(column);
    return wxRect(list->ClientToScreen(r.GetTopLeft()), r.GetSize());
  }
  // A check box's or radio button's text, without its box.
  static wxRect TextOfCheck(const wxWindow* check) {
    wxRect r = check->GetScreenRect();
    const int box = std::min(r.width, check->FromDIP(22));
    r.x += box;
    r.width -= box;
    return r;
  }
  // The first unselected row that pick accepts, or -1.
  template <typename Pick>
  static long FirstRow(CMyListCtrl* list, Pick pick) {
    for (std::size_t r = 0; r < list->GetItemCount(); ++r)
      if (!list->IsSelected(r) && pick(r)) return static_cast<long>(r);
    return -1;
  }
  // Opens a sample and chooses its first three days in the day list.
  CDispFrame* OpenSample(const std::string& sample, bool vu) {
    const Bytes bytes = Sample(sample);
    if (bytes.empty()) return nullptr;
    CDispFrame* frame = Open(vu ? StoreVu(sample + ".ddd", bytes) : StoreCard(sample + ".esm", bytes), vu);
    if (frame == nullptr) return nullptr;
    CDisplayLeftView* left = frame->GetChild()->GetLeftView(DisplayPane::Activities);
    CMyListCtrl* days = left->GetDayList();
    ClickAt(CellPoint(days, 0));
    ClickAt(CellPoint(days, 2), wxMOD_SHIFT);
    return frame;
  }
};

TEST_F(ThemedDisplayTest, CardWindowsRowsBarsLegendAndCalendarRead) {
  CDispFrame* frame = OpenSample("card-gen1-a", false);
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayFrame* child = frame->GetChild();
  CDisplayLeftView* left = child->GetLeftView(DisplayPane::Activities);
  CDisplayRightView* right = child->GetRightView(DisplayPane::Activities);
  CMyListCtrl* days = left->GetDayList();

  // The Activity list: plain and striped rows, their pictograms; the bars;
  // the day list's weekday and weekend rows.
  SelectTab(right->GetSubTabs(), 0);
  CMyListCtrl* activity = right->GetList(0);
  ASSERT_GT(activity->GetItemCount(), 2u);
  {
    Legibility shot(frame, "display-card-activity");
    shot.ExpectReadable(child->GetFilter()->FindWindow(IDC_FILE_LABEL), "\"Selected File:\"");
    shot.ExpectReadable(TextOfCheck(left->GetSelectAllBar()->GetCheckBox()), "\"Select all\"");
    // The slot panel of a card file shows no controls: its ground still
    // goes with the theme's text.
    shot.ExpectThemeTextReads(right->GetSlotPanel()->GetScreenRect(), "the right pane's bar");
    for (long row : {0L, 1L}) {
      const std::string what = "Activity row " + std::to_string(row);
      shot.ExpectReadable(CellRect(activity, row, 0), what + " date");
      shot.ExpectReadable(CellRect(activity, row, 5, 22), what + " pictogram");
      shot.ExpectReadable(CellRect(activity, row, 5), what + " activity");
    }
    const long weekday = FirstRow(days, [&](std::size_t r) { return days->GetItemImage(r) <= 0; });
    const long weekend = FirstRow(days, [&](std::size_t r) { return days->GetItemImage(r) > 0; });
    ASSERT_GE(weekday, 0);
    ASSERT_GE(weekend, 0);
    shot.ExpectReadable(CellRect(days, weekday, 0), "a weekday of the day list");
    shot.ExpectReadable(CellRect(days, weekend, 0), "a weekend day of the day list");
    shot.ExpectReadable(CellRect(days, weekend, 1), "a weekend day's kilometres");
  }

  // The Working Week: the days outside the card's period in grey, the
  // week's total in blue.
  SelectTab(right->GetSubTabs(), 3);
  CMyListCtrl* week = right->GetList(3);
  const long total = FirstRow(week, [&](std::size_t r) { return week->GetItemParam(r) == -1; });
  const long outside = FirstRow(week, [&](std::size_t r) { return week->GetItemParam(r) < -1; });
  ASSERT_GE(total, 0);
  ASSERT_GE(outside, 0) << "the sample's first week begins before the card's period";
  {
    Legibility shot(frame, "display-card-week");
    shot.ExpectReadable(CellRect(week, total, 0), "the week's total (blue)");
    shot.ExpectReadable(CellRect(week, outside, 0), "a day outside the card's period (grey)");
  }

  // The Timeline: the legend's names in the header, a chart's title.
  SelectTab(right->GetSubTabs(), 4);
  CMyListCtrl* timeline = right->GetList(4);
  auto* header = dynamic_cast<CMyHeaderCtrl*>(timeline->Header());
  ASSERT_NE(header, nullptr);
  {
    Legibility shot(frame, "display-card-timeline");
    const std::vector<wxRect> symbols = header->LegendSymbols();
    ASSERT_EQ(symbols.size(), 7u);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      // The name between its symbol and the next one.
      const int from = symbols[i].GetRight() + 3;
      const int to = i + 1 < symbols.size() ? symbols[i + 1].GetLeft() - 3 : from + 60;
      const wxRect name(header->ClientToScreen(wxPoint(from, 0)), wxSize(to - from, header->GetSize().y));
      shot.ExpectReadable(name, "legend entry " + std::to_string(i));
    }
    wxRect title = CellRect(timeline, 0, 0);
    title.height /= 5;
    shot.ExpectReadable(title, "the first chart's title");
  }

  // The calendar: a weekday and a weekend day, neither chosen.
  SelectTab(left->GetTabs(), 1);
  CFPSMiniCalendarCtrl* calendar = left->GetCalendar();
  ASSERT_NE(calendar, nullptr);
  {
    Legibility shot(frame, "display-card-calendar");
    int checked = 0;
    for (const CalendarDate date : {CalendarDate{2020, 1, 6}, CalendarDate{2020, 1, 11},
                                    CalendarDate{2020, 1, 12}, CalendarDate{2020, 1, 15}}) {
      const wxRect cell = calendar->GetDayRect(date);
      if (cell.IsEmpty()) continue;
      ++checked;
      shot.ExpectReadable(wxRect(calendar->ClientToScreen(cell.GetTopLeft()), cell.GetSize()),
                          "calendar day " + std::to_string(date.day));
    }
    EXPECT_EQ(checked, 4) << "January 2020 is in view";
  }
}

TEST_F(ThemedDisplayTest, VehicleUnitSlotBarAndTimelineRead) {
  CDispFrame* frame = OpenSample("vu-gen1-a", true);
  if (frame == nullptr) GTEST_SKIP() << "no sample records";
  CDisplayRightView* right = frame->GetChild()->GetRightView(DisplayPane::Activities);
  SelectTab(right->GetSubTabs(), 1);
  CSlotSelectDlg* slots = right->GetSlotPanel();
  ASSERT_NE(slots, nullptr);
  ASSERT_TRUE(slots->AreControlsShown());
  Legibility shot(frame, "display-vu-timeline");
  shot.ExpectReadable(slots->FindWindow(IDC_SLOT_LABEL), "\"Show:\"");
  for (int slot = 0; slot < 3; ++slot)
    shot.ExpectReadable(TextOfCheck(slots->GetRadio(slot)), "slot choice " + std::to_string(slot));
}

}  // namespace
