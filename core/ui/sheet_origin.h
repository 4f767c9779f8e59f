#pragma once
// Where a printed page lies on the sheet with wx's GTK printer device.
//
// GTK moves the page's origin into the printer's margins before each page,
// and wx's device takes the left and top margins back off again. In
// portrait the two agree, but a turned (landscape) page is moved by the
// margins of the turned sheet, so without a correction it lands off its
// place (on A4 with GTK's default margins 22.3 points to the right, its
// right edge a few millimetres from the paper's edge).
//
//   SetSheetOrigin(dc);   // before drawing a page: device (0, 0) is the sheet's top left corner

#include <wx/dc.h>
#include <wx/gdicmn.h>

#include <optional>

// A cairo transformation: device = (xx x + xy y + x0, yx x + yy y + y0).
struct SheetMatrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};

// The device origin (in device pixels) that puts a page of width x height
// device pixels on the sheet's top left corner, from the matrix that maps
// the device's pixels onto the sheet (in points, the sheet's corner at
// (0, 0)) at dpi pixels per inch. Empty when the matrix is no plain turn of
// the page at that resolution (several pages on a sheet, a scaled print):
// then GTK has placed the page itself and the origin stays where it is.
std::optional<wxPoint> SheetOriginFor(const SheetMatrix& matrix, int width, int height, int dpi);

// Sets the device origin of a printer device so that the page's device
// (0, 0) is the sheet's top left corner; on other devices (the preview, a
// PostScript file) the origin is (0, 0) already and is set to it.
void SetSheetOrigin(wxDC& dc);
