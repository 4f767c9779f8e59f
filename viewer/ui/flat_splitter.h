#pragma once
// The splitter that divides each pane of a display window, and the
// navigator frame, into a left and a right view: one row of two columns with
// a flat 5-pixel gap and no sash to move, and the display pane it serves.
//
//   auto* splitter = new CFlatSplitterWnd(frame);
//   splitter->m_nPane = 1;                        // DisplayPane of this tab
//   splitter->SplitVertically(left, right);
//   splitter->SetColumnWidth(0, listWidth + 60);  // the owner sizes the columns
//   splitter->RecalcLayout();
//   ... in a view: int pane = GetDisplayPaneOf(this);
//
// The first column keeps the width its owner gave it; the second takes the
// rest (0 when the window is too narrow). A pane with a border of its own
// (sunken, simple, theme) or a splitter pane is laid 1 pixel over the
// splitter's frame on each side, so their two lines never double.

#include <wx/splitter.h>

class CFlatSplitterWnd : public wxSplitterWindow {
 public:
  explicit CFlatSplitterWnd(wxWindow* parent, wxWindowID id = wxID_ANY,
                            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The width a column starts from; the last column takes what is left.
  void SetColumnWidth(int column, int width);
  // Lays the panes out again (after SetColumnWidth).
  void RecalcLayout();
  // Where pane column 0 or 1 lies in the splitter's client area, before a
  // bordered pane is enlarged over the frame.
  wxRect GetPaneRect(int column) const;

  // Set (always, in this program): the gap between the columns cannot be
  // dragged or double-clicked and shows the normal pointer.
  bool m_bLocked = true;
  // The display pane this splitter serves (1 activities, 2 events and
  // faults, 3 overspeeding, 4 driving sessions; 0 the navigator).
  int m_nPane = 0;

  static constexpr int kGap = 5;
  static constexpr int kClientBorder = 1;

 protected:
  void SizeWindows() override;
  void DrawSash(wxDC& dc) override;
  bool SashHitTest(int x, int y) override;
  bool OnSashPositionChange(int newSashPosition) override;

 private:
  void ComputeColumns(int& first, int& second) const;
  void DrawFlat(wxDC& dc);
  int m_ideal[2] = {-1, -1};
};

// The display pane of the splitter that holds window (searched up its
// parents); 0 when none does.
int GetDisplayPaneOf(const wxWindow* window);
