/*
 * Draws a scrolling grid of month blocks and turns mouse input into a selection of days. The model
 * keeps dates, marks and rectangles, the scroller keeps the view's position, and the control
 * supplies text measurements, paints the result and tells its parent when a selection is complete.
 * Fonts and measurements are made lazily: EnsureMetrics does the work when one of its two flags is
 * clear, then UpdateScroller and LayoutBlocks place the blocks for the current scroll. Code that
 * reads cell rectangles must call LayoutBlocks first, because they are client coordinates that go
 * stale on a scroll or resize.
 */
#include "viewer/ui/mini_calendar.h"

#include <wx/datetime.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/time.h>

#include <algorithm>

#include "core/layout_rules.h"
#include "platform/ui_events.h"
#include "platform/ui_theme.h"
#include "viewer/ui/frame_3d.h"

namespace {

// The tint passes through the theme's Shade before use, so a dark desktop does not get this light
// value as it stands.
const wxColour kWeekendTint(240, 240, 255);
const wxColour kDataDay(255, 128, 0);
// Used as it is on the selection colour, while kDataDay is first adjusted to the cell's ground by
// Readable.
const wxColour kDataDayMarked(254, 221, 60);
const wxColour kTodayFrame(132, 0, 0);
// Automatic scrolling while a drag is outside the days: at most this often.
constexpr long long kAutoScrollMillis = 200;

// wxDateTime counts months from 0 and CalendarDate from 1, so January comes back as 0 and is
// stored as 1.
CalendarDate TodayDate() {
  const wxDateTime now = wxDateTime::Today();
  return CalendarDate{now.GetYear(), static_cast<int>(now.GetMonth()) + 1, now.GetDay()};
}

// The right and bottom edges are exclusive: left 10 and right 30 give a width of 20.
wxRect ToWx(const CalendarRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// Changing a field has no effect on drawing until this runs again, which EnsureMetrics does only
// while m_bFontsCreated is false.
void CFPSMiniCalendarCtrlFontInfo::CreateFont(const wxWindow* /*window*/) {
  // Points are device-independent in wx: the toolkit scales them to the
  // screen the window is on.
  wxFontInfo info(m_iFontSize);
  info.FaceName(wxString::FromUTF8(m_strFontName)).Bold(m_bBold).Italic(m_bItalic).Underlined(m_bUnderline);
  m_font = wxFont(info);
}

// The calendar's own style bits are removed before the style reaches the base class, since wx
// gives its own meanings to window style bits. They are read from the unmasked style further down.
CFPSMiniCalendarCtrl::CFPSMiniCalendarCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style)
    : wxWindow(parent, id, pos, size,
               (style & ~(kCalendarMultipleSelection | kCalendarNoTodayFrame | kCalendarNoOwnFrame)) |
                   ((style & kCalendarNoOwnFrame) ? wxBORDER_NONE : wxBORDER_THEME) | wxWANTS_CHARS) {
  // wxBufferedPaintDC expects this style: the system then erases nothing beforehand, and OnPaint
  // must fill the whole client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The faces the calendar was drawn for where the desktop has it; else the
  // desktop's own interface font at its own size.
  const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const bool tahoma = wxFontEnumerator::IsValidFacename("Tahoma");
  for (auto& font : m_fonts) {
    font.m_strFontName = tahoma ? "Tahoma" : gui.GetFaceName().utf8_string();
    font.m_iFontSize = tahoma ? 8 : std::max(gui.GetPointSize(), 1);
    font.m_cColor = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  }
  // The bold font also draws the weekday letters, so a change here alters both.
  m_fonts[static_cast<int>(Font::DataDay)].m_bBold = true;
  m_background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  m_bTodayFrame = (style & kCalendarNoTodayFrame) == 0;
  m_model.SetMultipleSelection((style & kCalendarMultipleSelection) != 0);
  // The weekday and the month are set before the grid, because SetMonthGrid builds the blocks from
  // them. ReadLocaleNames follows for the same reason: it orders the letters by the model's first
  // weekday.
  m_model.SetFirstWeekday(FirstWeekdayFromLocale());
  m_today = TodayDate();
  m_model.SetMonthYear(m_today.month, m_today.year);
  m_model.SetMonthGrid(1, 1);
  ReadLocaleNames();

  Bind(wxEVT_PAINT, &CFPSMiniCalendarCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CFPSMiniCalendarCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CFPSMiniCalendarCtrl::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CFPSMiniCalendarCtrl::OnMotion, this);
  Bind(wxEVT_MOUSEWHEEL, &CFPSMiniCalendarCtrl::OnWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFPSMiniCalendarCtrl::OnCaptureLost, this);
  // One handler takes all the scroll events and tells them apart by type; both thumb events end in
  // its last branch.
  for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                           wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CFPSMiniCalendarCtrl::OnScroll, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skipping lets the toolkit's own size handling run as well. The scroll range depends on the
    // client height and the layout on its width, so both are refreshed here.
    event.Skip();
    UpdateScroller();
    Refresh(false);
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    if (!m_shownTip.empty()) {
      UnsetToolTip();
      // Forgetting the text matters: OnMotion sets a tip only when it differs from m_shownTip, so
      // re-entering on the same day would otherwise show none.
      m_shownTip.clear();
    }
  });
  // A new desktop font or colour scheme: fonts and sizes are made again.
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    event.Skip();
    // Nothing is rebuilt here; the next paint reaches EnsureMetrics through LayoutBlocks and finds
    // the flags clear.
    m_bFontsCreated = m_bSizeComputed = false;
    Refresh();
  });
}

