/*
 * Turns one day of a document's activities into a list of items and draws it as a 24-hour chart,
 * for the screen or for paper, with a legend to match. BuildDayChartData selects and clips the
 * items; the two chart functions read the result without touching the document. Both share the
 * geometry of Plot and the scale and bars of DrawPlot, and differ in how they place icons: codes 0
 * to 3 become bars, higher codes become icons. Text is measured in whatever font the canvas has
 * selected, so the order of SelectFont, TextExtent and drawing calls matters.
 */
#include "viewer/day_chart.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/layout.h"
#include "core/text_table.h"
#include "platform/ini.h"
#include "resources/text_ids.h"
#include "viewer/document.h"

const std::array<ChartColour, 8> ActivityColours = {{
    {0, 200, 0},      // break/rest
    {255, 255, 51},   // availability
    {0, 0, 200},      // work
    {200, 0, 0},      // driving
    {255, 255, 255},  // unknown operation
    {255, 100, 0},    // load
    {0, 200, 200},    // unload
    {200, 0, 200},    // load and unload
}};

// Percent of the plot height, indexed by activity code like the colours. Codes above 3 have no
// height because they are drawn as icons.
const std::array<int, 8> ActivityBarHeights = {10, 20, 30, 40, 0, 0, 0, 0};

namespace {

constexpr int kMinutesPerDay = 1440;

// The mask keeps the index within the eight entries whatever the code, so code 9 gets the colour
// of code 1.
ChartColour ColourOf(int code) { return ActivityColours[static_cast<std::size_t>(code & 7)]; }
int BarHeightOf(int code) { return ActivityBarHeights[static_cast<std::size_t>(code & 7)]; }

// The fixed geometry of a chart.
struct Plot {
  // The outer rectangle as given, then the plot inside it: left, right, top and bottom edges, its
  // height P, and S, the height of the hour scale strip. The top fifth stays free for the title.
  // With y = 0 and h = 200, T is 44, B 196, P 152 and S 25, so bars stand on 171.
  int x, y, w, h;
  int L0, R, T, B, P, S;
  Plot(int x_, int y_, int w_, int h_) : x(x_), y(y_), w(w_), h(h_) {
    L0 = x + 4;
    R = x + w - 4;
    T = y + h / 5 + 4;
    B = y + h - 4;
    P = B - T;
    S = h / 8;
  }
  int Baseline() const { return B - S; }
  // Multiplies before dividing, so the rounding doesn't build up over the day: in a plot 720
  // pixels wide minute 90 lies 45 pixels from L0. Minutes outside the day land on an edge.
  int X(int minute) const {
    minute = std::clamp(minute, 0, kMinutesPerDay);
    return minute * (R - L0) / kMinutesPerDay + L0;
  }
  int HourWidth() const { return (R - L0) * 60 / kMinutesPerDay; }
};

int Scaled(double factor, int value) { return static_cast<int>(factor * value); }

// The plot rectangle, the hour scale and the bars; icons are placed by the
// caller's rule, each with the top of the last bar drawn before it.
// labelGap: the room between an hour's tick and its number.
template <class PlaceIcon>
void DrawPlot(ChartCanvas& canvas, const Plot& p, const DayChartData& data, bool labels, int labelGap,
              PlaceIcon placeIcon) {
  const int hour = p.HourWidth();
  for (int k = 0; k < 24; ++k) {
    const int xk = p.X(60 * k);
    if (labels) {
      // Quarter hours get a tick of a third of the strip and half hours one of two thirds, against
      // the full strip for an hour.
      const int third = (p.S - 1) / 3;
      canvas.Line(p.X(60 * k + 15), p.B - third, p.X(60 * k + 15), p.B, kChartBlack, 1);
      canvas.Line(p.X(60 * k + 30), p.B - 2 * third, p.X(60 * k + 30), p.B, kChartBlack, 1);
      canvas.Line(p.X(60 * k + 45), p.B - third, p.X(60 * k + 45), p.B, kChartBlack, 1);
    }
    // Hour 0 has no tick, as it would fall on the plot's left edge; its number is still written.
    if (k >= 1) {
      canvas.Line(xk, p.T, xk, p.T + p.S - 1, kChartBlack, 1);
      canvas.Line(xk, p.B - p.S, xk, p.B, kChartBlack, 1);
    }
    if (labels)
      canvas.TextInRect({xk + labelGap, p.T - 2, xk + 2 + labelGap + hour, p.T + p.S - 2}, std::to_string(k),
                        kChartBlack);
  }
  // Until a bar has been drawn, an icon's line reaches down to the baseline. The items must come
  // in time order for this to be the bar an icon belongs to.
  int lastBarTop = p.Baseline();
  for (const DayChartItem& item : data.items) {
    if (item.code <= 3) {
      // For P = 152, S = 25 and B = 196, a code 2 bar (30 percent) is 45 high and its top is at
      // 126.
      const int top = p.B - (p.P * BarHeightOf(item.code) / 100 + p.S);
      canvas.Rectangle({p.X(item.minute), top, p.X(item.end), p.Baseline()}, ColourOf(item.code),
                       ColourOf(item.code));
      lastBarTop = top;
    } else {
      placeIcon(item, lastBarTop);
    }
  }
}

std::string DistanceText(int32_t distance) {
  return g_TextTable.GetText(kTextDailyKm) + std::to_string(static_cast<uint32_t>(distance));
}

}  // namespace

