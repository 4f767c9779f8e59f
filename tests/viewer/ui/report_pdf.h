#pragma once
// Printing reports to PostScript and reading them back, for the report
// tests: a PostScript file the report printout wrote is turned into PDF
// with ps2pdf and into text with pdftotext, one string per page, and each
// page is checked against the printout's plan: the heading with the
// subject and the title, the column headings, the footer with "Printed by"
// and the page number, and the rows the plan put on that page, in their
// order.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/ui/pdf_pages.h"
#include "support/ui/wx_test_env.h"
#include "viewer/report_layout.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/report_printout.h"

#include <wx/dcps.h>
#include <wx/generic/printps.h>
#include <wx/log.h>
#include <wx/paper.h>

// The report printed into a PostScript file without a dialog, by wx's own
// PostScript printer: the printout keeps its plan afterwards. False on
// failure.
inline bool PrintReportToPostScript(CReportPrintout& printout, const wxPrintData& printData, const wxString& path) {
  wxPrintData data(printData);
  if (data.GetOrientation() == wxLANDSCAPE) {
    // The PostScript device turns a landscape page by a rotation that moves
    // it off the sheet; the sheet's rotated paper size in portrait prints
    // the same page upright.
    const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(data.GetPaperId());
    if (paper == nullptr) paper = wxThePrintPaperDatabase->FindPaperType(wxPAPER_A4);
    const wxPrintPaperType* turned =
        paper != nullptr ? wxThePrintPaperDatabase->FindPaperType(wxSize(paper->GetHeight(), paper->GetWidth())) : nullptr;
    if (turned != nullptr) {
      data.SetPaperId(turned->GetId());
      data.SetOrientation(wxPORTRAIT);
    }
  }
  data.SetPrintMode(wxPRINT_MODE_FILE);
  data.SetFilename(path);
  wxPrintDialogData dialogData(data);
  // The PostScript printer prints the range it is given, and nothing
  // without one; it is cut to the report's pages.
  dialogData.SetFromPage(1);
  dialogData.SetToPage(9999);
  wxPostScriptPrinter printer(&dialogData);
  // Without the printer font metric files the PostScript device says so
  // for every text it measures; its estimates serve.
  const wxLogLevel level = wxLog::GetLogLevel();
  wxLog::SetLogLevel(std::min<wxLogLevel>(level, wxLOG_Info));
  const bool printed = printer.Print(nullptr, &printout, false);
  wxLog::SetLogLevel(level);
  return printed;
}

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
using kestrum::testing::PostScriptPages;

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

}  // namespace report_test
