#pragma once
// The printed report of the list a display window's right view shows, for
// the printer and for the preview alike: the page heading with the subject
// and the report's title, the column headings, the day headings, the rows
// (the Timeline's legend and day charts), and a footer with the program, the
// page number and the time of printing on every page.
//
// The page count comes from the very walk that draws the pages
// (viewer/report_layout.h): the printout walks the list once when printing
// is prepared and draws every page from that plan.
//
//   ReportSource source{doc, pane, subTab, columns, shownList};
//   PrintReport(parent, source, printerDefaults);            // printer dialog, then print
//
// The right view gives what it knows; the printout keeps a copy of the rows,
// so the view may refill its lists while a preview is open.

#include <wx/cmndata.h>
#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/prntbase.h>

#include <string>

#include "core/layout.h"
#include "viewer/report_layout.h"
#include "viewer/table_model.h"

class CKestrumhDoc;

// What a report prints.
struct ReportSource {
  // The file's document: subject, day records, charts. It must outlive the
  // printout (the display window's document does).
  CKestrumhDoc* document = nullptr;
  DisplayPane pane = DisplayPane::Activities;
  int subTab = 0;       // the selected sub-tab of the activities pane; 0 elsewhere
  ColumnTable columns;  // the shown list's column table (static data)
  CTableModel rows;     // the shown list as it is now
};

// The page geometry of a report in layout units, 600 to the inch whatever
// the device (what a page heading, a row and the footer are placed by).
struct ReportPageGeometry {
  int dpiX = 0, dpiY = 0;
  int pageWidth = 0, pageHeight = 0;  // the printable page
  int margin = 0;                     // M, left and right
  int rowHeight = 0;                  // r
  int headingTop = 0;                 // H
  int footerBand = 0;                 // F
  int bodyTop = 0;                    // B
  int RightMargin() const { return pageWidth - margin; }
  int PrintWidth() const { return RightMargin() - margin; }
};

class CReportPrintout : public wxPrintout {
 public:
  explicit CReportPrintout(ReportSource source);

  // Measures the page on the printout's device context and walks the list
  // into pages.
  void OnPreparePrinting() override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool HasPage(int page) override;
  // Fonts, pens and column edges for the device context of this run.
  void OnBeginPrinting() override;
  bool OnPrintPage(int page) override;
  void OnEndPrinting() override;

  const ReportSource& Source() const { return m_source; }
  const ReportShape& Shape() const { return m_shape; }
  // Valid once printing was prepared.
  const ReportPlan& Plan() const { return m_plan; }
  int GetPageCount() const { return m_plan.PageCount(); }
  const ReportPageGeometry& Geometry() const { return m_geometry; }
  // The column edges x(-1) ... x(n - 1) of the last run (n + 1 values).
  const std::vector<int>& ColumnEdges() const { return m_edges; }
  // The device size of the last page drawn (the preview's page bitmap when
  // previewing).
  wxSize LastPageDeviceSize() const { return m_lastDeviceSize; }

 private:
  bool SetUpDevice();
  void MakeFonts(wxDC& dc);
  void MeasureGeometry(wxDC& dc);
  void ComputeColumnEdges(wxDC& dc);
  void LayOut(bool columns);
  int TextWidth(wxDC& dc, const std::string& text) const;
  int Px(int pixels) const;
  bool FirstLineColumn(std::size_t column) const;
  bool PrintedColumn(std::size_t column) const;

  int PrintPageHeading(wxDC& dc, bool draw);
  void PrintDayHeading(wxDC& dc, uint32_t key, int line);
  void PrintRow(wxDC& dc, std::size_t row, int line);
  void PrintPageFooter(wxDC& dc, int page);
  // What a column's text keeps from the edge it is aligned to, room given.
  int CellInset() const;
  void DrawCell(wxDC& dc, const std::string& text, int left, int top, int right, ColumnKind kind,
                int inset = 0) const;
  void DrawRowImage(wxDC& dc, int code, int left, int top);
  void Line(wxDC& dc, const wxPen& pen, int y) const;

  ReportSource m_source;
  ReportShape m_shape;
  bool m_vu = false;
  ReportPlan m_plan;
  bool m_prepared = false;
  ReportPageGeometry m_geometry;
  int m_labelHeight = 0;    // the page heading's first line
  int m_headingHeight = 0;  // the column headings' line
  std::vector<int> m_edges;
  std::vector<int> m_cellWidths;     // the widest cell of each column (its icon included)
  std::vector<int> m_headingWidths;  // each column's heading

  wxString m_face;
  int m_points = 12;
  double m_fontScale = 1.0;  // points asked of the device for one point on paper
  wxFont m_normal, m_bold;
  wxPen m_blue, m_amber;
  wxSize m_lastDeviceSize;
};

// The footer's time of printing: the locale's long date and its time of day
// on the 24-hour clock.
wxString FooterTimeText(const wxDateTime& when);

// Prints the report after the system's printer dialog (without it where
// prompt is false), starting from printData (printer, paper, orientation);
// what the dialog chose is written back, so that the next print starts from
// it. False when the dialog was cancelled or printing failed.
bool PrintReport(wxWindow* parent, const ReportSource& source, wxPrintData& printData, bool prompt = true);
