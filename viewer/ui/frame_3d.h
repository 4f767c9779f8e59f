#pragma once
// A 1-pixel 3D frame on the edge of r: topLeft on its top and left lines,
// bottomRight on its bottom and right lines (a sunken frame with the shadow
// colour first, a raised one with the light colour first).

#include <wx/dc.h>

inline void Draw3DFrame(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
  dc.SetPen(wxPen(topLeft));
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
  dc.SetPen(wxPen(bottomRight));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
  dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
}
