/*
 * Decides how a list prints and where each piece of it goes, by pure calculation on the caller's
 * numbers. The pane and sub-tab give a shape, and the shape with the page metrics drives a single
 * walk that assigns every row a page and a line. The walk carries only a line counter and the last
 * day's key from row to row. Column widths are worked out separately, by trying ever harsher ways
 * to fit the room until one succeeds.
 */
#include "viewer/report_layout.h"

#include <algorithm>

namespace {

constexpr int kTextCardActivityTitle = 139;  // 139-143: Activity ... Timeline of a card
constexpr int kTextVuActivityTitle = 150;    // 150-152: All Activities, Timeline, Driverless of a unit
constexpr int kTextCardEventsTitle = 160;    // "Driver Card Events Breakdown"
constexpr int kTextVuEventsTitle = 161;      // "VU File Events Breakdown"
constexpr int kTextOverspeedTitle = 162;     // "VU File Overspeed Events Breakdown"
constexpr int kTextSessionsTitle = 163;      // "VU File Driving Sessions Breakdown"

// Sub-tab positions from 0. They are also added to the first title number, so they must keep the
// order of the texts: the card's Timeline is 139 + 4 = 143.
constexpr int kCardTimeline = 4;
constexpr int kVuTimeline = 1;
constexpr int kCardWorkingWeek = 3;
constexpr int kCardSubTabs = 5;
constexpr int kVuSubTabs = 3;

}  // namespace

ReportShape ReportShapeOf(bool vu, DisplayPane pane, int subTab) {
  ReportShape shape;
  if (pane != DisplayPane::Activities) {
    shape.form = ReportForm::TwoLine;
    shape.listIndex = 16 * (static_cast<int>(pane) - 1);
    return shape;
  }
  // Clamped because the title is found by adding this index: sub-tab 7 of a card becomes 4, not a
  // text beyond the group.
  shape.listIndex = std::clamp(subTab, 0, (vu ? kVuSubTabs : kCardSubTabs) - 1);
  if (shape.listIndex == (vu ? kVuTimeline : kCardTimeline)) shape.form = ReportForm::Timeline;
  shape.workingWeek = !vu && shape.listIndex == kCardWorkingWeek;
  return shape;
}

int ReportTitleText(bool vu, DisplayPane pane, int subTab) {
  switch (pane) {
    case DisplayPane::EventsFaults:
      return vu ? kTextVuEventsTitle : kTextCardEventsTitle;
    case DisplayPane::Overspeed:
      return kTextOverspeedTitle;
    case DisplayPane::SpeedSessions:
      return kTextSessionsTitle;
    case DisplayPane::Activities:
      break;
  }
  const int index = ReportShapeOf(vu, pane, subTab).listIndex;
  return (vu ? kTextVuActivityTitle : kTextCardActivityTitle) + index;
}

uint32_t ReportRowKey(const ReportShape& shape, uint32_t itemData) {
  if (shape.form == ReportForm::Timeline || shape.workingWeek) return itemData;
  // Rows that differ only in their high bits share a day: 0x00020005 and 0x00030005 both give key
  // 5.
  return itemData & 0xFFFFu;
}

int PointRuleLines(int pageHeight, int dpiY, int points) {
  points = std::max(points, 1);
  if (pageHeight <= 0 || dpiY <= 0) return std::max(700 / points, 1);
  // Computed in 64 bits so that the multiplication by 72 cannot overflow. A page of 6600 pixels at
  // 600 dpi leaves 5400 pixels, or 648 points, which is 64 lines of a 10-point font.
  const long long heightPoints = (static_cast<long long>(pageHeight) - 2LL * dpiY) * 72 / dpiY;
  return static_cast<int>(std::max<long long>(heightPoints / points, 1));
}

int UsableLines(const ReportMetrics& metrics) {
  const int r = std::max(metrics.rowHeight, 1);
  const int room = metrics.pageBottom - metrics.footerBand - metrics.bodyTop;
  // The room can be zero or negative when the heading and footer meet; the outer max still gives
  // one line.
  return std::max(std::min(metrics.linesPerPage, room / r), 1);
}

int ReportRowLines(ReportForm form) {
  switch (form) {
    case ReportForm::Timeline:
      return kChartLines;
    case ReportForm::TwoLine:
      return 3;
    case ReportForm::DayRows:
      break;
  }
  return 1;
}

int ReportRowDrawnLines(ReportForm form) { return form == ReportForm::TwoLine ? 2 : ReportRowLines(form); }

