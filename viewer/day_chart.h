#pragma once
// The daily activity chart without a display: one day of a card, or one slot
// of one day of a vehicle unit, as a 24-hour strip of bars whose height tells
// the activity (break, availability, work, driving) and round icons for the
// load and unload operations, under a title with the date, the slot and the
// day's distance; the printed chart and its colour legend.
//
// Everything is drawn through ChartCanvas: the windows give it a wx device
// context (viewer/ui/activity_chart.h), the tests a recording fake that
// checks the geometry. Rectangles are given by their edges, right and bottom
// not included (a bar from minute 480 to 540 of a 600 x 100 chart covers
// x 201-225); a line leaves out its end point.
//
// Geometry of a chart w x h at (x, y): plot left L0 = x + 4, right R = x + w - 4,
// top T = y + h/5 + 4, bottom B = y + h - 4, height P = B - T, scale strip
// S = h/8, baseline B - S; minute m lies at m (R - L0) / 1440 + L0.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CKestrumhDocCore;

struct ChartColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const ChartColour&) const = default;
};

struct ChartRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ChartRect&) const = default;
};

struct ChartSize {
  int width = 0, height = 0;
};

// A font as the chart asks for it: an empty face is the desktop's message
// font; points > 0 a size in points, else pixelHeight > 0 a height in
// pixels, else the message font's size. Always normal weight.
struct ChartFont {
  std::string face;
  int points = 0;
  int pixelHeight = 0;
  bool operator==(const ChartFont&) const = default;
};

inline constexpr ChartColour kChartWhite{255, 255, 255};
inline constexpr ChartColour kChartBlack{0, 0, 0};
inline constexpr ChartColour kChartPlotColour{200, 200, 255};

// The activity colours by code: 0 break/rest, 1 availability, 2 work,
// 3 driving, 4 unknown operation, 5 load, 6 unload, 7 load and unload.
extern const std::array<ChartColour, 8> ActivityColours;
// Bar heights in percent of the plot height for codes 0-3; 0 for the rest.
extern const std::array<int, 8> ActivityBarHeights;
// The activities a legend shows, in its order: all but the unknown operation.
inline constexpr std::array<int, 7> kLegendActivityCodes = {0, 1, 2, 3, 5, 6, 7};

class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;
  // Filled with fill and outlined 1 pixel in outline.
  virtual void Rectangle(const ChartRect& r, ChartColour fill, ChartColour outline) = 0;
  virtual void Line(int x0, int y0, int x1, int y1, ChartColour colour, int width) = 0;
  // The ellipse in r: filled with fill (none: only the ring) and ringed
  // 1 pixel in ring.
  virtual void Ellipse(const ChartRect& r, std::optional<ChartColour> fill, ChartColour ring) = 0;
  // Makes font the current font; false when it cannot be made (the current
  // font stays). The canvas gives its old font back when it is done.
  virtual bool SelectFont(const ChartFont& font) = 0;
  virtual ChartSize TextExtent(std::string_view text) = 0;
  // The current font's widest character.
  virtual int MaxCharWidth() = 0;
  // Text in colour with its top left at (x, y), on a transparent background.
  virtual void Text(int x, int y, std::string_view text, ChartColour colour) = 0;
  // Text at the top left of r, cut at r's edges.
  virtual void TextInRect(const ChartRect& r, std::string_view text, ChartColour colour) = 0;
  // The shape of activity icon code (its mask) stretched into r in colour;
  // what lies outside the shape stays as it was.
  virtual void IconShape(int code, const ChartRect& r, ChartColour colour) = 0;
};

// One bar or icon: the activity code and its first and end minute (0-1440;
// an icon's end is its minute).
struct DayChartItem {
  int code = 0;
  int minute = 0;
  int end = 0;
  bool operator==(const DayChartItem&) const = default;
};

// What a chart shows of one day (and slot).
struct DayChartData {
  std::string title;                     // the long date
  std::optional<std::string> slotLabel;  // vehicle-unit files: "Driver" or "Co-driver"
  int32_t distance = -1;                 // km; negative: not shown
  std::vector<DayChartItem> items;       // in the day's order
};

// The chart key: the day in bits 0-30, bit 31 for a vehicle unit's
// co-driver slot.
inline constexpr uint32_t kChartKeyCoDriver = 0x80000000u;

// The day's data for the key: a vehicle unit shows only the items of the
// key's slot, a card only its known items, each ending where the next
// activity (of the same slot, for a vehicle unit) begins. Minutes beyond the
// day (the record's 11-bit field reaches 2047) are drawn at 24:00. False
// when the document has no daily record of that day.
bool BuildDayChartData(CKestrumhDocCore& doc, uint32_t key, DayChartData& out);

// The face and size of the screen chart's title: [LAYOUT] "Graph-FontFace"
// (empty: the message font's face) and "Graph-FontSize" in points (below 1:
// the message font's size).
ChartFont GetChartTitleFont();

// The screen chart, w x h at 0,0: white background, plot, title, slot and
// distance texts, the scale and the bars and icons.
void DrawScreenChart(ChartCanvas& canvas, const DayChartData& data, int w, int h, const ChartFont& titleFont);
// The printed chart at (x, y): no background; the title in the canvas's
// current font; icons side by side without a right-edge limit.
void DrawPrintedChart(ChartCanvas& canvas, const DayChartData& data, int x, int y, int w, int h,
                      const ChartFont& titleFont);
// The legend of a printed Timeline: a white box with the seven activities
// (code 4 left out) as bars or icons and names, in one row; in two rows
// (four and three) where one entry would take a sixth of the width or more
// or the row would pass the chart's right edge. Nothing is drawn, false,
// when two rows do not fit either.
bool DrawChartLegend(ChartCanvas& canvas, int x, int y, int w, int h);
// One activity icon in r: with a connector to (x, y) when both are
// non-zero, a white disc with a ring in the activity's colour, the icon's
// shape in that colour and the ring again.
void DrawActivityIcon(ChartCanvas& canvas, int code, const ChartRect& r, int x, int y);
