/*
 * Shows the days that hold a pane's data as a list and, where a period is known, as a calendar,
 * and turns the user's choice of days into the document's day selection. One row model, m_days,
 * holds the rows and their selection; the calendar's marks are copied from it or, after a click in
 * the calendar, copied back into it. Each change of the selection goes to the document first, and
 * then the right view, if there is one, refills from the document. OnInitialUpdate has to run
 * before the other methods have anything to work on.
 */
#include "viewer/ui/display_left_view.h"

#include <wx/sizer.h>

#include <algorithm>

#include "core/ui/fonts.h"
#include "core/ui/layout_ui.h"
#include "platform/ui_events.h"
#include "resources/resource_ids.h"
#include "viewer/display_rules.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_filter.h"
#include "viewer/ui/display_right_view.h"
#include "viewer/ui/flat_splitter.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/mini_calendar.h"
#include "viewer/ui/my_list_ctrl.h"
#include "viewer/ui/tab_pages.h"

namespace {

// Room around the day list in the view: the tab page's frame and the list's
// scroll bar.
constexpr int kListMargin = 60;
// Page positions in the notebook, so they must match the order of the tabs in m_spec.tabs.
constexpr int kListTab = 0;
constexpr int kCalendarTab = 1;

}  // namespace

CDisplayLeftView::CDisplayLeftView(wxWindow* parent, CDisplayFrame& frame, DisplayPane pane)
    : wxPanel(parent, wxID_ANY), m_frame(frame), m_pane(pane) {}

CDisplayRightView* CDisplayLeftView::GetRightView() const { return m_frame.GetRightView(m_pane); }

