// The daily activity chart's geometry, drawn onto a canvas that records
// every call: bars, scale, texts and icons of the screen chart, the printed
// chart and its legend, and the day data a document gives a chart key.

#include "viewer/day_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/layout.h"
#include "core/text_table.h"
#include "tests/support/card_days.h"
#include "tests/support/vu_file_builder.h"
#include "viewer/document.h"

namespace {

using namespace testsupport;

// Texts are charWidth pixels a character and 12 high.
class RecordingCanvas : public ChartCanvas {
 public:
  struct Op {
    std::string kind;  // "rect", "line", "ellipse", "text", "icon", "font"
    ChartRect rect;
    ChartColour colour;
    ChartColour fill;
    bool filled = false;
    std::string text;
    int code = -1;
    int width = 0;
  };

  void Rectangle(const ChartRect& r, ChartColour fill, ChartColour outline) override {
    ops.push_back({"rect", r, outline, fill, true});
  }
  void Line(int x0, int y0, int x1, int y1, ChartColour colour, int width) override {
    Op op{"line", {x0, y0, x1, y1}, colour};
    op.width = width;
    ops.push_back(op);
  }
  void Ellipse(const ChartRect& r, std::optional<ChartColour> fill, ChartColour ring) override {
    ops.push_back({"ellipse", r, ring, fill.value_or(ChartColour{}), fill.has_value()});
  }
  bool SelectFont(const ChartFont& f) override {
    font = f;
    Op op{"font"};
    op.width = f.pixelHeight;
    ops.push_back(op);
    return true;
  }
  ChartSize TextExtent(std::string_view text) override {
    return {static_cast<int>(text.size()) * charWidth, 12};
  }
  int MaxCharWidth() override { return maxCharWidth; }
  void Text(int x, int y, std::string_view text, ChartColour colour) override {
    Op op{"text", {x, y, x + static_cast<int>(text.size()) * charWidth, y + 12}, colour};
    op.text = text;
    ops.push_back(op);
  }
  void TextInRect(const ChartRect& r, std::string_view text, ChartColour colour) override {
    Op op{"text", r, colour};
    op.text = text;
    ops.push_back(op);
  }
  void IconShape(int code, const ChartRect& r, ChartColour colour) override {
    Op op{"icon", r, colour};
    op.code = code;
    ops.push_back(op);
  }

  std::vector<Op> Of(const std::string& kind) const {
    std::vector<Op> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                 [&](const Op& o) { return o.kind == kind; });
    return out;
  }
  // Filled rectangles in an activity colour (the bars), in drawing order.
  std::vector<ChartRect> Bars(int code) const {
    std::vector<ChartRect> out;
    for (const Op& o : ops)
      if (o.kind == "rect" && o.fill == ActivityColours[static_cast<std::size_t>(code)])
        out.push_back(o.rect);
    return out;
  }
  const Op* TextOp(const std::string& text) const {
    for (const Op& o : ops)
      if (o.kind == "text" && o.text == text) return &o;
    return nullptr;
  }

  int charWidth = 7;
  int maxCharWidth = 8;
  ChartFont font;
  std::vector<Op> ops;
};

DayChartData Data(std::vector<DayChartItem> items, int32_t distance = -1) {
  DayChartData d;
  d.title = "Wednesday, 4 March 2020 (UTC)";
  d.distance = distance;
  d.items = std::move(items);
  return d;
}

TEST(DayChart, BarsAtTheirMinutesAndHeights) {
  // w = 600, h = 100: plot 4..596 x 24..96, scale strip 12, baseline 84.
  struct Case {
    const char* comment;
    DayChartItem item;
    ChartRect bar;
  };
  const Case cases[] = {
      {"driving 08:00-09:00, 40 %", {3, 480, 540}, {201, 56, 226, 84}},
      {"break from midnight, 10 %", {0, 0, 480}, {4, 77, 201, 84}},
      {"availability 10:00-11:00, 20 %", {1, 600, 660}, {250, 70, 275, 84}},
      {"work to midnight, 30 %", {2, 1380, 1440}, {571, 63, 596, 84}},
      {"a minute past the day (11 bits reach 2047) stops at 24:00", {3, 1400, 2047}, {579, 56, 596, 84}},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    DrawScreenChart(canvas, Data({c.item}), 600, 100, ChartFont{});
    const auto bars = canvas.Bars(c.item.code);
    ASSERT_EQ(bars.size(), 1u) << c.comment;
    EXPECT_EQ(bars[0], c.bar) << c.comment;
  }
}

