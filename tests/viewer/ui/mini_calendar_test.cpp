// The calendar window under synthesised mouse input: clicks on days, with
// Shift and Ctrl, drags, month titles and the weekday row; its
// notifications, tips, wheel, the locale's first weekday, and a look at it.

#include "viewer/ui/mini_calendar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <clocale>
#include <set>

#include "platform/ui_events.h"
#include "support/temp_folder.h"
#include "support/ui/input.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

// Each test gets a calendar in a panel, and the panel, as the calendar's parent, receives its
// notifications. Date, first weekday, month grid and day data are all pinned, so the expected days
// don't depend on the machine's clock or locale.
class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    m_frame = new wxFrame(nullptr, wxID_ANY, "Kestrum - Calendar", wxPoint(30, 30), wxSize(260, 420));
    m_view = new wxPanel(m_frame);
    m_calendar = new CFPSMiniCalendarCtrl(m_view, 4242);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_calendar, 1, wxEXPAND);
    m_view->SetSizer(sizer);
    // wParam carries the control's id and lParam the notification code. Counting the calls lets a
    // test prove that one gesture sends one notification, however many days it marks.
    m_view->Bind(EVT_ID_KESTRUM_CALENDAR, [this](CRegisteredMessageEvent& e) {
      ++m_notified;
      m_lastId = static_cast<int>(e.wParam);
      m_lastCode = static_cast<long>(e.lParam);
    });
    // Weekdays count from 1 for Sunday, so 2 puts Monday in the first column.
    m_calendar->SetFirstWeekday(2);
    m_calendar->SetToday({2024, 3, 13});
    m_calendar->SetMonthYear(3, 2024);
    m_calendar->SetMonthGrid(3, 1);
    const std::set<CalendarDate> data = {{2024, 3, 4},  {2024, 3, 5},  {2024, 3, 6}, {2024, 3, 11},
                                         {2024, 3, 12}, {2024, 3, 19}, {2024, 4, 2}};
    // Both callbacks copy the set, because it is local to SetUp and they are called long after it
    // returns.
    m_calendar->SetDayHasDataCallback([data](const CalendarDate& d) { return data.count(d) > 0; });
    m_calendar->SetDayTextCallback([data](const CalendarDate& d) {
      return data.count(d) ? std::to_string(d.day * 10) + " km" : std::string("(no data)");
    });
    m_frame->Show();
    Pump(300);
  }
  void TearDown() override {
    // m_frame is still null when SetUp skipped for want of a display. Destroy only schedules the
    // deletion, so the pump afterwards lets it happen before the next test.
    if (m_frame) m_frame->Destroy();
    Pump(30);
  }
  // The simulator works in screen coordinates, while the calendar gives its rectangles in client
  // ones.
  wxPoint Screen(const wxRect& r) const {
    return m_calendar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  }
  // The day must be in a month on show. A failed ASSERT leaves only this helper, so the test
  // itself goes on without the click.
  void ClickDay(int month, int day, int modifiers = wxMOD_NONE) {
    const wxRect r = m_calendar->GetDayRect({2024, month, day});
    ASSERT_FALSE(r.IsEmpty()) << month << "/" << day;
    ClickAt(Screen(r), modifiers);
  }
  std::string Marked() const {
    std::string out;
    int position = 0;
    CalendarDate date;
    // position is the iteration's cursor: it starts at 0 and NextMarkedDay advances it until no
    // marked day is left.
    while (m_calendar->NextMarkedDay(position, date))
      out += (out.empty() ? "" : ",") + std::to_string(date.month) + "/" + std::to_string(date.day);
    return out;
  }

  wxFrame* m_frame = nullptr;
  wxPanel* m_view = nullptr;
  CFPSMiniCalendarCtrl* m_calendar = nullptr;
  int m_notified = 0;
  int m_lastId = 0;
  long m_lastCode = 0;
};

TEST_F(CalendarTest, ClicksShiftAndCtrlSelectDays) {
  ClickDay(3, 10);
  EXPECT_EQ(Marked(), "3/10");
  EXPECT_EQ(m_notified, 1);
  EXPECT_EQ(m_lastId, 4242);
  EXPECT_EQ(m_lastCode, kCalendarNmClick);
  ClickDay(3, 7, wxMOD_SHIFT);  // before the first click: the days between all the same
  EXPECT_EQ(Marked(), "3/7,3/8,3/9,3/10");
  // Ctrl toggles a single day and leaves the others: the 8th was marked and goes, the 25th below
  // was not and is added.
  ClickDay(3, 8, wxMOD_CONTROL);
  EXPECT_EQ(Marked(), "3/7,3/9,3/10");
  ClickDay(3, 25, wxMOD_CONTROL);
  EXPECT_EQ(Marked(), "3/7,3/9,3/10,3/25");
  EXPECT_EQ(m_notified, 4);
  // A click without a modifier replaces the whole selection, here across a month border.
  ClickDay(4, 3);
  EXPECT_EQ(Marked(), "4/3");
}

