#pragma once
// The navigator's lists in the icon, small-icon and list styles: a list
// control that shows the rows of a CTableModel (the same rows the report
// list shows) by their row image and their name (column 1), in the model's
// order, so the sort and the filter hold in every style.
//
// The model's selected flags stay the selection: a click writes them, and
// RowsChanged selects the row the model has selected. What the user does is
// sent on as the report list's events (core/ui/owner_draw_list.h), so one
// set of handlers serves both: EVT_REPORT_SELECTION_CHANGED,
// EVT_REPORT_ITEM_ACTIVATED, EVT_REPORT_ITEM_RIGHT_CLICK (GetPoint() in
// this list's client coordinates). The program's own calls send none.
//
// There is no header in these styles: the sort is chosen in the report
// style. The columns the styles leave out are in the item's tool tip.
//
//   auto* list = new CNavStyleList(page, &smallImages, &largeImages);
//   list->SetModel(&model);
//   list->SetTipSource([](std::size_t row) { return "..."; });
//   list->SetViewStyle(ID_VIEW_LARGEICON);
//   list->RowsChanged();   // after every refill of the model

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <functional>
#include <string>

#include "viewer/table_model.h"

class CNavStyleList : public wxListCtrl {
 public:
  // The images are not owned: small for the small-icon and list styles,
  // large for the icon style.
  CNavStyleList(wxWindow* parent, wxImageList* smallImages, wxImageList* largeImages);

  void SetModel(CTableModel* model) { m_pModel = model; }
  // The tip of a row (empty: none).
  void SetTipSource(std::function<std::string(std::size_t row)> source) { m_tipSource = std::move(source); }

  // 59408 small icons, 59409 icons, 59410 list; any other: icons.
  void SetViewStyle(int command);

  // The model's rows afresh, its selected row selected and in view.
  void RowsChanged();
  // The row alone, selected, focused and in view (the model's flags too).
  void Select(std::size_t row);

  // The tip for a point of the row area (client coordinates of the row
  // area, GetMainWindowOfCompositeControl): "" over no item.
  std::string TipAt(const wxPoint& point) const;
  // The item's rectangle in this list's client coordinates.
  wxRect ItemRect(long item) const;

 private:
  void OnSelected(wxListEvent& event);
  void OnDeselected(wxListEvent& event);
  void SendReportEvent(wxEventType type, long item, const wxPoint& point);
  void OnMotion(wxMouseEvent& event);

  CTableModel* m_pModel = nullptr;
  std::function<std::string(std::size_t)> m_tipSource;
  // Set while the program changes the items or the selection.
  bool m_bProgram = false;
  std::string m_shownTip;
};
