#pragma once
// The left half of a display pane: the days that hold the pane's data, as a
// list (tab 1) or a month calendar with those days marked (tab 2), under the
// "Select all" bar. The days chosen here (a click, Shift and Ctrl, Ctrl+A,
// the bar, a click or drag in the calendar) are the document's day
// selection for the pane, and the right view of the pane shows them.
//
// The calendar exists once a first day is known: for the activities the
// store's period of the file (none for a file the store does not hold), for
// the other panes the first day of their data.

#include <wx/notebook.h>
#include <wx/panel.h>

#include "viewer/display_tables.h"
#include "viewer/document.h"
#include "viewer/related_files.h"
#include "viewer/table_model.h"

class CActivityFilter;
class CDisplayFrame;
class CDisplayRightView;
class CFPSMiniCalendarCtrl;
class CKestrumhDoc;
class CMyListCtrl;

class CDisplayLeftView : public wxPanel {
 public:
  CDisplayLeftView(wxWindow* parent, CDisplayFrame& frame, DisplayPane pane);

  // Sets the view up for the document, once: tabs, day list, select-all
  // bar, calendar, and fills the day list. files: what the store says of
  // the file (its period).
  void OnInitialUpdate(CKestrumhDoc& document, const RelatedFiles& files);
  // The width the splitter gives this view: the day list's (or the
  // calendar's) content and the margins.
  int GetIdealWidth() const;

  DisplayPane GetPane() const { return m_pane; }
  wxNotebook* GetTabs() const { return m_pTabs; }
  CMyListCtrl* GetDayList() const { return m_pDayList; }
  CTableModel& GetDayRows() { return m_days; }
  CFPSMiniCalendarCtrl* GetCalendar() const { return m_pCalendar; }
  CActivityFilter* GetSelectAllBar() const { return m_pSelectAll; }
  // The right view of the same pane, or null.
  CDisplayRightView* GetRightView() const;

  // ---- what the user does ----
  // The day list's selection changed: the document, the bar, the calendar
  // and the right view follow.
  void OnDayListChanged();
  // The select-all bar: every row, or none.
  void SelectAllDays(bool all);
  // The calendar's marks changed: the list's rows of the marked days.
  void OnCalendarClick();

 private:
  void ShowTab();
  void SyncCalendarMarks();
  // The days of the list's rows, of its selected rows only where asked.
  std::vector<uint32_t> ListDays(bool selected) const;
  // Scrolls the calendar to the latest selected day, else the list's last.
  void ShowCalendarDay();
  void ApplySelection();

  CDisplayFrame& m_frame;
  DisplayPane m_pane;
  CKestrumhDoc* m_pDocument = nullptr;
  LeftPaneSpec m_spec;
  wxNotebook* m_pTabs = nullptr;
  CMyListCtrl* m_pDayList = nullptr;
  CTableModel m_days;
  CFPSMiniCalendarCtrl* m_pCalendar = nullptr;
  CActivityFilter* m_pSelectAll = nullptr;
};