TEST(DayChart, BackgroundPlotTitleAndDistance) {
  RecordingCanvas canvas;
  DayChartData data = Data({{3, 480, 540}}, 320);
  data.slotLabel = "Co-driver";
  DrawScreenChart(canvas, data, 600, 100, ChartFont{"DejaVu Sans", 9, 0});
  const auto rects = canvas.Of("rect");
  ASSERT_GE(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, (ChartRect{0, 0, 600, 100}));  // white all over
  EXPECT_EQ(rects[0].fill, kChartWhite);
  EXPECT_EQ(rects[1].rect, (ChartRect{4, 24, 596, 96}));  // the plot
  EXPECT_EQ(rects[1].fill, kChartPlotColour);
  const auto* title = canvas.TextOp(data.title);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->rect, (ChartRect{10, 5, 600, 25}));
  // The slot label right of the title (1.1 x its right edge, at least w/3),
  // the distance right of that (at least w/2).
  const int titleRight = 10 + static_cast<int>(data.title.size()) * 7;
  const auto* slot = canvas.TextOp("Co-driver");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->rect.left, std::max(static_cast<int>(1.1 * titleRight), 200));
  const std::string km = g_TextTable.GetText(350) + "320";
  const auto* distance = canvas.TextOp(km);
  ASSERT_NE(distance, nullptr);
  EXPECT_EQ(distance->rect.left, std::max(static_cast<int>(1.1 * slot->rect.right), 300));
  EXPECT_EQ(distance->rect.top, 5);
  // The scale is in the title's face at the strip's height.
  EXPECT_EQ(canvas.font, (ChartFont{"DejaVu Sans", 0, 12}));

  RecordingCanvas noKm;
  DrawScreenChart(noKm, Data({{3, 480, 540}}, -1), 600, 100, ChartFont{});
  for (const auto& op : noKm.Of("text")) EXPECT_EQ(op.text.find(g_TextTable.GetText(350)), std::string::npos);
}

TEST(DayChart, HourLabelsOnlyWhereTheyFit) {
  // One hour is 24 pixels at w = 600: labels while the widest character is
  // at most 28.
  RecordingCanvas labelled;
  DrawScreenChart(labelled, Data({}), 600, 100, ChartFont{});
  const auto labels = labelled.Of("text");
  ASSERT_EQ(labels.size(), 25u);  // the title and 0 .. 23
  EXPECT_EQ(labels[1].text, "0");
  EXPECT_EQ(labels[1].rect, (ChartRect{6, 22, 32, 34}));
  EXPECT_EQ(labels[24].text, "23");
  // Hour ticks top and bottom for 1-23, three quarter ticks for 0-23.
  const auto lines = labelled.Of("line");
  EXPECT_EQ(lines.size(), 23u * 2 + 24u * 3);
  const auto quarter =
      std::find_if(lines.begin(), lines.end(), [](const auto& o) { return o.rect.left == 10; });
  ASSERT_NE(quarter, lines.end());
  EXPECT_EQ(quarter->rect, (ChartRect{10, 93, 10, 96}));  // 00:15: (S - 1) / 3 = 3 high

  RecordingCanvas crowded;
  crowded.maxCharWidth = 29;
  DrawScreenChart(crowded, Data({}), 600, 100, ChartFont{});
  EXPECT_EQ(crowded.Of("text").size(), 1u);       // only the title
  EXPECT_EQ(crowded.Of("line").size(), 23u * 2);  // only the hour ticks
  const auto tick = crowded.Of("line")[0];
  EXPECT_EQ(tick.rect, (ChartRect{28, 24, 28, 35}));  // 01:00 at the top, S - 1 long
}

