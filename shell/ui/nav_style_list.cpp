/*
 * Shows a table model's rows as items of a list control and keeps the two selections in step.
 * Items are inserted in row order, so an item's index is also its model row, and each handler
 * relies on that. User actions update the model's flags first and are then sent on as report
 * events, while m_bProgram silences the handlers during changes made by the code itself. After the
 * model is refilled, RowsChanged must run before indexes match again.
 */
#include "shell/ui/nav_style_list.h"

#include "core/ui/owner_draw_list.h"
#include "resources/resource_ids.h"

namespace {

// The column the item shows: the driver's name, the registration or the
// file name.
constexpr std::size_t kNameColumn = 1;

long StyleFlag(int command) {
  if (command == ID_VIEW_SMALLICON) return wxLC_SMALL_ICON;
  if (command == ID_VIEW_LIST) return wxLC_LIST;
  return wxLC_ICON;
}

}  // namespace

CNavStyleList::CNavStyleList(wxWindow* parent, wxImageList* smallImages, wxImageList* largeImages)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_THEME) {
  SetImageList(smallImages, wxIMAGE_LIST_SMALL);
  SetImageList(largeImages, wxIMAGE_LIST_NORMAL);
  Bind(wxEVT_LIST_ITEM_SELECTED, &CNavStyleList::OnSelected, this);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CNavStyleList::OnDeselected, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
    if (!m_bProgram) SendReportEvent(EVT_REPORT_ITEM_ACTIVATED, event.GetIndex(), wxPoint());
  });
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
    // The row under the pointer is the selection the menu acts on.
    if (event.GetIndex() >= 0 && GetItemState(event.GetIndex(), wxLIST_STATE_SELECTED) == 0) {
      // Not done under m_bProgram: OnSelected treats it as the user's choice, updates the model
      // and reports the change.
      SetItemState(event.GetIndex(), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    wxWindow* body = GetMainWindowOfCompositeControl();
    SendReportEvent(EVT_REPORT_ITEM_RIGHT_CLICK, event.GetIndex(),
                    ScreenToClient(body->ClientToScreen(event.GetPoint())));
  });
  GetMainWindowOfCompositeControl()->Bind(wxEVT_MOTION, &CNavStyleList::OnMotion, this);
  GetMainWindowOfCompositeControl()->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    event.Skip();
    // Forgetting the tip lets OnMotion set it again when the pointer comes back to the same item.
    m_shownTip.clear();
    GetMainWindowOfCompositeControl()->UnsetToolTip();
  });
}

void CNavStyleList::SetViewStyle(int command) {
  const long flag = StyleFlag(command);
  if (HasFlag(flag)) return;
  // A new style lays the items out afresh; the items themselves stay.
  m_bProgram = true;
  SetSingleStyle(flag);
  m_bProgram = false;
  // Called after the flag is cleared, because RowsChanged sets and clears m_bProgram itself; the
  // flag is a plain bool and does not nest.
  RowsChanged();
}

void CNavStyleList::RowsChanged() {
  m_bProgram = true;
  Freeze();
  DeleteAllItems();
  long selected = -1;
  if (m_pModel) {
    const std::size_t count = m_pModel->GetItemCount();
    for (std::size_t row = 0; row < count; ++row) {
      const long item =
          InsertItem(static_cast<long>(row), wxString::FromUTF8(m_pModel->GetItemText(row, kNameColumn)),
                     m_pModel->GetItemImage(row));
      // The control holds a single selection, so the first selected row wins: with rows 3 and 5
      // flagged, item 3 is selected.
      if (selected < 0 && m_pModel->IsSelected(row)) selected = item;
    }
  }
  if (selected >= 0) {
    SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
  Thaw();
  if (selected >= 0) EnsureVisible(selected);
  m_bProgram = false;
}

void CNavStyleList::Select(std::size_t row) {
  if (m_pModel) {
    for (const std::size_t old : m_pModel->SelectedRows()) m_pModel->SetSelected(old, false);
    m_pModel->SetSelected(row, true);
  }
  // A row the control does not have yet is flagged in the model alone; the next RowsChanged can
  // then select it.
  if (static_cast<long>(row) >= GetItemCount()) return;
  m_bProgram = true;
  SetItemState(static_cast<long>(row), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  EnsureVisible(static_cast<long>(row));
  m_bProgram = false;
}

void CNavStyleList::OnSelected(wxListEvent& event) {
  if (m_bProgram || !m_pModel) return;
  const long item = event.GetIndex();
  // The model can hold several flags although the control selects one item, so all the others are
  // cleared. The flags are final before the event goes out, and its handlers can read them.
  for (const std::size_t old : m_pModel->SelectedRows())
    if (static_cast<long>(old) != item) m_pModel->SetSelected(old, false);
  if (item >= 0) m_pModel->SetSelected(static_cast<std::size_t>(item), true);
  SendReportEvent(EVT_REPORT_SELECTION_CHANGED, item, wxPoint());
}

void CNavStyleList::OnDeselected(wxListEvent& event) {
  if (m_bProgram || !m_pModel) return;
  if (event.GetIndex() >= 0) m_pModel->SetSelected(static_cast<std::size_t>(event.GetIndex()), false);
  // Moving the selection deselects the old item first: only a selection
  // that stays empty is told.
  CallAfter([this] {
    if (GetSelectedItemCount() == 0) SendReportEvent(EVT_REPORT_SELECTION_CHANGED, -1, wxPoint());
  });
}

void CNavStyleList::SendReportEvent(wxEventType type, long item, const wxPoint& point) {
  wxListEvent event(type, GetId());
  event.SetEventObject(this);
  event.m_itemIndex = item;
  event.m_pointDrag = point;
  // The handlers run before this call returns.
  ProcessWindowEvent(event);
}

std::string CNavStyleList::TipAt(const wxPoint& point) const {
  int flags = 0;
  const long item = HitTest(point, flags);
  if (item < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0 || !m_tipSource) return {};
  return m_tipSource(static_cast<std::size_t>(item));
}

wxRect CNavStyleList::ItemRect(long item) const {
  wxRect rect;
  if (!GetItemRect(item, rect)) return {};
  // GetItemRect is in the row area's coordinates.
  wxWindow* body = const_cast<CNavStyleList*>(this)->GetMainWindowOfCompositeControl();
  // Going through screen coordinates works whether the row area is a child window or the control
  // itself.
  rect.SetPosition(ScreenToClient(body->ClientToScreen(rect.GetPosition())));
  return rect;
}

void CNavStyleList::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const std::string tip = TipAt(event.GetPosition());
  // The tool tip is touched just when the text changes, not on every movement within an item.
  if (tip == m_shownTip) return;
  m_shownTip = tip;
  wxWindow* body = GetMainWindowOfCompositeControl();
  if (tip.empty())
    body->UnsetToolTip();
  else
    body->SetToolTip(wxString::FromUTF8(tip));
}
