#pragma once
// The month calendar of the display's left view: a column (or grid) of
// month blocks with their titles, weekday letters and days; days with data
// in orange bold, today framed, the selection highlighted, a tip per day
// from the owner. Clicks, Shift and Ctrl clicks, drags and month titles
// select days (see CalendarModel in viewer/calendar_layout.h); every
// completed selection is sent to the parent as EVT_ID_KESTRUM_CALENDAR
// (platform/ui_events.h) with the control's id as the event's id and as
// wParam, lParam NM_CLICK (-2). The parent reads the marks then.
//
//   auto* calendar = new CFPSMiniCalendarCtrl(view, calendarId);    // multiple selection, no frame
//   calendar->SetMonthYear(first.month, first.year);
//   calendar->SetMonthGrid(months, 1);
//   calendar->SetDayHasDataCallback(
//       [doc](const CalendarDate& d) { return doc->HasActivityOnDay(d.ToTime()); });
//   calendar->SetDayTextCallback(
//       [doc](const CalendarDate& d) { return doc->GetDayCalendarText(...); });
//   view->Bind(EVT_ID_KESTRUM_CALENDAR, [&](CRegisteredMessageEvent& e) {
//     int position = 0; CalendarDate day;
//     while (calendar->NextMarkedDay(position, day)) ...;
//   });
//
// Everything is painted off-screen and copied once; the calendar scrolls
// vertically by lines of 60 pixels.

#include <wx/font.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "viewer/calendar_layout.h"

// Window style bits of the calendar.
inline constexpr long kCalendarMultipleSelection = 0x0040;
inline constexpr long kCalendarNoTodayFrame = 0x0080;
inline constexpr long kCalendarNoOwnFrame = 0x0800;
// The notification code the calendar's event carries in lParam.
inline constexpr long kCalendarNmClick = -2;

// One of the calendar's four fonts.
class CFPSMiniCalendarCtrlFontInfo {
 public:
  virtual ~CFPSMiniCalendarCtrlFontInfo() = default;
  // Makes m_font from the fields, for the resolution of dc's window.
  virtual void CreateFont(const wxWindow* window);

  std::string m_strFontName;
  int m_iFontSize = 8;  // points
  bool m_bBold = false;
  bool m_bItalic = false;
  bool m_bUnderline = false;
  wxColour m_cColor;
  wxFont m_font;
};

class CFPSMiniCalendarCtrl : public wxWindow {
 public:
  using HasDataCallback = std::function<bool(const CalendarDate& day)>;
  using DayTextCallback = std::function<std::string(const CalendarDate& day)>;

  CFPSMiniCalendarCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize,
                       long style = wxVSCROLL | kCalendarMultipleSelection | kCalendarNoOwnFrame);

  // ---- what is shown (see CalendarModel) ----
  void SetMonthYear(int month, int year);
  // Rebuilds the blocks (every mark is cleared) and lays them out.
  bool SetMonthGrid(int rows, int columns);
  // 1 Sunday ... 7 Saturday; the locale's by default.
  void SetFirstWeekday(int weekday);
  int GetFirstWeekday() const { return m_model.GetFirstWeekday(); }
  void SetMultipleSelection(bool on) { m_model.SetMultipleSelection(on); }
  // Today is the local date unless a caller (a test) says otherwise.
  void SetToday(const CalendarDate& today);

  // ---- the owner's data ----
  // Asked for each day drawn: true draws it as a day with data. A callback
  // that throws counts as "no data".
  void SetDayHasDataCallback(HasDataCallback callback);
  // The tip of a day under the pointer.
  void SetDayTextCallback(DayTextCallback callback);

  // ---- marks ----
  void ClearMarks();
  bool MarkDay(const CalendarDate& date, bool mark);
  bool NextMarkedDay(int& position, CalendarDate& date) const {
    return m_model.NextMarkedDay(position, date);
  }

  // Scrolls so that the month of the date is in view, as soon as the
  // calendar has its size (a calendar on a hidden tab when it is first
  // painted).
  void ShowDay(const CalendarDate& date);

  // ---- for the owner's layout and for tests ----
  const CalendarModel& Model() const { return m_model; }
  // The size all blocks take.
  wxSize GetContentSize();
  // A day's cell and a block's title in client coordinates (as laid out for
  // the current scroll); empty when not shown.
  wxRect GetDayRect(const CalendarDate& date);
  wxRect GetTitleRect(int block);
  int GetScrollPosition() const { return m_scroller.Position(); }
  // The weekday letters in display order and the month names.
  const std::array<std::string, 7>& WeekdayLetters() const { return m_weekdayLetters; }
  const std::array<std::string, 12>& MonthNames() const { return m_monthNames; }

  // The locale's first day of the week, 1 Sunday ... 7 Saturday.
  static int FirstWeekdayFromLocale();

 protected:
  wxSize DoGetBestSize() const override;

 private:
  enum class Font { Header, Weekday, Day, DataDay };
  void EnsureMetrics();
  void LayoutBlocks();
  void UpdateScroller();
  void ScrollBy(int change);
  void Notify();
  bool HasData(const CalendarDate& day) const;
  void ReadLocaleNames();

  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnScroll(wxScrollWinEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  CFPSMiniCalendarCtrlFontInfo m_fonts[4];
  wxColour m_background;
  bool m_bTodayFrame = true;
  CalendarDate m_today;
  std::array<std::string, 12> m_monthNames;
  std::array<std::string, 7> m_weekdayLetters;
  HasDataCallback m_hasData;
  DayTextCallback m_dayText;
  CalendarModel m_model;
  CalendarScroller m_scroller;
  bool m_bFontsCreated = false;
  bool m_bSizeComputed = false;
  int m_lastDragY = 0;
  long long m_lastAutoScroll = 0;
  std::string m_shownTip;
  CalendarDate m_dayToShow;  // until the first paint
};
