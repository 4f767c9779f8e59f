// Choosing days in a display window's left view, by mouse and keyboard on
// the day list, by the select-all bar and in the calendar: the right view
// shows the rows of exactly those days, the calendar marks them and the
// select-all bar says whether all are chosen.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <set>

#include "core/bytes.h"
#include "support/card_days.h"
#include "tests/viewer/ui/display_fixture.h"
#include "viewer/ui/mini_calendar.h"

namespace {

using namespace displaytest;
using namespace kestrum::testing;
using namespace testsupport;

// Monday, Wednesday, Thursday and Friday of one week, each with a drive.
CardSpec FourDays() {
  CardSpec spec;
  for (const uint32_t day : {kMon, kWed, kThu, kFri})
    spec.days.push_back({day, 100, {In(0, 0), In(3, M(8, 0)), In(2, M(12, 0)), In(0, M(13, 0))}});
  return spec;
}

class DisplaySelectionTest : public DisplayTest {
 protected:
  void OpenFourDays() {
    m_window = Open(StoreCard("SMITH.esm", BuildCard(FourDays())), false);
    ASSERT_NE(m_window, nullptr);
    m_left = m_window->GetChild()->GetLeftView(DisplayPane::Activities);
    m_right = m_window->GetChild()->GetRightView(DisplayPane::Activities);
    ASSERT_EQ(m_left->GetDayRows().GetItemCount(), 4u);
    SelectTab(m_right->GetSubTabs(), 0);  // Activity
  }
  // The days the right view's Activity list shows rows of.
  std::set<std::string> ShownDays() const {
    std::set<std::string> days;
    for (const TableRow& row : m_right->GetRows(0)->Rows()) days.insert(row.cells[0]);
    return days;
  }
  static std::set<std::string> Days(std::initializer_list<uint32_t> days) {
    std::set<std::string> out;
    for (uint32_t d : days) out.insert(FormatDateText(d));
    return out;
  }
  // The calendar's marked days.
  std::set<std::string> MarkedDays() const {
    std::set<std::string> out;
    int position = 0;
    CalendarDate day;
    while (m_left->GetCalendar()->NextMarkedDay(position, day))
      out.insert(FormatDateText(static_cast<uint32_t>(day.ToTime())));
    return out;
  }
  wxPoint DayPoint(uint32_t time) const {
    CFPSMiniCalendarCtrl* calendar = m_left->GetCalendar();
    const wxRect r = calendar->GetDayRect(CalendarDate::FromTime(time));
    return calendar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  }

  CDispFrame* m_window = nullptr;
  CDisplayLeftView* m_left = nullptr;
  CDisplayRightView* m_right = nullptr;
};

TEST_F(DisplaySelectionTest, TheDayListDrivesTheRightView) {
  OpenFourDays();
  CMyListCtrl* list = m_left->GetDayList();
  ASSERT_NE(m_left->GetCalendar(), nullptr);
  EXPECT_TRUE(ShownDays().empty());  // nothing chosen yet

  // One day.
  ClickAt(CellPoint(list, 1));
  EXPECT_EQ(ShownDays(), Days({kWed}));
  EXPECT_EQ(MarkedDays(), Days({kWed}));
  EXPECT_FALSE(m_left->GetSelectAllBar()->IsChecked());
  // A range with Shift, a hole with Ctrl.
  ClickAt(CellPoint(list, 3), wxMOD_SHIFT);
  EXPECT_EQ(ShownDays(), Days({kWed, kThu, kFri}));
  ClickAt(CellPoint(list, 2), wxMOD_CONTROL);
  EXPECT_EQ(ShownDays(), Days({kWed, kFri}));
  EXPECT_EQ(MarkedDays(), Days({kWed, kFri}));
  // Ctrl+A chooses every day, and the right view follows at once.
  wxUIActionSimulator sim;
  sim.Char('a', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return ShownDays() == Days({kMon, kWed, kThu, kFri}); }, 3000));
  EXPECT_TRUE(m_left->GetSelectAllBar()->IsChecked());
  EXPECT_EQ(MarkedDays().size(), 4u);
  // The other lists of the pane are refilled with the same days.
  EXPECT_EQ(m_right->GetRows(2)->GetItemCount(), 5u);  // Days: four and the total
  EXPECT_EQ(m_right->GetRows(4)->GetItemCount(), 4u);  // Timeline: a chart a day
  // A plain click: that day alone; the bar is cleared.
  ClickAt(CellPoint(list, 0));
  EXPECT_EQ(ShownDays(), Days({kMon}));
  EXPECT_FALSE(m_left->GetSelectAllBar()->IsChecked());
}

TEST_F(DisplaySelectionTest, SelectAllBarChoosesEveryDayOrNone) {
  OpenFourDays();
  wxCheckBox* box = m_left->GetSelectAllBar()->GetCheckBox();
  ASSERT_TRUE(box->IsShownOnScreen());
  ClickAt(box->ClientToScreen(wxPoint(8, box->GetSize().y / 2)));
  EXPECT_TRUE(box->GetValue());
  EXPECT_EQ(SelectedCount(m_left->GetDayRows()), 4u);
  EXPECT_EQ(ShownDays(), Days({kMon, kWed, kThu, kFri}));
  EXPECT_EQ(MarkedDays().size(), 4u);
  ClickAt(box->ClientToScreen(wxPoint(8, box->GetSize().y / 2)));
  EXPECT_FALSE(box->GetValue());
  EXPECT_EQ(SelectedCount(m_left->GetDayRows()), 0u);
  EXPECT_TRUE(ShownDays().empty());
  EXPECT_TRUE(MarkedDays().empty());
  // The bar sits above the calendar too.
  SelectTab(m_left->GetTabs(), 1);
  EXPECT_TRUE(box->IsShownOnScreen());
}

