#pragma once
// Printing reports through GTK into PDF files and reading them back, for
// the report tests: the text of each page (pdftotext) is checked against
// the printout's plan: the heading with the subject and the title, the
// column headings, the footer with "Printed by" and the page number, and
// the rows the plan put on that page, in their order; the boxes of its
// words and its pixels against the page's margins and footer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/layout.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "support/ui/gtk_pdf_export.h"
#include "support/ui/pdf_pages.h"
#include "support/ui/wx_test_env.h"
#include "viewer/report_layout.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/report_printout.h"

namespace report_test {

// Without blanks, and with the minus sign and the right quote that the
// PostScript font's Latin-1 encoding gives a hyphen and an apostrophe read
// back as these.
inline std::string Strip(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\xE2\x88\x92") == 0) {
      out += '-';
      i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\x99") == 0) {
      out += '\'';
      i += 2;
    } else if (text[i] != ' ' && text[i] != '\t') {
      out += text[i];
    }
  }
  return out;
}

using kestrum::testing::PdfPages;

inline std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) lines.push_back(Strip(line));
  return lines;
}

// The texts a printed row shows, in their order on the page.
inline std::vector<std::string> RowTokens(const CReportPrintout& printout, std::size_t row) {
  const ReportSource& source = printout.Source();
  const ReportShape& shape = printout.Shape();
  std::vector<std::string> tokens;
  if (shape.form == ReportForm::Timeline) {
    tokens.push_back(Strip(FormatDateText(source.rows.GetItemData(row) & ~kDayFlagBit, true)));
  } else {
    const std::size_t n = source.columns.size();
    for (std::size_t j = shape.form == ReportForm::DayRows ? 1 : 0; j < n; ++j) {
      std::string text = source.columns[j].kind == ColumnKind::ActivityIcon
                             ? GetActivityCellText(source.rows.GetItemImage(row))
                             : source.rows.GetItemText(row, j);
      if (shape.form == ReportForm::TwoLine && j + 1 == n && source.pane == DisplayPane::Overspeed)
        text = g_TextTable.GetText(1140) + " " + text;
      // A long text may be shortened to its cell: its start stays.
      if (Utf8Length(text) > 22) text = Utf8Head(text, 12);
      if (!Strip(text).empty()) tokens.push_back(Strip(text));
    }
  }
  return tokens;
}

// Finds the tokens in order on `span` consecutive lines, the first at or
// after line `from`; the line after the last one used, or -1.
inline int FindInOrder(const std::vector<std::string>& lines, int from,
                       const std::vector<std::string>& tokens, int span) {
  for (int start = from; start < static_cast<int>(lines.size()); ++start) {
    std::size_t t = 0;
    int l = start;
    for (; l < std::min<int>(start + span, static_cast<int>(lines.size())) && t < tokens.size(); ++l) {
      std::size_t pos = 0;
      while (t < tokens.size()) {
        const std::size_t at = lines[static_cast<std::size_t>(l)].find(tokens[t], pos);
        if (at == std::string::npos) break;
        pos = at + tokens[t].size();
        ++t;
      }
    }
    if (t == tokens.size()) return l;
  }
  return -1;
}

// Checks the printed pages against the printout that printed them: as many
// pages as it counted, each with its heading, column headings and footer,
// and every row of the list once, on the page the plan put it on.
inline void ExpectReportPages(const CReportPrintout& printout, const std::vector<std::string>& pages) {
  const ReportSource& source = printout.Source();
  const ReportShape& shape = printout.Shape();
  const bool vu = source.document != nullptr && source.document->Core().IsVU();
  const int count = printout.GetPageCount();
  EXPECT_GT(count, 0);
  EXPECT_EQ(static_cast<int>(pages.size()), count) << "pages printed against pages counted";
  std::string subject;
  if (source.document != nullptr) source.document->Core().GetSubjectText(subject);
  const std::string title = Strip(g_TextTable.GetText(ReportTitleText(vu, source.pane, source.subTab)));
  std::size_t placed = 0;
  for (std::size_t p = 0; p < pages.size() && p < printout.Plan().pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::string text = Strip(pages[p]);
    const std::vector<std::string> lines = Lines(pages[p]);
    // The heading: label, subject and title; the footer with the page.
    EXPECT_NE(text.find(Strip(g_TextTable.GetText(vu ? 133 : 131)) + Strip(subject)), std::string::npos);
    EXPECT_NE(text.find(title), std::string::npos) << title;
    EXPECT_NE(text.find(Strip("Printed by Kestrum " + g_VersionText)), std::string::npos);
    EXPECT_NE(text.find(Strip(g_TextTable.FormatText(351, p + 1, count))), std::string::npos);
    for (std::size_t j = 0; j < source.columns.size(); ++j) {
      const ColumnSpec& c = source.columns[j];
      const bool printed = !(shape.form == ReportForm::DayRows && j == 0) &&
                           !(shape.form == ReportForm::TwoLine && j + 1 == source.columns.size());
      // A heading too long for its column keeps its start.
      if (printed && c.textNumber > 0) {
        EXPECT_NE(text.find(Strip(Utf8Head(ColumnHeaderText(c), 10))), std::string::npos)
            << ColumnHeaderText(c);
      }
    }
    EXPECT_EQ(text.find("&&"), std::string::npos);
    // The rows the plan put here, in their order.
    int from = 0;
    for (const ReportItem& item : printout.Plan().pages[p].items) {
      if (item.kind != ReportItemKind::Row) continue;
      const int next =
          FindInOrder(lines, from, RowTokens(printout, item.row), shape.form == ReportForm::TwoLine ? 2 : 1);
      EXPECT_GE(next, 0) << "row " << item.row << " (" << source.rows.GetItemText(item.row, 1) << ") missing";
      if (next >= 0) from = next;
      ++placed;
    }
  }
  EXPECT_EQ(placed, source.rows.GetItemCount());
}