// wx numbers Sunday 0 and the model numbers it 1, so a locale that starts on Monday gives 1 + 1 =
// 2.
int CFPSMiniCalendarCtrl::FirstWeekdayFromLocale() {
  wxDateTime::WeekDay first = wxDateTime::Sun;
  if (!wxDateTime::GetFirstWeekDay(&first)) return 2;  // the standard's week: Monday
  return static_cast<int>(first) + 1;
}

void CFPSMiniCalendarCtrl::ReadLocaleNames() {
  for (int i = 0; i < 7; ++i) {
    // Converts back to wx's numbering from 0 and wraps at the week's end. With Monday first (2), i
    // = 0 gives 1, Monday, and i = 6 gives 7 % 7 = 0, Sunday.
    const auto day = static_cast<wxDateTime::WeekDay>((m_model.GetFirstWeekday() - 1 + i) % 7);
    m_weekdayLetters[static_cast<std::size_t>(i)] =
        Utf8Head(wxDateTime::GetWeekDayName(day, wxDateTime::Name_Full).utf8_string(), 1);
  }
  for (int m = 0; m < 12; ++m)
    m_monthNames[static_cast<std::size_t>(m)] =
        wxDateTime::GetMonthName(static_cast<wxDateTime::Month>(m), wxDateTime::Name_Full).utf8_string();
}

// ---- settings ----

void CFPSMiniCalendarCtrl::SetMonthYear(int month, int year) { m_model.SetMonthYear(month, year); }

// A grid the model refuses leaves the layout and the picture untouched.
bool CFPSMiniCalendarCtrl::SetMonthGrid(int rows, int columns) {
  if (!m_model.SetMonthGrid(rows, columns)) return false;
  m_bSizeComputed = false;
  UpdateScroller();
  // wx caches the best size, and a new grid changes the content that DoGetBestSize measures.
  InvalidateBestSize();
  Refresh();
  return true;
}

// The letters are read after the model has the new weekday, since their order comes from it.
// Setting the same grid again rebuilds the blocks with the new column order, which also clears the
// marks.
void CFPSMiniCalendarCtrl::SetFirstWeekday(int weekday) {
  m_model.SetFirstWeekday(weekday);
  ReadLocaleNames();
  m_model.SetMonthGrid(m_model.GetRows(), m_model.GetColumns());
  m_bSizeComputed = false;
  Refresh();
}

void CFPSMiniCalendarCtrl::SetToday(const CalendarDate& today) {
  m_today = today;
  Refresh();
}

