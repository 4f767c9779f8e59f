#pragma once
// The header of the Timeline list: under its items (the list's one column
// has no title) it shows the legend of the chart rows below, a swatch of
// each activity's colour or its icon and the activity's name, from Break to
// Load and Unload (the unknown operation is left out).
//
//   CMyHeaderCtrl::Attach(*timeline);   // once, when the view sets the list up

#include "core/ui/owner_draw_list.h"

class CMyHeaderCtrl : public CListHeader {
 public:
  explicit CMyHeaderCtrl(COwnerDrawList& list);

  // Puts a legend header in the place of the list's header; the list owns it.
  static CMyHeaderCtrl* Attach(COwnerDrawList& list);

  // Where the legend draws (the header less 4 pixels left and right, the
  // middle 16 pixels of its height) and each entry's symbol square, in the
  // codes' order 0, 1, 2, 3, 5, 6, 7.
  wxRect LegendBand() const;
  std::vector<wxRect> LegendSymbols() const;
  // The window's own Layout stays reachable beside the legend's below.
  using CListHeader::Layout;

 private:
  void OnPaint(wxPaintEvent& event);
  // Lays the legend out: each entry's symbol square and name rectangle.
  void Layout(wxDC& dc, std::vector<wxRect>& symbols, std::vector<wxRect>& names) const;
};
