#pragma once
// The activity chart and icons on a wx device context: the canvas the
// chart geometry of viewer/day_chart.h draws through, the program-wide
// activity icons (bitmap 142) as an image list for the lists' activity
// columns, and the icon routine the chart and the legend header share.
//
//   wxMemoryDC dc(bitmap);
//   CDcChartCanvas canvas(dc);
//   DrawScreenChart(canvas, data, w, h, GetChartTitleFont());
//
//   list->SetStateImageList(GetActivityImageList());   // icons of an activity column

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/imaglist.h>

#include "viewer/day_chart.h"

// Makes sure the activity icons are loaded (the colours and bar heights are
// fixed tables: ActivityColours, ActivityBarHeights).
void InitActivityPalette();
// The nine 20 x 20 activity icons in code order (0 rest ... 7 load and unload,
// 8 spare), loaded on first use; it lives as long as the program, so every
// list may keep the pointer.
wxImageList* GetActivityImageList();
// The activity icon drawn from its vector art at side x side pixels, dark
// on a transparent ground (for printer and preview devices, where the
// 20-pixel icon would have to be blown up); an invalid image for a code
// without an icon.
wxImage GetActivityIconImage(int code, int side);
// The icon's shape in a colour at a size (the silhouette the chart draws);
// an invalid bitmap for a code without an icon.
wxBitmap GetActivityShape(int code, const wxColour& colour, int width, int height);
// Forgets the shapes made so far (they are made again when next asked for).
void FreeActivityShapes();

wxColour ActivityColour(int code);

// Draws one activity icon in (left, top) - (right, bottom) on dc, with a
// connector to (x, y) when both are non-zero.
void DrawActivityIcon(int code, wxDC& dc, int left, int top, int right, int bottom, int x, int y);

// A ChartCanvas on a device context. It gives the context its font back
// when it goes.
class CDcChartCanvas : public ChartCanvas {
 public:
  explicit CDcChartCanvas(wxDC& dc);
  ~CDcChartCanvas() override;
  CDcChartCanvas(const CDcChartCanvas&) = delete;
  CDcChartCanvas& operator=(const CDcChartCanvas&) = delete;

  void Rectangle(const ChartRect& r, ChartColour fill, ChartColour outline) override;
  void Line(int x0, int y0, int x1, int y1, ChartColour colour, int width) override;
  void Ellipse(const ChartRect& r, std::optional<ChartColour> fill, ChartColour ring) override;
  bool SelectFont(const ChartFont& font) override;
  ChartSize TextExtent(std::string_view text) override;
  int MaxCharWidth() override;
  void Text(int x, int y, std::string_view text, ChartColour colour) override;
  void TextInRect(const ChartRect& r, std::string_view text, ChartColour colour) override;
  void IconShape(int code, const ChartRect& r, ChartColour colour) override;

  // The wx font a chart font asks for (normal weight).
  static wxFont MakeFont(const ChartFont& font);

 private:
  wxDC& m_dc;
  wxFont m_oldFont;
};