TEST(DayChart, IconsChainThenStackAtTheRightEdge) {
  // N = P / 4 = 18, half 9; icon top T + 9 = 33; no bar yet: connectors end
  // on the baseline - 1.
  struct Case {
    const char* comment;
    std::vector<int> minutes;
    std::vector<ChartRect> icons;
  };
  const Case cases[] = {
      {"apart: each centred on its minute", {300, 900}, {{118, 33, 136, 51}, {365, 33, 383, 51}}},
      {"close: the second right of the first, the third overlaps by half",
       {600, 605, 610},
       {{241, 33, 259, 51}, {259, 33, 277, 51}, {268, 33, 286, 51}}},
      {"at the right edge: the rest two thirds the size, lower and stepped left",
       {1430, 1435, 1438},
       {{578, 33, 596, 51}, {584, 45, 596, 57}, {577, 45, 589, 57}}},
  };
  for (const Case& c : cases) {
    std::vector<DayChartItem> items;
    for (int m : c.minutes) items.push_back({kActivityLoad, m, m});
    RecordingCanvas canvas;
    DrawScreenChart(canvas, Data(items), 600, 100, ChartFont{});
    const auto icons = canvas.Of("icon");
    ASSERT_EQ(icons.size(), c.icons.size()) << c.comment;
    for (std::size_t i = 0; i < icons.size(); ++i) {
      EXPECT_EQ(icons[i].rect, c.icons[i]) << c.comment << " icon " << i;
      EXPECT_EQ(icons[i].code, kActivityLoad);
      EXPECT_EQ(icons[i].colour, ActivityColours[kActivityLoad]);
    }
  }
}

TEST(DayChart, IconHasConnectorDiscShapeAndRing) {
  RecordingCanvas canvas;
  // A bar first: the connector runs to just above its top.
  DrawScreenChart(canvas, Data({{3, 480, 540}, {kActivityUnload, 540, 540}}), 600, 100, ChartFont{});
  std::vector<RecordingCanvas::Op> icon;
  for (const auto& op : canvas.ops)
    if (op.colour == ActivityColours[kActivityUnload]) icon.push_back(op);
  ASSERT_EQ(icon.size(), 4u);
  // x(540) = 226: wanted left 217, centre (226, 42); bar top 56.
  EXPECT_EQ(icon[0].kind, "line");
  EXPECT_EQ(icon[0].rect, (ChartRect{226, 42, 226, 55}));  // straight down: the slanted leg is left out
  EXPECT_EQ(icon[0].width, 2);
  EXPECT_EQ(icon[1].kind, "ellipse");
  EXPECT_EQ(icon[1].rect, (ChartRect{215, 31, 237, 53}));  // 2 pixels larger all round
  EXPECT_TRUE(icon[1].filled);
  EXPECT_EQ(icon[1].fill, kChartWhite);
  EXPECT_EQ(icon[2].kind, "icon");
  EXPECT_EQ(icon[2].rect, (ChartRect{217, 33, 235, 51}));
  EXPECT_EQ(icon[3].kind, "ellipse");
  EXPECT_FALSE(icon[3].filled);

  // An icon off its minute gets the slanted leg to half way, then down.
  RecordingCanvas slanted;
  DrawActivityIcon(slanted, kActivityLoad, {100, 30, 120, 50}, 140, 80);
  const auto lines = slanted.Of("line");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rect, (ChartRect{110, 40, 140, 60}));
  EXPECT_EQ(lines[1].rect, (ChartRect{140, 60, 140, 80}));
}