void CFPSMiniCalendarCtrl::SetDayHasDataCallback(HasDataCallback callback) {
  m_hasData = std::move(callback);
  Refresh();
}

// No repaint is needed: the text is asked for only when the pointer moves over a day.
void CFPSMiniCalendarCtrl::SetDayTextCallback(DayTextCallback callback) { m_dayText = std::move(callback); }

void CFPSMiniCalendarCtrl::ClearMarks() {
  m_model.ClearMarks();
  Refresh();
}

// Returns false, without a repaint, when the model does not find the day.
bool CFPSMiniCalendarCtrl::MarkDay(const CalendarDate& date, bool mark) {
  const bool found = m_model.MarkDay(date, mark);
  if (found) Refresh();
  return found;
}

// Runs for each day cell painted, so the owner's callback should be quick. Exceptions stop here
// because they must not leave a paint handler.
bool CFPSMiniCalendarCtrl::HasData(const CalendarDate& day) const {
  if (!m_hasData) return false;
  try {
    return m_hasData(day);
  } catch (...) {
    return false;  // an owner that fails has no data to show for the day
  }
}

// ---- geometry ----

void CFPSMiniCalendarCtrl::EnsureMetrics() {
  if (!m_bFontsCreated) {
    for (auto& font : m_fonts) font.CreateFont(this);
    m_bFontsCreated = true;
    m_bSizeComputed = false;
  }
  if (m_bSizeComputed) return;
  wxClientDC dc(this);
  auto measureWith = [&dc](const wxFont& font) {
    // Each function sets its own font first, because they share one device context and may be
    // called in any order. They hold that context by reference, so they must not outlive this
    // call.
    return [&dc, font](const std::string& text) {
      dc.SetFont(font);
      const wxSize s = dc.GetTextExtent(wxString::FromUTF8(text));
      return CalendarTextSize{s.GetWidth(), s.GetHeight()};
    };
  };
  const CalendarMetrics metrics = ComputeCalendarMetrics(
      measureWith(m_fonts[static_cast<int>(Font::Day)].m_font),
      measureWith(m_fonts[static_cast<int>(Font::DataDay)].m_font),
      measureWith(m_fonts[static_cast<int>(Font::Weekday)].m_font),
      measureWith(m_fonts[static_cast<int>(Font::Header)].m_font), m_monthNames, m_model.GetYear());
  // This first layout gives the content height that UpdateScroller needs; UpdateScroller then lays
  // out again for the position it settles on.
  m_model.Layout(metrics, GetClientSize().GetWidth(), m_scroller.Position());
  // Must be set before UpdateScroller, which does nothing while it is false. It also ends the
  // circle through LayoutBlocks, whose call back into EnsureMetrics now returns immediately.
  m_bSizeComputed = true;
  UpdateScroller();
}

// Reuses the stored measurements and only moves the rectangles, which makes it cheap enough for
// each mouse move.
void CFPSMiniCalendarCtrl::LayoutBlocks() {
  EnsureMetrics();
  m_model.Layout(m_model.Metrics(), GetClientSize().GetWidth(), m_scroller.Position());
}

wxSize CFPSMiniCalendarCtrl::GetContentSize() {
  EnsureMetrics();
  const CalendarTextSize size = m_model.ContentSize();
  return wxSize(size.width, size.height);
}

// Asking for the size may create fonts and measure text, hence the cast from const. The height is
// limited to three blocks and the rest is scrolled: content 1560 high with blocks of 130 asks for
// 390.
wxSize CFPSMiniCalendarCtrl::DoGetBestSize() const {
  auto* self = const_cast<CFPSMiniCalendarCtrl*>(this);
  const wxSize content = self->GetContentSize();
  const int scrollbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  return wxSize(content.GetWidth() + std::max(scrollbar, 0),
                std::min(content.GetHeight(), self->m_model.Metrics().blockHeight * 3));
}