ReportPlan PlanReport(const ReportShape& shape, std::span<const uint32_t> itemData,
                      const ReportMetrics& metrics) {
  ReportPlan plan;
  plan.usableLines = UsableLines(metrics);
  const int lines = plan.usableLines;
  const int rowLines = ReportRowLines(shape.form);
  const int drawnLines = ReportRowDrawnLines(shape.form);
  const bool headings = shape.form == ReportForm::DayRows;

  // Zero also means that the next row opens a new page. Since only a further pass does so, a page
  // break after the last row leaves no empty page.
  int n = 0;             // lines used on the current page
  bool haveDay = false;  // a day heading was drawn for lastKey
  uint32_t lastKey = 0;
  std::size_t k = 0;
  while (k < itemData.size()) {
    if (n == 0) plan.pages.emplace_back();
    // Fetched anew on each pass, because adding a page can move the earlier ones in memory.
    ReportPage& page = plan.pages.back();
    const uint32_t key = ReportRowKey(shape, itemData[k]);

    if (shape.form == ReportForm::Timeline && k == 0) {
      page.items.push_back({ReportItemKind::Legend, n, 0, 0});
      n += kLegendLines;
    }
    if (headings && (!haveDay || key != lastKey)) {
      // A new day starts the next page unless enough of it fits here; a
      // page's first day is always taken, however few lines there are.
      if (n > 0 && n + kDayHeadingRoom > lines) {
        // The same row is tried again on a fresh page. There n is 0, so the test above cannot fail
        // twice and the loop moves on.
        n = 0;
        continue;
      }
      if (n > 0) ++n;
      page.items.push_back({ReportItemKind::DayHeading, n, k, key});
      n += kDayHeadingLines;
      lastKey = key;
      haveDay = true;
    }

    page.items.push_back({ReportItemKind::Row, n, k, key});
    n += rowLines;
    ++k;
    const bool weekEnd = shape.workingWeek && itemData[k - 1] == kWeekTotalRow;
    if (weekEnd || n + drawnLines > lines) n = 0;
  }
  return plan;
}

std::vector<int> ShareColumnWidths(std::span<const ColumnNeed> needs, int room, int gap, int minGap,
                                   bool lastTakesTheRest) {
  const std::size_t m = needs.size();
  std::vector<int> widths(m, 0);
  if (m == 0) return widths;
  room = std::max(room, 0);
  minGap = std::clamp(minGap, 0, std::max(gap, 0));
  const auto count = static_cast<long long>(m);
  auto sum = [&widths] {
    long long total = 0;
    for (const int w : widths) total += w;
    return total;
  };
  // What is left goes to every column alike, the odd pixels to the last.
  auto spread = [&](bool toLast) {
    const long long left = room - sum();
    if (left <= 0) return;
    // Ten pixels over three columns give 3 each, and the last column takes the one left.
    const long long each = toLast ? 0 : left / count;
    for (int& w : widths) w += static_cast<int>(each);
    widths.back() += static_cast<int>(left - each * count);
  };

  long long content = 0;
  for (const ColumnNeed& need : needs) content += std::max(need.cell, need.heading);
  if (content + count * gap <= room) {
    for (std::size_t k = 0; k < m; ++k) widths[k] = std::max(needs[k].cell, needs[k].heading) + gap;
    spread(lastTakesTheRest);
    return widths;
  }
  // Narrower gaps, all alike.
  if (content + count * minGap <= room) {
    // With room 100, content 80 and three columns, each gap becomes 20 / 3 = 6; the 2 pixels lost
    // in rounding go to the last column.
    const int narrowed = static_cast<int>((room - content) / count);
    for (std::size_t k = 0; k < m; ++k) widths[k] = std::max(needs[k].cell, needs[k].heading) + narrowed;
    spread(true);
    return widths;
  }
  // Headings wider than their cells give up their surplus, each in
  // proportion to it.
  long long surplus = 0;
  for (const ColumnNeed& need : needs) surplus += std::max(need.heading - need.cell, 0);
  // Positive here, since even the smallest gaps did not fit; so surplus is not zero when it is
  // divided by below.
  const long long over = content + count * minGap - room;
  if (surplus >= over) {
    for (std::size_t k = 0; k < m; ++k) {
      const long long spare = std::max(needs[k].heading - needs[k].cell, 0);
      // Rounded up so that the columns together give at least what is needed. Spares of 30 and 10
      // with 10 over give 8 and 3, and the spare pixel returns to the last column.
      const long long given = (spare * over + surplus - 1) / surplus;
      widths[k] = needs[k].cell + static_cast<int>(spare - given) + minGap;
    }
    spread(true);
    return widths;
  }
  // Only the widest cells give way, down to a common width that makes the
  // line fit; the short ones (times, durations) keep theirs.
  for (std::size_t k = 0; k < m; ++k) widths[k] = needs[k].cell + minGap;
  // Sorted in a copy, as widths must keep the column order. For widths 20, 30, 100 and 150 in room
  // 200, the shares run 50, 60, 75; the first two columns need less and keep their width, and the
  // others are cut to 75.
  std::vector<int> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  long long below = 0;
  long long cap = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    cap = (room - below) / static_cast<long long>(sorted.size() - i);
    if (cap <= sorted[i]) break;
    below += sorted[i];
  }
  for (int& w : widths) w = std::min(w, static_cast<int>(std::max(cap, 0LL)));
  spread(true);
  return widths;
}
