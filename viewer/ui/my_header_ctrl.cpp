/*
 * Paints a list header in two passes: the native header face for the columns and the leftover
 * strip, then the activity legend on top of it. The private Layout is the single source of the
 * legend's geometry, so OnPaint and LegendSymbols agree on where the entries stand. Nothing is
 * cached: positions follow from the current client size and text widths on each call.
 */
#include "viewer/ui/my_header_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "core/layout.h"
#include "viewer/ui/activity_chart.h"

namespace {

constexpr int kBandHeight = 16;

wxFont LegendFont() {
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetWeight(wxFONTWEIGHT_NORMAL);
  return font;
}

}  // namespace

CMyHeaderCtrl::CMyHeaderCtrl(COwnerDrawList& list) : CListHeader(list) {
  // wxAutoBufferedPaintDC needs this style; it leaves the whole background to OnPaint, which
  // therefore has to cover the full client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CMyHeaderCtrl::OnPaint, this);
}

CMyHeaderCtrl* CMyHeaderCtrl::Attach(COwnerDrawList& list) {
  auto* header = new CMyHeaderCtrl(list);
  list.ReplaceHeader(header);
  return header;
}

wxRect CMyHeaderCtrl::LegendBand() const {
  const wxSize client = GetClientSize();
  // An odd spare pixel goes to the band: a header 24 high gives inset 4 and height 16, one 25 high
  // gives inset 4 and height 17. Under 15 pixels the inset is negative and the band overhangs the
  // header.
  const int inset = (client.GetHeight() - kBandHeight) / 2;
  return wxRect(4, inset, client.GetWidth() - 8, client.GetHeight() - 2 * inset);
}

// Appends to both vectors, so callers pass them empty. The legend font stays selected in dc, and
// OnPaint draws the names with it.
void CMyHeaderCtrl::Layout(wxDC& dc, std::vector<wxRect>& symbols, std::vector<wxRect>& names) const {
  const wxRect band = LegendBand();
  dc.SetFont(LegendFont());
  const int s = band.GetHeight();
  int x = band.GetLeft() + 5;
  for (int code : kLegendActivityCodes) {
    const wxSize text = dc.GetTextExtent(wxString::FromUTF8(GetActivityCellText(code)));
    symbols.emplace_back(x, band.GetBottom() + 1 - s, s, s);
    const wxRect name(x + s + 4, band.GetTop() + 1, text.GetWidth() + 4, band.GetHeight() - 1);
    names.push_back(name);
    // With a 16 pixel band and a text 30 wide, the first square starts at x 9, its name at 29 with
    // width 34, and the next square at 75.
    x = name.GetRight() + 1 + 12;
  }
}

std::vector<wxRect> CMyHeaderCtrl::LegendSymbols() const {
  wxClientDC dc(const_cast<CMyHeaderCtrl*>(this));
  std::vector<wxRect> symbols, names;
  Layout(dc, symbols, names);
  return symbols;
}

void CMyHeaderCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  // The header's own face first: one item per column and the rest of the
  // strip, as the list's other headers look.
  wxRendererNative& renderer = wxRendererNative::Get();
  int right = 0;
  for (int c = 0; c < List().GetColumnCount(); ++c) {
    const wxRect item = ColumnRect(c);
    wxHeaderButtonParams params;
    params.m_labelText = List().GetColumnHeader(c);
    params.m_labelFont = GetFont();
    renderer.DrawHeaderButton(this, dc, item, 0, wxHDR_SORT_ICON_NONE, &params);
    right = item.GetRight() + 1;
  }
  // Without columns, right is still 0 and this one piece covers the whole strip.
  if (right < client.GetWidth())
    renderer.DrawHeaderButton(this, dc, wxRect(right, 0, client.GetWidth() - right, client.GetHeight()));

  std::vector<wxRect> symbols, names;
  Layout(dc, symbols, names);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // The names go on the header's face as its titles do: in the theme's
  // button text.
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  // Squares, names and codes share one index because Layout walks the same code array.
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const int code = kLegendActivityCodes[i];
    const wxRect& square = symbols[i];
    if (code <= 3) {
      dc.SetPen(wxPen(ActivityColour(code), 1));
      dc.SetBrush(wxBrush(ActivityColour(code)));
      dc.DrawRectangle(square);
    } else {
      // The icon takes its right and bottom edges as one past the square, while wxRect's are
      // inclusive.
      DrawActivityIcon(code, dc, square.GetLeft(), square.GetTop(), square.GetRight() + 1,
                       square.GetBottom() + 1, 0, 0);
      // Selected again so that the name keeps the measured font whatever the icon drawing left in
      // dc.
      dc.SetFont(LegendFont());
    }
    // Lives for one entry only, so the next entry's symbol is not clipped to this name.
    wxDCClipper clip(dc, names[i]);
    dc.DrawLabel(wxString::FromUTF8(GetActivityCellText(code)), names[i],
                 wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
  }
}