// The rectangle may lie outside the window when the day is scrolled out of view; only a day in
// none of the blocks gives an empty one.
wxRect CFPSMiniCalendarCtrl::GetDayRect(const CalendarDate& date) {
  LayoutBlocks();
  for (const auto& block : m_model.Blocks())
    for (const auto& cell : block.cells)
      if (cell.date == date) return ToWx(cell.rect);
  return {};
}

wxRect CFPSMiniCalendarCtrl::GetTitleRect(int block) {
  LayoutBlocks();
  if (block < 0 || static_cast<std::size_t>(block) >= m_model.Blocks().size()) return {};
  return ToWx(m_model.Blocks()[static_cast<std::size_t>(block)].title);
}

// The request stays pending in m_dayToShow until OnPaint clears it. Before the first measurement
// UpdateScroller returns at once, so the scroll then happens at the first paint.
void CFPSMiniCalendarCtrl::ShowDay(const CalendarDate& date) {
  m_dayToShow = date;
  UpdateScroller();
  Refresh(false);
}

// Brings the scroller, the window's scroll bar and the rectangles into line with the current size.
// It relies on measured content and leaves everything alone before that.
void CFPSMiniCalendarCtrl::UpdateScroller() {
  if (!m_bSizeComputed) return;
  const int page = GetClientSize().GetHeight();
  m_scroller.Update(page, m_model.ContentSize().height);
  if (m_dayToShow.IsValid() && page > 0) {
    const int position = m_model.ScrollPositionShowing(m_dayToShow, page);
    // A negative position means there is nowhere to scroll to, and the view stays where it is.
    if (position >= 0) m_scroller.ScrollTo(position);
  }
  if (m_scroller.Active()) {
    SetScrollbar(wxVERTICAL, m_scroller.Position(), m_scroller.Page(), m_scroller.Display());
  } else {
    // A range of zero removes the scroll bar.
    SetScrollbar(wxVERTICAL, 0, 0, 0);
  }
  LayoutBlocks();
}

// The scroller has already moved when this is called; change is only the distance it reports. Zero
// means that it stood at its limit, so the redraw is saved.
void CFPSMiniCalendarCtrl::ScrollBy(int change) {
  if (change == 0) return;
  SetScrollPos(wxVERTICAL, m_scroller.Position());
  LayoutBlocks();
  Refresh(false);
}

// ---- painting ----