TEST(DayChart, PrintedChartAtItsOffset) {
  // 1000 x 150 at (50, 200): plot 54..1046 x 234..346, P = 112, S = 18.
  RecordingCanvas canvas;
  canvas.maxCharWidth = 30;  // print fonts are large; labels stay (L0 + one hour >= widest)
  DayChartData data = Data({{3, 480, 540}, {kActivityLoad, 600, 600}, {kActivityLoad, 602, 602}}, 120);
  data.slotLabel = "Driver";
  DrawPrintedChart(canvas, data, 50, 200, 1000, 150, ChartFont{"DejaVu Sans", 0, 0});
  const auto rects = canvas.Of("rect");
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].rect, (ChartRect{54, 234, 1046, 346}));  // no background: the plot comes first
  const auto* title = canvas.TextOp(data.title);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->rect.left, 60);
  EXPECT_EQ(title->rect.top, 202);
  const auto* slot = canvas.TextOp("Driver");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->rect.left, std::max(static_cast<int>(1.1 * title->rect.right), 400));
  EXPECT_EQ(canvas.font, (ChartFont{"DejaVu Sans", 0, 18}));
  // x(480) = 480 * 992 / 1440 + 54 = 384; bar top 346 - (112 * 40 / 100 + 18).
  EXPECT_EQ(canvas.Bars(3), (std::vector<ChartRect>{{384, 284, 426, 328}}));
  // Icons of size 28 side by side, half an icon apart at least.
  const auto icons = canvas.Of("icon");
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].rect, (ChartRect{453, 248, 481, 276}));  // x(600) = 467
  EXPECT_EQ(icons[1].rect, (ChartRect{467, 248, 495, 276}));
  // On paper each hour's number keeps a quarter of the strip's height (S /
  // 4 = 4) from its tick, not the screen's two pixels.
  for (int k = 1; k < 24; ++k) {
    const auto* number = canvas.TextOp(std::to_string(k));
    ASSERT_NE(number, nullptr) << k;
    EXPECT_GE(number->rect.left - (k * 60 * 992 / 1440 + 54), 18 / 4) << k;
  }
}