void CDisplayLeftView::OnInitialUpdate(CKestrumhDoc& document, const RelatedFiles& files) {
  if (m_pTabs != nullptr) return;  // set up once
  m_pDocument = &document;
  CKestrumhDocCore& core = document.Core();
  const bool vu = core.IsVU();
  m_spec = LeftPane(vu, m_pane);

  m_pTabs = CreateTabControl(this, m_spec.tabs, m_spec.tabKey, 6);

  // The day list.
  wxWindow* listPage = m_pTabs->GetPage(kListTab);
  m_pDayList = new CMyListCtrl(listPage, IDC_DAY_LIST, CMyListCtrl::SelectionMode::Multiple);
  if (g_MainFont.IsOk()) m_pDayList->SetFont(g_MainFont);
  InsertListColumns(m_pDayList, m_spec.dayColumns, m_spec.columnKey, false);
  // Weekend rows in the weekend colour, no striping.
  m_pDayList->SetDrawStyle(m_spec.dayColumns, 1, false);
  // The list works on this member model, which is filled only further down; RowsChanged then tells
  // the control about the new rows.
  m_pDayList->SetModel(&m_days);
  AddPageContent(listPage, m_pDayList);
  m_pDayList->Bind(EVT_REPORT_SELECTION_CHANGED, [this](wxListEvent&) { OnDayListChanged(); });
  m_pDayList->Bind(EVT_REPORT_ITEM_ACTIVATED, [this](wxListEvent&) { OnDayListChanged(); });

  m_pSelectAll = new CActivityFilter(listPage);
  // SelectAllDays sets the box itself, through SetChecked, which does not call back, so the two
  // cannot loop.
  m_pSelectAll->m_onSelectAll = [this](bool all) { SelectAllDays(all); };

  // Ctrl+A anywhere in the view chooses every day.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // Ctrl+A can arrive as the letter or as control character 1. Returning without Skip keeps the
    // key from also reaching the focused control. The modifiers must be Ctrl alone, so
    // Ctrl+Shift+A passes on.
    if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'A' || event.GetKeyCode() == 1)) {
      SelectAllDays(true);
      return;
    }
    event.Skip();
  });
  m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    // Notebook events travel up through parent windows, so one sent by a notebook nested in a page
    // must not switch or save this one.
    if (event.GetEventObject() == m_pTabs) {
      ShowTab();
      SaveTabView(m_pTabs, m_spec.tabKey);
    }
    event.Skip();
  });

  // The days of the pane's data.
  switch (m_pane) {
    case DisplayPane::Activities:
      core.FillActivityDayList(m_days);
      break;
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
      core.FillEventDayList(m_days, m_pane == DisplayPane::Overspeed);
      break;
    case DisplayPane::SpeedSessions:
      core.FillSpeedDayList(m_days);
      break;
  }
  m_pDayList->RowsChanged();
  m_pDayList->FitColumnsToContent(false);
  // The calendar: every day of the list, and the whole downloadable period
  // of a vehicle unit (or the pane's date range) where that is wider.
  bool havePeriod = false;
  int64_t periodStart = 0;
  int64_t periodEnd = 0;
  switch (m_pane) {
    case DisplayPane::Activities:
      if (files.found) {
        havePeriod = true;
        periodStart = files.record.m_tPeriodStart;
        periodEnd = files.record.m_tPeriodEnd;
      }
      break;
    case DisplayPane::EventsFaults:
    case DisplayPane::Overspeed:
    case DisplayPane::SpeedSessions: {
      // The document fills both ends of the range. When it reports none, havePeriod is false and
      // no calendar is made.
      uint32_t a = 0;
      uint32_t b = 0;
      havePeriod = m_pane == DisplayPane::SpeedSessions
                       ? core.GetSpeedDateRange(a, b)
                       : core.GetEventDateRange(a, b, m_pane == DisplayPane::Overspeed);
      periodStart = a;
      periodEnd = b;
      break;
    }
  }
  // A file the store does not know (no period) has no calendar.
  const CalendarSpan span = CalendarSpanOf(ListDays(false), havePeriod, periodStart, periodEnd);
  // Without a period, a span to show or a second tab, m_pCalendar stays null, and the methods that
  // use it test for that.
  if (havePeriod && span.Shown() && m_pTabs->GetPageCount() > kCalendarTab) {
    wxWindow* calendarPage = m_pTabs->GetPage(kCalendarTab);
    m_pCalendar = new CFPSMiniCalendarCtrl(calendarPage, wxID_ANY);
    const CalendarDate start = CalendarDate::FromTime(span.first);
    m_pCalendar->SetMonthYear(start.month, start.year);
    m_pCalendar->SetMonthGrid(span.months, 1);
    // The callbacks copy the pane but hold the document's core by reference, so the document has
    // to outlive the calendar.
    const DisplayPane pane = m_pane;
    m_pCalendar->SetDayHasDataCallback([&core, pane](const CalendarDate& day) {
      const int64_t t = day.ToTime();
      switch (pane) {
        case DisplayPane::Activities:
          return core.HasActivityOnDay(t);
        case DisplayPane::EventsFaults:
        case DisplayPane::Overspeed:
          return core.HasEventOnDay(static_cast<uint32_t>(t), pane == DisplayPane::Overspeed);
        case DisplayPane::SpeedSessions:
          return core.HasSpeedSessionOnDay(static_cast<uint32_t>(t));
      }
      return false;
    });
    m_pCalendar->SetDayTextCallback([&core, pane](const CalendarDate& day) {
      return core.GetDayCalendarText(static_cast<uint32_t>(day.ToTime()), pane);
    });
    AddPageContent(calendarPage, m_pCalendar);
    calendarPage->Bind(EVT_ID_KESTRUM_CALENDAR, [this](CRegisteredMessageEvent& event) {
      if (event.lParam == kCalendarNmClick) OnCalendarClick();
    });
    SyncCalendarMarks();
    ShowCalendarDay();
  }

  ShowTab();
}

// The wider of list and calendar plus the margin, but at least the tab titles' room. At 100%
// scaling a list of 180 and a calendar of 220 give 220 + 60 = 280; a tab strip of 300 would raise
// that to 312. Before the setup there is nothing to measure and a fixed 200 is used.
int CDisplayLeftView::GetIdealWidth() const {
  if (m_pDayList == nullptr) return FromDIP(200);
  int width = m_pDayList->GetTotalColumnWidth();
  if (m_pCalendar != nullptr) width = std::max(width, m_pCalendar->GetBestSize().x);
  // The two tabs' titles need their room too.
  width = std::max(width + FromDIP(kListMargin), TabStripWidth(m_pTabs) + FromDIP(12));
  return width;
}