TEST_F(DisplaySelectionTest, TheCalendarDrivesTheListAndTheRightView) {
  OpenFourDays();
  SelectTab(m_left->GetTabs(), 1);
  CFPSMiniCalendarCtrl* calendar = m_left->GetCalendar();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->IsShownOnScreen());
  // The card's period lies in one month: one month block.
  EXPECT_EQ(calendar->Model().Blocks().size(), 1u);

  ClickAt(DayPoint(kThu));
  EXPECT_EQ(ShownDays(), Days({kThu}));
  EXPECT_EQ(m_left->GetDayRows().SelectedRows(), std::vector<std::size_t>{2});
  // Shift extends the marks over the range; the list takes every marked
  // day that has a row.
  ClickAt(DayPoint(kMon), wxMOD_SHIFT);
  EXPECT_EQ(ShownDays(), Days({kMon, kWed, kThu}));
  EXPECT_EQ(m_left->GetDayRows().SelectedRows(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(m_left->GetSelectAllBar()->IsChecked());
  // Ctrl+A in the calendar chooses every day as well.
  calendar->SetFocus();
  Pump(50);
  wxUIActionSimulator sim;
  sim.Char('a', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return ShownDays().size() == 4; }, 3000));
  EXPECT_EQ(MarkedDays().size(), 4u);
  EXPECT_TRUE(m_left->GetSelectAllBar()->IsChecked());
  ClickAt(DayPoint(kMon));
  ClickAt(DayPoint(kThu), wxMOD_SHIFT);
  // Back on the list, the same rows are chosen.
  SelectTab(m_left->GetTabs(), 0);
  EXPECT_EQ(SelectedCount(m_left->GetDayRows()), 3u);
  EXPECT_TRUE(SaveScreenshot(m_window, "display-selection-calendar-range"));
}

TEST_F(DisplaySelectionTest, AFileOutsideTheStoreHasNoFilterAndNoActivityCalendar) {
  const std::string outside = m_tmp.MakeFolder("elsewhere") + "/SMITH.esm";
  WriteBytes(outside, BuildCard(FourDays()));
  CDispFrame* window = Open(outside, false);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetChild()->GetFilter()->GetCombo()->GetCount(), 0u);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::Activities);
  EXPECT_EQ(left->GetCalendar(), nullptr);
  EXPECT_EQ(left->GetDayRows().GetItemCount(), 4u);
  ClickAt(CellPoint(left->GetDayList(), 0));
  EXPECT_GT(window->GetChild()->GetRightView(DisplayPane::Activities)->GetRows(0)->GetItemCount(), 0u);
}

TEST_F(DisplaySelectionTest, AnEmptyListsExplanatoryRowIsSelectedByTheBarAndShowsNothing) {
  CardSpec none;  // a card without activities
  CDispFrame* window = Open(StoreCard("EMPTY.esm", BuildCard(none)), false);
  ASSERT_NE(window, nullptr);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::Activities);
  ASSERT_EQ(left->GetDayRows().GetItemCount(), 1u);
  EXPECT_EQ(left->GetDayRows().GetItemData(0), kExplanatoryRow);
  wxCheckBox* box = left->GetSelectAllBar()->GetCheckBox();
  ClickAt(box->ClientToScreen(wxPoint(8, box->GetSize().y / 2)));
  EXPECT_TRUE(left->GetDayRows().IsSelected(0));
  EXPECT_EQ(window->GetChild()->GetRightView(DisplayPane::Activities)->GetRows(0)->GetItemCount(), 0u);
}

TEST_F(DisplaySelectionTest, EventDaysDriveTheEventsList) {
  CardSpec spec = FourDays();
  spec.events = {EventRecord(0x01, kWed + 10 * kH, kWed + 11 * kH),
                 EventRecord(0x02, kFri + 9 * kH, kFri + 9 * kH + 60),
                 EventRecord(0x05, kFri + 15 * kH, kFri + 16 * kH)};
  CDispFrame* window = Open(StoreCard("EVENTS.esm", BuildCard(spec)), false);
  ASSERT_NE(window, nullptr);
  SelectTab(window->GetChild()->GetTabs(), 1);
  CDisplayLeftView* left = window->GetChild()->GetLeftView(DisplayPane::EventsFaults);
  CDisplayRightView* right = window->GetChild()->GetRightView(DisplayPane::EventsFaults);
  ASSERT_EQ(left->GetDayRows().GetItemCount(), 2u);
  EXPECT_EQ(left->GetDayRows().GetItemText(1, 1), "2");
  ClickAt(CellPoint(left->GetDayList(), 1));
  ASSERT_EQ(right->GetShownRows()->GetItemCount(), 2u);
  EXPECT_EQ(right->GetShownRows()->GetItemText(0, 0).substr(0, 10), FormatDateText(kFri).substr(0, 10));
  ASSERT_NE(left->GetCalendar(), nullptr);  // from the first and last event day
}

}  // namespace