TEST(DayChart, LegendKeepsInsideTheChart) {
  // 2000 x 150 at (50, 200): seven entries, bars for 0-3, icons for 5-7; an
  // entry E = 41 + 40 + 77 wide. The box is as wide as the charts below it
  // (their plot, 54 to 2046).
  RecordingCanvas canvas;
  ASSERT_TRUE(DrawChartLegend(canvas, 50, 200, 2000, 150));
  const auto texts = canvas.Of("text");
  std::vector<std::string> names;
  for (const auto& t : texts) names.push_back(t.text);
  EXPECT_EQ(names,
            (std::vector<std::string>{GetActivityCellText(0), GetActivityCellText(1), GetActivityCellText(2),
                                      GetActivityCellText(3), GetActivityCellText(5), GetActivityCellText(6),
                                      GetActivityCellText(7)}));
  EXPECT_EQ(names.back().find("&&"), std::string::npos);
  const auto box = canvas.Of("rect")[0];
  EXPECT_EQ(box.fill, kChartWhite);
  EXPECT_EQ(box.colour, kChartPlotColour);
  EXPECT_EQ(box.rect.left, 54);
  EXPECT_EQ(box.rect.top, 234);
  EXPECT_EQ(box.rect.bottom, 346);
  EXPECT_EQ(box.rect.right, 2046);
  for (const auto& t : texts) EXPECT_LE(t.rect.right, box.rect.right) << t.text;
  // b = 19, the driving bar 40 % of the box high: the entries stand on one
  // line in the middle of the box, as much room above the tallest as below.
  const auto drive = canvas.Bars(3);
  ASSERT_EQ(drive.size(), 1u);
  EXPECT_EQ(drive[0].Width(), 19);
  EXPECT_EQ(drive[0].Height(), 112 * 40 / 100);
  EXPECT_NEAR(drive[0].top - box.rect.top, box.rect.bottom - drive[0].bottom, 1);
  for (int code : {0, 1, 2}) EXPECT_EQ(canvas.Bars(code).at(0).bottom, drive[0].bottom) << code;
  for (const auto& t : texts) EXPECT_EQ(t.rect.bottom, drive[0].bottom) << t.text;
  for (const auto& icon : canvas.Of("icon")) EXPECT_EQ(icon.rect.bottom, drive[0].bottom);
  EXPECT_EQ(canvas.Of("icon").size(), 3u);

  // Narrower charts (a portrait page) take two rows, four entries and three,
  // in the same box; where even that does not fit, nothing is drawn.
  struct Case {
    const char* comment;
    int w;
    int charWidth;
    int rows;  // 0: no legend
  };
  const Case cases[] = {
      {"an entry as wide as a sixth of the chart", 600, 9, 2},
      {"entries under a sixth whose row would pass the right edge", 1200, 12, 2},
      {"a box inside the chart, but its entries would run past the edge", 1000, 7, 2},
      {"the portrait print: E = 1500 of w = 8717", 8717, 139, 2},
      {"two rows too wide", 300, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    RecordingCanvas legend;
    legend.charWidth = c.charWidth;
    EXPECT_EQ(DrawChartLegend(legend, 0, 0, c.w, 150), c.rows > 0);
    if (c.rows == 0) {
      EXPECT_TRUE(legend.Of("rect").empty());
      continue;
    }
    const auto frame = legend.Of("rect")[0].rect;
    EXPECT_LE(frame.right, c.w - 4);
    std::set<int> bottoms;
    const auto names = legend.Of("text");
    ASSERT_EQ(names.size(), 7u);
    for (const auto& t : names) {
      bottoms.insert(t.rect.bottom);
      EXPECT_LE(t.rect.right, frame.right) << t.text;
      EXPECT_GE(t.rect.top, frame.top) << t.text;
      EXPECT_LE(t.rect.bottom, frame.bottom) << t.text;
    }
    EXPECT_EQ(static_cast<int>(bottoms.size()), c.rows);
    // The second row starts again at the left, below the first.
    EXPECT_LT(names[4].rect.left, names[3].rect.left);
    EXPECT_GT(names[4].rect.top, names[0].rect.bottom - 10);
  }
}

TEST(DayChart, DayDataOfCardsAndVehicleUnitSlots) {
  CardSpec spec;
  // Known drive, a withdrawn stretch (unknown), work entered by hand.
  spec.days.push_back({kWed, 55, {In(3, M(6, 0)), Out(0, M(9, 0)), Manual(2, M(12, 0)), In(0, M(14, 0))}});
  CKestrumhDocCore card;
  ASSERT_TRUE(card.OpenBytes("/data/card.ddd", BuildCard(spec)));
  DayChartData data;
  ASSERT_TRUE(BuildDayChartData(card, kWed, data));
  EXPECT_EQ(data.title, FormatDateText(kWed, true));
  EXPECT_FALSE(data.slotLabel.has_value());
  EXPECT_EQ(data.distance, 55);
  // The unknown stretch is left out; the drive still ends where it began.
  EXPECT_EQ(data.items, (std::vector<DayChartItem>{{3, 360, 540}, {2, 720, 840}, {0, 840, 1440}}));
  EXPECT_FALSE(BuildDayChartData(card, kWed + 86400, data));  // no record that day

  constexpr uint32_t kDay = 0x68BCCB00;  // a Sunday
  VuDayFields day;
  day.date = kDay + 60;
  day.changes = {ChangeInfo(0, 0, 0, 3, 0), ChangeInfo(1, 0, 0, 1, 0), ChangeInfo(0, 0, 0, 0, 600),
                 ChangeInfo(1, 0, 0, 2, 300)};
  const Bytes unit = VuFileBuilder()
                         .Block(0x01, EncodeOverviewG1({}))
                         .Block(0x02, EncodeActivitiesG1(day))
                         .Block(0x03, EncodeEventsFaultsG1({}, {}, {}))
                         .Block(0x04, EncodeSpeedG1({}))
                         .Block(0x05, EncodeTechnicalG1(6))
                         .Data();
  CKestrumhDocCore vu;
  ASSERT_TRUE(vu.OpenBytes("/data/unit.ddd", unit));
  ASSERT_TRUE(BuildDayChartData(vu, kDay, data));
  EXPECT_EQ(data.slotLabel, g_TextTable.GetText(174));
  EXPECT_EQ(data.items, (std::vector<DayChartItem>{{3, 0, 600}, {0, 600, 1440}}));
  ASSERT_TRUE(BuildDayChartData(vu, kDay | kChartKeyCoDriver, data));
  EXPECT_EQ(data.slotLabel, g_TextTable.GetText(175));
  EXPECT_EQ(data.items, (std::vector<DayChartItem>{{1, 0, 300}, {2, 300, 1440}}));
}

}  // namespace