void CFPSMiniCalendarCtrl::OnPaint(wxPaintEvent&) {
  // Once seen, the calendar stays where the user scrolls it.
  if (m_dayToShow.IsValid() && GetClientSize().GetHeight() > 0) {
    // UpdateScroller does nothing until the sizes are known, so the measuring has to come first.
    EnsureMetrics();
    UpdateScroller();
    m_dayToShow = CalendarDate{};
  }
  wxBufferedPaintDC dc(this);
  LayoutBlocks();
  const wxSize client = GetClientSize();
  dc.SetBackground(wxBrush(m_background));
  dc.Clear();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const CalendarMetrics& m = m_model.Metrics();
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  const wxColour weekendTint = platform::theme::Shade(kWeekendTint);
  const auto& header = m_fonts[static_cast<int>(Font::Header)];
  const auto& weekday = m_fonts[static_cast<int>(Font::Weekday)];
  const auto& day = m_fonts[static_cast<int>(Font::Day)];
  const auto& data = m_fonts[static_cast<int>(Font::DataDay)];

  for (const CalendarMonthBlock& block : m_model.Blocks()) {
    // Only the blocks in view are painted: a calendar of a long file holds
    // a block for each of its months.
    if (block.frame.top + m.blockHeight < 0 || block.frame.top > client.GetHeight()) continue;
    // Only the title strip, not the whole block, gets the button face and the 3D edge.
    const wxRect frame(block.frame.left, block.frame.top, block.frame.right - block.frame.left,
                       m.headerHeight);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(frame);
    Draw3DFrame(dc, frame, light, shadow);
    dc.SetFont(header.m_font);
    dc.SetTextForeground(header.m_cColor);
    const wxString title = wxString::FromUTF8(m_monthNames[static_cast<std::size_t>(block.month - 1)] + " " +
                                              std::to_string(block.year));
    dc.DrawLabel(title,
                 wxRect(frame.GetLeft() + 1, frame.GetTop() + 1, m.blockWidth - 11, m.headerHeight - 3),
                 wxALIGN_CENTER);

    // The weekday letters, in the data-day font, over a thin rule.
    const CalendarRect& row = block.weekdayRow;
    dc.SetFont(data.m_font);
    dc.SetTextForeground(weekday.m_cColor);
    for (int i = 0; i < 7; ++i) {
      // Columns are cellWidth + 5 apart: with cells 15 wide the letters start at 0, 20 and 40 from
      // the row's left.
      const wxRect letter(row.left + i * (m.cellWidth + 5), row.top + 1, m.cellWidth, m.letterHeight + 1);
      dc.DrawLabel(wxString::FromUTF8(m_weekdayLetters[static_cast<std::size_t>(i)]), letter,
                   wxALIGN_RIGHT | wxALIGN_BOTTOM);
    }
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(row.left, row.top + m.letterHeight + 3, row.right, row.top + m.letterHeight + 3);

    for (const CalendarDayCell& cell : block.cells) {
      // A cell without a valid date stands for no day and stays blank.
      if (!cell.date.IsValid()) continue;
      const wxRect text = ToWx(cell.text);
      // The fill reaches 3 pixels left of the text and 2 beyond its right: a text at 20 with a
      // width of 15 is filled from 17 to 37.
      const wxRect fill(text.GetLeft() - 3, text.GetTop(), m.cellWidth + 5, m.cellHeight + 3);
      const int dow = cell.date.Weekday();
      dc.SetPen(*wxTRANSPARENT_PEN);
      // The cell's ground, and its text made to read on it (the orange of a
      // data day too, on white or on a dark theme's weekend shade); a
      // marked cell is the theme's selection, its text the theme's.
      const bool weekend = dow == 1 || dow == 7;
      // A mark wins over the weekend tint. The chosen ground also decides the text colour below,
      // so the two must stay together.
      const wxColour ground = cell.marked ? highlight : weekend ? weekendTint : m_background;
      // Plain weekdays need no fill, as Clear has already painted that background.
      if (cell.marked || weekend) {
        dc.SetBrush(wxBrush(ground));
        dc.DrawRectangle(fill);
      }
      if (HasData(cell.date)) {
        dc.SetFont(data.m_font);
        dc.SetTextForeground(cell.marked ? kDataDayMarked : platform::theme::Readable(kDataDay, ground));
      } else {
        dc.SetFont(day.m_font);
        dc.SetTextForeground(cell.marked ? highlightText : platform::theme::Readable(day.m_cColor, ground));
      }
      dc.DrawLabel(std::to_string(cell.date.day), text, wxALIGN_RIGHT | wxALIGN_BOTTOM);
      // Drawn last with an empty brush, so the frame lies over the fill and leaves the number
      // visible.
      if (m_bTodayFrame && cell.date == m_today) {
        dc.SetPen(wxPen(kTodayFrame));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(text.GetLeft() - 2, text.GetTop() + 1, m.cellWidth + 3, m.cellHeight + 1);
      }
    }
  }
}

// ---- the mouse ----

void CFPSMiniCalendarCtrl::Notify() {
  // The parent handles the event before this returns, so the marks it reads are those of the
  // selection just completed.
  CRegisteredMessageEvent event(EVT_ID_KESTRUM_CALENDAR, GetId());
  event.SetEventObject(this);
  event.wParam = GetId();
  event.lParam = kCalendarNmClick;
  if (wxWindow* parent = GetParent()) parent->ProcessWindowEvent(event);
}

void CFPSMiniCalendarCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  // The hit test compares the pointer with the cell rectangles, so they must match the current
  // scroll.
  LayoutBlocks();
  const CalendarModel::Input input =
      m_model.ButtonDown(event.GetX(), event.GetY(), event.ShiftDown(), event.ControlDown());
  // Capture keeps a drag's events coming when the pointer leaves the window, which the automatic
  // scrolling depends on. It is taken only once, since wx counts captures and each needs its
  // release.
  if (input.capture && !HasCapture()) CaptureMouse();
  m_lastDragY = event.GetY();
  if (input.repaint) Refresh(false);
  if (input.notify) Notify();
}

