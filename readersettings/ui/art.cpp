/*
 * Draws the program's pictures at run time from SVG text held in the source, so no image files
 * have to be installed. The icon is rendered once for each size, and the banner is painted in
 * layers on a memory bitmap: gradient, reader picture, then the two lines of words. Everything on
 * the banner is placed in proportion to the size asked for.
 */
#include "readersettings/ui/art.h"

#include <wx/bmpbndl.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <algorithm>

namespace zorvane::ui {
namespace {

// A smart card on a blue tile.
constexpr const char* kIconSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="2" y="2" width="44" height="44" rx="9" fill="#1f5f99"/>
  <rect x="8" y="13" width="32" height="22" rx="3" fill="#f4f7fb"/>
  <rect x="12" y="18" width="9" height="8" rx="1.5" fill="#d8a531" stroke="#8a6412" stroke-width="0.8"/>
  <path d="M12 22h9M16.5 18v8" stroke="#8a6412" stroke-width="0.8"/>
  <rect x="12" y="29" width="22" height="2" rx="1" fill="#9fb3c8"/>
  <path d="M29 17a5 5 0 0 1 0 9M32 15a8 8 0 0 1 0 13" fill="none" stroke="#1f5f99" stroke-width="1.6" stroke-linecap="round"/>
</svg>)svg";

// A card going into a desk reader, with the contactless field above it. The
// background and the words are drawn around it (the SVG renderer has no
// text), so it keeps its shape at any banner size.
constexpr int kReaderWidth = 170;
// The width and height repeat those written in the SVG below and must change with them, since
// AboutBanner takes the picture's proportions from these two.
constexpr int kReaderHeight = 170;
constexpr const char* kReaderSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="170" height="170" viewBox="0 0 170 170">
  <defs>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#4a5562"/>
      <stop offset="1" stop-color="#262d35"/>
    </linearGradient>
  </defs>
  <path d="M5 140 L165 140 L148 100 L22 100 Z" fill="url(#body)"/>
  <rect x="5" y="140" width="160" height="13" rx="3" fill="#1b2127"/>
  <rect x="37" y="106" width="96" height="5" rx="2" fill="#11161b"/>
  <circle cx="148" cy="130" r="3.5" fill="#5fd35f"/>
  <g transform="rotate(-8 85 70)">
    <rect x="38" y="30" width="94" height="80" rx="7" fill="#f4f7fb" stroke="#c9d3dd" stroke-width="1.5"/>
    <rect x="52" y="46" width="24" height="20" rx="3" fill="#d8a531" stroke="#8a6412" stroke-width="1.2"/>
    <path d="M52 56h24M64 46v20" stroke="#8a6412" stroke-width="1.2"/>
    <rect x="52" y="80" width="62" height="5" rx="2.5" fill="#9fb3c8"/>
    <rect x="52" y="90" width="40" height="5" rx="2.5" fill="#c3d0dc"/>
  </g>
  <path d="M84 22a18 18 0 0 1 26 0M77 14a28 28 0 0 1 40 0M70 6a38 38 0 0 1 54 0" fill="none" stroke="#9fd0ff" stroke-width="3" stroke-linecap="round"/>
</svg>)svg";

}  // namespace

wxIconBundle ProgramIcons() {
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(kIconSvg, wxSize(48, 48));
  wxIconBundle icons;
  // Each size is rendered from the vector picture, not scaled from another bitmap, so the small
  // icons stay sharp.
  for (int size : {16, 32, 48}) {
    wxIcon icon;
    icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
    icons.AddIcon(icon);
  }
  return icons;
}

wxBitmap AboutBanner(const wxSize& size) {
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  const wxRect all(size);
  dc.GradientFillLinear(all, wxColour(0x17, 0x44, 0x6e), wxColour(0x2f, 0x78, 0xb7), wxEAST);
  // The reader fills most of the height, at the right.
  const int h = size.GetHeight() * 9 / 10;
  // Integer arithmetic throughout: a banner 448 by 190 gives h = 171 and w = 171, and the picture
  // lands at x = 448 - 171 - 15 = 262, y = 9.
  const int w = h * kReaderWidth / kReaderHeight;
  const wxBitmap reader =
      wxBitmapBundle::FromSVG(kReaderSvg, wxSize(kReaderWidth, kReaderHeight)).GetBitmap(wxSize(w, h));
  dc.DrawBitmap(reader, size.GetWidth() - w - size.GetHeight() / 12, (size.GetHeight() - h) / 2, true);

  // The unit for text sizes and positions: a height of 190 gives 10, so the title is 40 pixels
  // high at (20, 50) and the line below it 16 pixels high at (20, 100). The lower bound of 1 keeps
  // the font heights above zero on a banner under 19 pixels high.
  const int unit = std::max(1, size.GetHeight() / 19);
  dc.SetTextForeground(*wxWHITE);
  dc.SetFont(wxFontInfo(wxSize(0, unit * 4)).Family(wxFONTFAMILY_SWISS).Bold());
  dc.DrawText("Zorvane", unit * 2, unit * 5);
  dc.SetTextForeground(wxColour(0xd6, 0xe6, 0xf5));
  dc.SetFont(wxFontInfo(wxSize(0, unit * 3 / 2 + 1)).Family(wxFONTFAMILY_SWISS));
  dc.DrawText("Smart card and reader settings", unit * 2, unit * 10);
  // The bitmap has to leave the DC before it is handed out, as wx does not allow one still
  // selected into a DC to be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace zorvane::ui