// The key is a day number with a flag bit for the co-driver. The output is reset first, so a false
// return, for no activity list or no such day, leaves it empty.
bool BuildDayChartData(CKestrumhDocCore& doc, uint32_t key, DayChartData& out) {
  out = DayChartData{};
  const CDailyActivityList* list = doc.GetDailyActivityList();
  if (!list) return false;
  const uint32_t day = key & ~kChartKeyCoDriver;
  const auto& days = list->Days();
  const auto found =
      std::find_if(days.begin(), days.end(), [day](const DailyActivityDay& d) { return d.m_nDay == day; });
  if (found == days.end()) return false;
  const std::size_t dayIndex = static_cast<std::size_t>(found - days.begin());
  const bool vu = doc.IsVU();
  const uint8_t slot = (key & kChartKeyCoDriver) ? 1 : 0;
  out.title = FormatDateText(day, true) + DamagedDayMark(*found);
  if (vu) out.slotLabel = g_TextTable.GetText(slot ? kTextCoDriver : kTextDriver);
  out.distance = found->m_nDistance;
  for (std::size_t i = 0; i < found->m_pItems.size(); ++i) {
    const ActivityItem& item = found->m_pItems[i];
    // A vehicle unit's items are filtered by slot; otherwise the slot plays no part and items
    // without a known activity are dropped.
    if (vu ? item.m_nSlot != slot : !IsKnownActivity(item)) continue;
    const int minute = std::min<int>(static_cast<int>(item.m_nMinute), kMinutesPerDay);
    // The index passed is the one in the day's full list, not in the filtered output.
    const int end = std::min<int>(doc.FindNextActivityChange(i, dayIndex, item, vu), kMinutesPerDay);
    // Icon codes mark a moment, so their end equals their start. A bar never ends before it
    // begins, which keeps its width from going negative.
    out.items.push_back({item.m_nActivity, minute, item.m_nActivity > 3 ? minute : std::max(end, minute)});
  }
  return true;
}

ChartFont GetChartTitleFont() {
  ChartFont font;
  font.face = platform::ini::ReadString("LAYOUT", "Graph-FontFace", "", g_SettingsFile, 63);
  const int size = platform::ini::ReadInt("LAYOUT", "Graph-FontSize", 0, g_SettingsFile);
  font.points = size >= 1 ? size : 0;
  return font;
}