void CFPSMiniCalendarCtrl::OnLeftUp(wxMouseEvent&) {
  if (HasCapture()) ReleaseMouse();
  const CalendarModel::Input input = m_model.ButtonUp();
  if (input.repaint) Refresh(false);
  if (input.notify) Notify();
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone
// here, so it must not be released again.
void CFPSMiniCalendarCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The drag ends where it was; the owner still learns the selection.
  const CalendarModel::Input input = m_model.ButtonUp();
  if (input.repaint) Refresh(false);
  if (input.notify) Notify();
}

// During a drag the pointer extends the selection or scrolls the view, and tips are left alone;
// otherwise it only chooses the tip.
void CFPSMiniCalendarCtrl::OnMotion(wxMouseEvent& event) {
  LayoutBlocks();
  const int x = event.GetX();
  const int y = event.GetY();
  if (m_model.IsDragging()) {
    if (m_model.HitDay(x, y)) {
      if (m_model.Drag(x, y).repaint) Refresh(false);
    } else {
      // Outside the days: above or below the window the view follows the
      // pointer a line at a time while it keeps going that way.
      const long long now = wxGetLocalTimeMillis().GetValue();
      const int height = GetClientSize().GetHeight();
      int change = 0;
      if (now - m_lastAutoScroll >= kAutoScrollMillis) {
        // Moving from -5 to -8 scrolls up, while moving from -8 back to -3 does not, so a pointer
        // on its way back stops the scrolling.
        if (y < 0 && y <= m_lastDragY && m_scroller.Position() > 0) change = m_scroller.ScrollLines(-1);
        if (y > height && y >= m_lastDragY) change = m_scroller.ScrollLines(1);
      }
      if (change != 0) {
        // The waiting time restarts only after a real scroll; an attempt at the limit does not
        // delay the next one.
        m_lastAutoScroll = now;
        ScrollBy(change);
      }
    }
    m_lastDragY = y;
    return;
  }
  // The tip of the day under the pointer.
  const CalendarDayCell* cell = m_model.HitDay(x, y);
  std::string tip;
  if (cell && m_dayText) {
    try {
      tip = m_dayText(cell->date);
    } catch (...) {
      tip.clear();
    }
  }
  // Setting a tip on each mouse move would disturb the one on screen, so only a changed text is
  // passed on.
  if (tip != m_shownTip) {
    m_shownTip = tip;
    if (tip.empty()) {
      UnsetToolTip();
    } else {
      SetToolTip(wxString::FromUTF8(tip));
    }
  }
}

void CFPSMiniCalendarCtrl::OnWheel(wxMouseEvent& event) {
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
  // The value -1 tells the scroller that the wheel is set to move by pages rather than by lines.
  const int lines = event.IsPageScroll() ? -1 : event.GetLinesPerAction();
  ScrollBy(m_scroller.Wheel(event.GetWheelRotation(), lines));
}

void CFPSMiniCalendarCtrl::OnScroll(wxScrollWinEvent& event) {
  if (event.GetOrientation() != wxVERTICAL) return;
  const wxEventType type = event.GetEventType();
  int change = 0;
  if (type == wxEVT_SCROLLWIN_LINEUP) {
    change = m_scroller.ScrollLines(-1);
  } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
    change = m_scroller.ScrollLines(1);
  } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
    change = m_scroller.ScrollPages(-1);
  } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
    change = m_scroller.ScrollPages(1);
  } else if (type == wxEVT_SCROLLWIN_TOP) {
    change = m_scroller.ScrollTo(0);
  } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
    change = m_scroller.ScrollTo(m_scroller.Display());
  } else {
    // Thumb tracking and release carry the wanted position, so the view follows the thumb while it
    // is dragged.
    change = m_scroller.ScrollTo(event.GetPosition());
  }
  ScrollBy(change);
}
