#include "viewer/ui/flat_splitter.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "viewer/ui/frame_3d.h"

namespace {

bool HasOwnBorder(const wxWindow* window) {
  if (dynamic_cast<const wxSplitterWindow*>(window) != nullptr) return true;
  const wxBorder border = window->GetBorder();
  return border == wxBORDER_SUNKEN || border == wxBORDER_SIMPLE || border == wxBORDER_THEME ||
         border == wxBORDER_RAISED || border == wxBORDER_STATIC;
}

}  // namespace

CFlatSplitterWnd::CFlatSplitterWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxSplitterWindow(parent, id, pos, size, wxSP_NOBORDER | wxSP_LIVE_UPDATE) {
  SetMinimumPaneSize(0);
  SetSashGravity(0.0);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // The gap and frames are drawn only when the toolkit asks for a paint.
  // The base class also draws its sash through a client DC as the pointer
  // enters or leaves it; under GTK 3 that DC paints over the child windows,
  // and the flat drawing fills the whole client area: both panes would be
  // wiped until the next full repaint.
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    DrawFlat(dc);
  });
}

void CFlatSplitterWnd::SetColumnWidth(int column, int width) {
  if (column < 0 || column > 1) return;
  m_ideal[column] = std::max(width, 0);
}

void CFlatSplitterWnd::RecalcLayout() {
  SizeWindows();
  Refresh();
}

void CFlatSplitterWnd::ComputeColumns(int& first, int& second) const {
  const int inside = std::max(GetClientSize().GetWidth() - 2 * kClientBorder, 0);
  const int ideal = m_ideal[0] >= 0 ? m_ideal[0] : GetSashPosition();
  // The first column keeps its width while there is room; the second gets
  // what is left after the gap.
  first = std::min(std::max(ideal, 0), inside);
  int space = inside - first;
  if (space > kGap) {
    second = space - kGap;
  } else {
    // No room for the second column: the first takes what is left.
    first += space;
    second = 0;
  }
}

wxRect CFlatSplitterWnd::GetPaneRect(int column) const {
  int first = 0;
  int second = 0;
  ComputeColumns(first, second);
  const int height = std::max(GetClientSize().GetHeight() - 2 * kClientBorder, 0);
  if (column == 0) return wxRect(kClientBorder, kClientBorder, first, height);
  return wxRect(kClientBorder + first + kGap, kClientBorder, second, height);
}

void CFlatSplitterWnd::SizeWindows() {
  if (!IsSplit()) {
    if (wxWindow* only = GetWindow1()) {
      wxRect r(wxPoint(kClientBorder, kClientBorder),
               GetClientSize() - wxSize(2 * kClientBorder, 2 * kClientBorder));
      if (HasOwnBorder(only)) r.Inflate(1);
      if (only->GetRect() != r) only->SetSize(r);
    }
    return;
  }
  wxWindow* panes[2] = {GetWindow1(), GetWindow2()};
  for (int column = 0; column < 2; ++column) {
    wxRect r = GetPaneRect(column);
    if (HasOwnBorder(panes[column])) r.Inflate(1);
    if (panes[column]->GetRect() != r) panes[column]->SetSize(r);
  }
  Refresh();
}

void CFlatSplitterWnd::DrawSash(wxDC&) {
  // Only the paint handler draws (see the constructor); the base class's
  // hover redraws draw nothing.
}

void CFlatSplitterWnd::DrawFlat(wxDC& dc) {
  // Flat: the gap in the face colour and a single 1-pixel frame around each
  // pane (shadow on top and left, highlight on bottom and right), which a
  // bordered pane covers.
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const int columns = IsSplit() ? 2 : 1;
  for (int column = 0; column < columns; ++column) {
    wxRect r = IsSplit()
                   ? GetPaneRect(column)
                   : wxRect(kClientBorder, kClientBorder, client.GetWidth() - 2, client.GetHeight() - 2);
    if (r.IsEmpty()) continue;
    r.Inflate(1);
    Draw3DFrame(dc, r, shadow, light);
  }
}

bool CFlatSplitterWnd::SashHitTest(int x, int y) {
  if (m_bLocked) return false;
  if (!IsSplit()) return false;
  const wxRect first = GetPaneRect(0);
  return x >= first.GetRight() + 1 && x < first.GetRight() + 1 + kGap && y >= 0 &&
         y < GetClientSize().GetHeight();
}

bool CFlatSplitterWnd::OnSashPositionChange(int newSashPosition) {
  // Dragged by the user (only while unlocked): the first column follows.
  m_ideal[0] = std::max(newSashPosition - kClientBorder, 0);
  return true;
}

int GetDisplayPaneOf(const wxWindow* window) {
  for (const wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    if (const auto* splitter = dynamic_cast<const CFlatSplitterWnd*>(w)) return splitter->m_nPane;
    if (w->IsTopLevel()) break;
  }
  return 0;
}