// Checks that every page of the printed PDF keeps to the page the printout
// laid out: no word ends right of the right margin or starts left of the
// left one, the body's words end above the footer's line and the footer's
// words sit below it and above the bottom margin; and, in the rendered page,
// nothing at all (text, lines, charts, icons) is drawn right of the right
// margin, left of the left one or below the footer.
//
// The page lies on the sheet exactly where the printout put it, the long
// and the short way round: the heading's label starts at the left margin
// and its top where the printout drew it (GTK's margins for a turned sheet
// would move a landscape page 22.3 points to the right on A4), and the
// right margin keeps an eighth of an inch from the sheet's edge.
inline void ExpectInsideTheMargins(const CReportPrintout& printout, const std::string& pdf) {
  using namespace kestrum::testing;
  const ReportPageGeometry& g = printout.Geometry();
  ASSERT_GT(g.dpiX, 0);
  ASSERT_GT(g.dpiY, 0);
  const bool vu = printout.Source().document != nullptr && printout.Source().document->Core().IsVU();
  const std::string label = g_TextTable.GetText(vu ? 133 : 131);
  // Points from the sheet's top left corner.
  const double x = 72.0 / g.dpiX, y = 72.0 / g.dpiY;
  const double footerLine = (g.pageHeight - g.footerBand) * y;
  const double bottom = (g.pageHeight - g.dpiY / 2 + g.rowHeight / 2) * y;
  constexpr double kSlack = 1.0;       // a point: glyph boxes, antialiasing
  constexpr double kHeadingTop = 3.0;  // the label's glyph box below the top of its line
  const std::vector<PdfPageWords> pages = PdfWordBoxes(pdf);
  ASSERT_EQ(static_cast<int>(pages.size()), printout.GetPageCount());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const PdfPageWords& page = pages[p];
    EXPECT_NEAR(page.width, g.pageWidth * x, 1.0);
    EXPECT_NEAR(page.height, g.pageHeight * y, 1.0);
    const auto heading =
        std::find_if(page.words.begin(), page.words.end(), [&](const PdfWord& w) { return w.text == label; });
    ASSERT_NE(heading, page.words.end()) << label;
    EXPECT_NEAR(heading->left, g.margin * x, kSlack) << "the page moved sideways on the sheet";
    EXPECT_NEAR(heading->top, g.headingTop * y, kHeadingTop) << "the page moved up or down on the sheet";
    const double left = g.margin * x, right = g.RightMargin() * x;
    EXPECT_GE(left, 9.0);
    EXPECT_LE(right, page.width - 9.0) << "the right margin within an eighth of an inch of the edge";
    for (const PdfWord& word : page.words) {
      EXPECT_LE(word.right, right + kSlack) << "\"" << word.text << "\" past the right margin";
      EXPECT_GE(word.left, left - kSlack) << "\"" << word.text << "\" left of the left margin";
      if ((word.top + word.bottom) / 2 < footerLine) {
        EXPECT_LE(word.bottom, footerLine + kSlack) << "\"" << word.text << "\" runs into the footer";
      } else {
        EXPECT_LE(word.bottom, bottom + kSlack) << "\"" << word.text << "\" below the footer";
      }
    }
    // The picture at 100 dpi: white outside the margins and below the footer.
    constexpr int kDpi = 100;
    const GreyPage grey = PdfPageInGrey(pdf, static_cast<int>(p) + 1, kDpi);
    ASSERT_GT(grey.width, 0);
    const int leftPx = static_cast<int>(left * kDpi / 72) - 2;
    const int rightPx = static_cast<int>(right * kDpi / 72) + 2;
    const int bottomPx = static_cast<int>(bottom * kDpi / 72) + 2;
    int outside = 0;
    for (int row = 0; row < grey.height; ++row)
      for (int col = 0; col < grey.width; ++col)
        if ((col < leftPx || col > rightPx || row > bottomPx) && grey.At(col, row) < 224) ++outside;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the margins or below the footer";
  }
}

}  // namespace report_test