TEST_F(CalendarTest, DragTitleAndWeekdayRow) {
  wxUIActionSimulator sim;
  // The drag runs backwards and its stops skip the 19th, 17th and 15th. They are marked all the
  // same, so the range is filled from the starting day and not from the days touched.
  sim.MouseMove(Screen(m_calendar->GetDayRect({2024, 3, 20})));
  Pump(40);
  sim.MouseDown();
  Pump(60);
  for (int day : {18, 16, 14}) {
    sim.MouseMove(Screen(m_calendar->GetDayRect({2024, 3, day})));
    Pump(60);
  }
  EXPECT_EQ(m_notified, 0);  // told when the button comes up
  sim.MouseUp();
  Pump(100);
  EXPECT_EQ(Marked(), "3/14,3/15,3/16,3/17,3/18,3/19,3/20");
  EXPECT_EQ(m_notified, 1);

  // April's title: the whole month, one notification.
  ClickAt(Screen(m_calendar->GetTitleRect(1)));
  EXPECT_EQ(m_notified, 2);
  int position = 0;
  CalendarDate date;
  int april = 0;
  while (m_calendar->NextMarkedDay(position, date)) april += date.month == 4;
  EXPECT_EQ(april, 30);
  // The title click replaced the dragged days instead of adding to them.
  EXPECT_FALSE(m_calendar->Model().IsMarked({2024, 3, 14}));

  // The weekday letters are neither a day nor a title: nothing changes.
  const CalendarRect row = m_calendar->Model().Blocks()[0].weekdayRow;
  ClickAt(m_calendar->ClientToScreen(wxPoint(row.left + 10, row.top + 4)));
  EXPECT_EQ(m_notified, 2);
  EXPECT_TRUE(m_calendar->Model().IsMarked({2024, 4, 30}));
}

TEST_F(CalendarTest, TipsWheelAndLook) {
  wxUIActionSimulator sim;
  // The 4th has data, so its text is 4 * 10 = "40 km"; the 9th has none. Tips follow the mouse
  // events, hence the polling.
  sim.MouseMove(Screen(m_calendar->GetDayRect({2024, 3, 4})));
  EXPECT_TRUE(
      PumpUntil([&] { return m_calendar->GetToolTip() && m_calendar->GetToolTipText() == "40 km"; }, 3000));
  sim.MouseMove(Screen(m_calendar->GetDayRect({2024, 3, 9})));
  EXPECT_TRUE(PumpUntil([&] { return m_calendar->GetToolTipText() == "(no data)"; }, 3000));

  // Three months are taller than the window: the wheel scrolls a line a notch.
  ASSERT_GT(m_calendar->GetContentSize().GetHeight(), m_calendar->GetClientSize().GetHeight());
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.m_wheelRotation = -120;
  wheel.m_wheelDelta = 120;
  wheel.m_linesPerAction = 3;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  // The event is handled inside this call, so no pump is needed. One notch down (-120 of a delta
  // of 120) moves the view by 60, and the opposite notch returns it to the top.
  m_calendar->ProcessWindowEvent(wheel);
  EXPECT_EQ(m_calendar->GetScrollPosition(), 60);
  wheel.m_wheelRotation = 120;
  m_calendar->ProcessWindowEvent(wheel);
  EXPECT_EQ(m_calendar->GetScrollPosition(), 0);

  // A selection, days with data and today's frame, for a person to look at.
  ClickDay(3, 11);
  ClickDay(3, 15, wxMOD_SHIFT);
  ClickDay(3, 27, wxMOD_CONTROL);
  // The pointer leaves the frame so that no tip covers the picture.
  sim.MouseMove(m_frame->GetScreenRect().GetBottomRight() + wxPoint(20, 20));
  Pump(100);
  EXPECT_TRUE(SaveScreenshot(m_frame, "calendar_marked_days"));
}

TEST(CalendarLocale, FirstWeekdayAndLettersFollowTheLocale) {
  KESTRUM_REQUIRE_DISPLAY();
  // The name is copied into a string because a later setlocale may overwrite the buffer it
  // returns. Both ways out of the test below restore it, since the locale belongs to the whole
  // process.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  // The C locale's week begins on Sunday.
  EXPECT_EQ(CFPSMiniCalendarCtrl::FirstWeekdayFromLocale(), 1);

  TempFolder locales;
  const int made = std::system(
      ("localedef -c -i de_DE -f UTF-8 " + locales.Path() + "/de_DE.UTF-8 >/dev/null 2>&1").c_str());
  // glibc looks for compiled locales under LOCPATH, so it must be set before setlocale asks for
  // the new one.
  ScopedEnv path("LOCPATH", locales.Path());
  if (made != 0 || std::setlocale(LC_TIME, "de_DE.UTF-8") == nullptr) {
    std::setlocale(LC_TIME, before.c_str());
    GTEST_SKIP() << "no German locale can be made here (localedef)";
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "locale");
  // Made only after the locale is switched: no setter is called, so the weekday, letters and month
  // names checked here come from the locale alone.
  auto* calendar = new CFPSMiniCalendarCtrl(frame, wxID_ANY);
  EXPECT_EQ(calendar->GetFirstWeekday(), 2);  // Monday first
  EXPECT_EQ(calendar->WeekdayLetters()[0], "M");
  EXPECT_EQ(calendar->WeekdayLetters()[1], "D");  // Dienstag
  EXPECT_EQ(calendar->WeekdayLetters()[6], "S");
  EXPECT_EQ(calendar->MonthNames()[2], "März");
  calendar->SetMonthYear(9, 2024);  // begins on a Sunday: the last column
  calendar->SetMonthGrid(1, 1);
  // With Monday first, Sunday the 1st is the seventh cell of the first row, index 6.
  EXPECT_EQ(calendar->Model().Blocks()[0].cells[6].date, (CalendarDate{2024, 9, 1}));
  frame->Destroy();
  std::setlocale(LC_TIME, before.c_str());
}

}  // namespace