// An x or y of 0 means no line to a bar, as the legend needs. Otherwise a line runs from the
// icon's centre, slanting to x at half the height and then straight down to y. The line comes
// first so that the disc covers its inner end, and the outline is repeated last, over the shape.
void DrawActivityIcon(ChartCanvas& canvas, int code, const ChartRect& r, int x, int y) {
  const ChartColour colour = ColourOf(code);
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  if (x != 0 && y != 0) {
    const int mid = (y + cy) / 2;
    if (x != cx) canvas.Line(cx, cy, x, mid, colour, 2);
    canvas.Line(x, x != cx ? mid : cy, x, y, colour, 2);
  }
  const ChartRect disc{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  canvas.Ellipse(disc, kChartWhite, colour);
  canvas.IconShape(code, r, colour);
  canvas.Ellipse(disc, std::nullopt, colour);
}

void DrawScreenChart(ChartCanvas& canvas, const DayChartData& data, int w, int h,
                     const ChartFont& titleFont) {
  const Plot p(0, 0, w, h);
  canvas.Rectangle({0, 0, w, h}, kChartWhite, kChartWhite);
  canvas.Rectangle({p.L0, p.T, p.R, p.B}, kChartPlotColour, kChartPlotColour);

  canvas.SelectFont(titleFont);
  const ChartSize title = canvas.TextExtent(data.title);
  canvas.TextInRect({10, 5, w, h / 5 + 5}, data.title, kChartBlack);
  int right = 10 + title.width;
  if (data.slotLabel) {
    // Each text starts at a fixed share of the width, or further right if the one before is long.
    // With w = 900 and the title ending at 200, the label goes to 300; with the title ending at
    // 400, to 440.
    const int left = std::max(Scaled(1.1, right), w / 3);
    canvas.Text(left, 5, *data.slotLabel, kChartBlack);
    right = left + canvas.TextExtent(*data.slotLabel).width;
  }
  if (data.distance >= 0) {
    const std::string text = DistanceText(data.distance);
    canvas.Text(std::max(Scaled(1.1, right), w / 2), 5, text, kChartBlack);
  }

  canvas.SelectFont(ChartFont{titleFont.face, 0, p.S});
  // Hour numbers and the ticks between hours are left out together when the digits would not fit
  // an hour's width.
  const bool labels = canvas.MaxCharWidth() <= p.HourWidth() + 4;

  // Icons chain to the right without leaving the plot; once there is no room,
  // the rest are drawn smaller, lower down and stepped to the left.
  int nextFree = 0;
  // Counts icons in a row that crowd the one before. The first is put beside its neighbour, later
  // ones overlap it by half. With n = 38, icons for x = 300, 310 and 315 get the left edges 281,
  // 319 and 338.
  int run = 0;
  // Once above 0 it never returns to 0, so every later icon is stacked too, each shifted half an
  // icon further left from its own minute.
  int stacked = 0;
  DrawPlot(canvas, p, data, labels, 2, [&](const DayChartItem& item, int lastBarTop) {
    const int n = std::max(p.P / 4, 16);
    const int half = n / 2;
    const int at = p.X(item.minute);
    const int wanted = std::min(p.R - n, at - half);
    int top = p.T + half;
    int left = 0;
    int size = n;
    if (nextFree < p.R - n && stacked == 0) {
      int candidate = nextFree;
      if (nextFree > wanted - half) {
        ++run;
        if (run > 1) candidate = nextFree - half;
      } else {
        run = 0;
      }
      left = std::max(candidate, wanted);
    } else {
      ++stacked;
      size = 2 * n / 3;
      left = at - half * stacked;
      top = p.T + half + size;
    }
    DrawActivityIcon(canvas, item.code, {left, top, left + size, top + size}, at, lastBarTop - 1);
    nextFree = left + size;
  });
}

namespace {
// On paper the two pixels of the screen are nothing: an hour's number
// keeps a quarter of its height from its tick.
int PrintedLabelGap(const Plot& p) { return std::max(2, p.S / 4); }
}  // namespace

// Expects the title font to be selected already, and leaves the hour font selected on return.
void DrawPrintedChart(ChartCanvas& canvas, const DayChartData& data, int x, int y, int w, int h,
                      const ChartFont& titleFont) {
  const Plot p(x, y, w, h);
  canvas.Rectangle({p.L0, p.T, p.R, p.B}, kChartPlotColour, kChartPlotColour);

  // The title in the printout's own font.
  const ChartSize title = canvas.TextExtent(data.title);
  canvas.Text(x + 10, y + 2, data.title, kChartBlack);
  int right = x + 10 + title.width;
  if (data.slotLabel) {
    const int left = std::max(Scaled(1.1, right), 2 * w / 5);
    canvas.Text(left, y + 2, *data.slotLabel, kChartBlack);
    right = left + canvas.TextExtent(*data.slotLabel).width;
  }
  if (data.distance >= 0)
    canvas.Text(std::max(Scaled(1.1, right), x + w / 2), y + 2, DistanceText(data.distance), kChartBlack);

  canvas.SelectFont(ChartFont{titleFont.face, 0, p.S});
  const bool labels = p.L0 + p.HourWidth() >= canvas.MaxCharWidth();

  int nextFree = 0;
  DrawPlot(canvas, p, data, labels, PrintedLabelGap(p), [&](const DayChartItem& item, int lastBarTop) {
    const int n = std::max(p.P / 4, 16);
    const int at = p.X(item.minute);
    // Each icon may cover up to half of the one before: with n = 38, x = 300 and 310 give the left
    // edges 281 and 300.
    const int left = std::max(at - n / 2, nextFree - n / 2);
    const int top = p.T + n / 2;
    DrawActivityIcon(canvas, item.code, {left, top, left + n, top + n}, at, lastBarTop - 1);
    nextFree = left + n;
  });
}

// Returns false with nothing drawn if neither one row nor two fit, since every fit test comes
// before the first drawing call.
bool DrawChartLegend(ChartCanvas& canvas, int x, int y, int w, int h) {
  const Plot p(x, y, w, h);
  int widest = 0;
  std::vector<std::pair<int, std::string>> entries;
  for (int code : kLegendActivityCodes) {
    std::string name = GetActivityCellText(code);
    widest = std::max(widest, canvas.TextExtent(name).width);
    entries.emplace_back(code, std::move(name));
  }
  const int unit = w / 50;
  const int entry = (p.R - p.L0) * 30 / kMinutesPerDay + unit + widest;
  const int g = std::min(unit, 20);

  // Where each entry goes, first, so that the box holds them all.
  struct Placed {
    int code;
    // Points into entries, which must not change once placing has begun.
    const std::string* name;
    int row;
    int symbol;  // left edge of the bar or icon
    int text;    // left edge of the name
    int width;   // the name's width
  };
  // The entries in one row where they fit; else in two (a narrow page: a
  // portrait print), the box as high as before.
  for (int rows = 1; rows <= 2; ++rows) {
    if (rows == 1 && entry >= w / 6) continue;
    const int band = h / rows;
    const int s = band / 4 + 1;
    const int b = band / 8 + 1;
    // Rounded up, so the first row takes the odd entry: seven would split into four and three.
    const int perRow = (static_cast<int>(entries.size()) + rows - 1) / rows;
    std::vector<Placed> placed;
    int position = p.L0 + g;
    int contentRight = position;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [code, name] = entries[i];
      const int row = static_cast<int>(i) / perRow;
      if (static_cast<int>(i) % perRow == 0) position = p.L0 + g;
      Placed e{code, &name, row, position, 0, canvas.TextExtent(name).width};
      // A bar is b wide with a gap of b after it, an icon s wide with a gap of half that.
      position += code <= 3 ? 2 * b : 3 * s / 2;
      e.text = position;
      contentRight = std::max(contentRight, position + e.width + 4);
      position += e.width + 4 + 3 * b;
      placed.push_back(e);
    }
    // Both the even estimate by the widest name and the real right edge of the placed names must
    // stay inside the plot.
    if (std::max(p.L0 + perRow * entry + g, contentRight + g) > p.R) continue;

    // The box as wide as the charts below it; each row's bars, icons and
    // names stand together in the middle of its height, on one base line.
    canvas.Rectangle({p.L0, p.T, p.R, p.B}, kChartWhite, kChartPlotColour);
    const int rowHeight = (p.B - p.T) / rows;
    int content = std::max(rowHeight * BarHeightOf(3) / 100, s);
    for (const Placed& e : placed) content = std::max(content, canvas.TextExtent(*e.name).height);
    content = std::min(content, rowHeight);
    for (const Placed& e : placed) {
      // Centres the tallest content in its row: with a row height of 40 and content 16 high, the
      // base line is 28 below the row's top, leaving 12 above and below.
      const int base = p.T + e.row * rowHeight + (rowHeight + content) / 2;
      if (e.code <= 3) {
        canvas.Rectangle({e.symbol, base - rowHeight * BarHeightOf(e.code) / 100, e.symbol + b, base},
                         ColourOf(e.code), ColourOf(e.code));
      } else {
        DrawActivityIcon(canvas, e.code, {e.symbol, base - s, e.symbol + s, base}, 0, 0);
      }
      const int textTop = base - canvas.TextExtent(*e.name).height;
      canvas.TextInRect({e.text, textTop, e.text + e.width + 4, base}, *e.name, kChartBlack);
    }
    return true;
  }
  return false;
}
