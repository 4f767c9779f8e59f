#pragma once
// The paged report of a display window's list, without a device: which form
// a list prints in, its title, the lines a page holds, and the walk that puts
// the legend, the day headings and the rows on pages. The printout
// (viewer/ui/report_printout.h) measures the fonts and the page, lets
// PlanReport walk the list once, takes the page count from the plan and
// draws each page from it, so the count and the pages can never disagree.
//
//   ReportShape shape = ReportShapeOf(vu, pane, subTab);
//   ReportPlan plan = PlanReport(shape, itemData, metrics);
//   plan.pages.size();                         // the page count
//   for (const ReportItem& item : plan.pages[p - 1].items) ...   // page p
//
// Lines are counted from the body top of a page (below the page heading);
// line n lies at bodyTop + n × rowHeight.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/document.h"

// How a list prints.
enum class ReportForm {
  DayRows,   // one line per row under day headings (the activities pane's lists)
  Timeline,  // the legend, then a day chart per row
  TwoLine,   // each row on two lines and a blank one, the last column alone on the second
};

struct ReportShape {
  ReportForm form = ReportForm::DayRows;
  // The card's Working Week: its rows' item data is the day itself (or the
  // week total), and every week total ends its page.
  bool workingWeek = false;
  // The list's position in the right view: sub-tab + 16 × (pane - 1).
  int listIndex = 0;
};

// The shape of the list a right view shows for the pane and sub-tab.
ReportShape ReportShapeOf(bool vu, DisplayPane pane, int subTab);

// The report's title (a text number): the activities pane's lists have one
// each by file kind, the events and overspeed panes one each, the driving
// sessions one of their own.
int ReportTitleText(bool vu, DisplayPane pane, int subTab);

// The key a row's day heading and chart are found by: the whole item data
// for the Timeline (the chart key) and the Working Week (the day, or the week
// total), else its low 16 bits (the day's position in the daily list).
uint32_t ReportRowKey(const ReportShape& shape, uint32_t itemData);

// Lines of a font of points on a page pageHeight pixels high at dpiY: the
// page less two inches, in points, divided by the font size; 700 points
// without a printer (dpiY or pageHeight not positive). At least 1.
int PointRuleLines(int pageHeight, int dpiY, int points);

// What the walk needs of a page, in the printout's layout units.
struct ReportMetrics {
  int linesPerPage = 58;  // by PointRuleLines
  int rowHeight = 1;      // r
  int bodyTop = 0;        // the top of the body below the page heading
  int pageBottom = 0;     // the printable page's bottom edge
  int footerBand = 0;     // the band above pageBottom the footer takes
};

// The lines a page's body really holds: the point rule's lines, and no more
// than fit between the body top and the footer. At least 1.
int UsableLines(const ReportMetrics& metrics);

// Lines of a day heading, with the blank line before it when it is not the
// page's first thing, and the free lines a new day needs on a page.
inline constexpr int kDayHeadingLines = 2;
inline constexpr int kDayHeadingRoom = 8;
// Lines of the Timeline's legend and of one of its charts.
inline constexpr int kLegendLines = 5;
inline constexpr int kChartLines = 6;

enum class ReportItemKind {
  Legend,      // the Timeline's legend, at the top of its first page
  DayHeading,  // key: the day's key; a line above it unless at line 0
  Row,         // row: its position in the list; key: its key
};

struct ReportItem {
  ReportItemKind kind = ReportItemKind::Row;
  int line = 0;
  std::size_t row = 0;
  uint32_t key = 0;
  bool operator==(const ReportItem&) const = default;
};

struct ReportPage {
  std::vector<ReportItem> items;
};

struct ReportPlan {
  std::vector<ReportPage> pages;
  int usableLines = 0;
  int PageCount() const { return static_cast<int>(pages.size()); }
};

// The lines one row moves on in the form (the blank line after a two-line
// row included), and the lines it draws on (without that blank line, which
// a page's last row does without).
int ReportRowLines(ReportForm form);
int ReportRowDrawnLines(ReportForm form);

// Walks the rows (their item data) onto pages. A day heading needs
// kDayHeadingRoom free lines, else it starts the next page; a row continuing
// its day on a new page gets no heading there; a page ends when the next
// row would not fit; a Working Week total ends its page. A page always takes
// at least one row, however few lines fit, so every row is placed once. No
// rows: no pages.
ReportPlan PlanReport(const ReportShape& shape, std::span<const uint32_t> itemData,
                      const ReportMetrics& metrics);

// What a printed column needs: its widest cell (an icon included) and its
// heading, in the printout's layout units.
struct ColumnNeed {
  int cell = 0;
  int heading = 0;
};

// The widths of the first line's columns within room, shared by need. Each
// column gets the wider of its cell and its heading and a gap; what is left
// over goes equally to all (or to the last with lastTakesTheRest). A line
// too wide first narrows the gaps (down to minGap), then lets headings wider
// than their cells give up what the cells do not need (shortened on
// paper), and only then cuts the widest cells to a common width, so that a
// long name keeps its room while a column of times beside it has any to
// spare.
std::vector<int> ShareColumnWidths(std::span<const ColumnNeed> needs, int room, int gap, int minGap,
                                   bool lastTakesTheRest);