// Both tabs share one select-all bar, so it is moved to the page that is now selected.
void CDisplayLeftView::ShowTab() {
  if (wxWindow* page = SelectedPage(m_pTabs)) MoveBarToPage(m_pSelectAll, page);
  if (m_pTabs->GetSelection() == kCalendarTab) ShowCalendarDay();
}

std::vector<uint32_t> CDisplayLeftView::ListDays(bool selected) const {
  std::vector<uint32_t> days;
  if (m_pDocument == nullptr) return days;
  // A row's item data is a position in the document's data, not a day, so the document has to
  // translate it. The explanatory row stands for no data and is left out, as is a day of 0.
  auto add = [&](std::size_t row) {
    const uint32_t position = m_days.GetItemData(row);
    if (position == kExplanatoryRow) return;
    const uint32_t day = m_pDocument->Core().GetItemDay(position, m_pane);
    if (day != 0) days.push_back(day);
  };
  if (selected) {
    for (std::size_t row : m_days.SelectedRows()) add(row);
  } else {
    for (std::size_t row = 0; row < m_days.GetItemCount(); ++row) add(row);
  }
  return days;
}

void CDisplayLeftView::ShowCalendarDay() {
  if (m_pCalendar == nullptr) return;
  // A result of 0 means there is no day to open at, and the calendar stays where it is.
  const uint32_t day = CalendarOpeningDay(ListDays(true), ListDays(false));
  if (day != 0) m_pCalendar->ShowDay(CalendarDate::FromTime(day));
}

void CDisplayLeftView::ApplySelection() {
  if (m_pDocument == nullptr) return;
  m_pDocument->Core().ApplyDaySelection(m_days, m_pane);
}

// Rebuilds the marks from the selected rows. The old ones are cleared first, or days no longer
// selected would stay marked; Update then repaints at once instead of at the next idle moment.
void CDisplayLeftView::SyncCalendarMarks() {
  if (m_pCalendar == nullptr || m_pDocument == nullptr) return;
  m_pCalendar->ClearMarks();
  for (const uint32_t day : ListDays(true)) m_pCalendar->MarkDay(CalendarDate::FromTime(day), true);
  m_pCalendar->Refresh();
  m_pCalendar->Update();
}

// ApplySelection must come before the right view's Refresh, which reads the day selection from the
// document and would otherwise show the previous days.
void CDisplayLeftView::OnDayListChanged() {
  ApplySelection();
  const std::size_t rows = m_days.GetItemCount();
  // Checked only when every row is selected: 5 of 5 checks the box, 4 of 5 clears it. The test for
  // rows > 0 keeps an empty list, where 0 equals 0, from counting as all.
  m_pSelectAll->SetChecked(rows > 0 && m_days.SelectedRows().size() == rows);
  SyncCalendarMarks();
  if (CDisplayRightView* right = GetRightView()) right->Refresh();
}

void CDisplayLeftView::SelectAllDays(bool all) {
  // Every row, the explanatory row of an empty list too, or none.
  if (all)
    m_pDayList->SelectAll();
  else
    m_pDayList->SelectNone();
  m_pSelectAll->SetChecked(all);
  ApplySelection();
  SyncCalendarMarks();
  if (CDisplayRightView* right = GetRightView()) right->Refresh();
}

// The reverse of SyncCalendarMarks: here the marks are the source and the rows follow. The marks
// are therefore not synchronised again afterwards.
void CDisplayLeftView::OnCalendarClick() {
  if (m_pCalendar == nullptr || m_pDocument == nullptr) return;
  m_pDayList->SelectNone();
  // NextMarkedDay keeps its place in position between calls, so it starts at 0 and is not changed
  // in the loop.
  int position = 0;
  CalendarDate day;
  while (m_pCalendar->NextMarkedDay(position, day))
    SelectListRowByDay(m_days, m_pDocument->Core(), m_pane, static_cast<uint32_t>(day.ToTime()));
  // The rows were selected in the model, not through the control, so the list has to be repainted.
  m_pDayList->Refresh();
  ApplySelection();
  if (CDisplayRightView* right = GetRightView()) right->Refresh();
  m_pSelectAll->SetChecked(false);
}
