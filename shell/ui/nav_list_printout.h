#pragma once
// The printed list of the navigator's current tab, for the printer and the
// preview alike: a heading with the tab's name and the filter's choice, the
// column headings, one line per row (the row's light or file image, the
// name, the date, the activity dates, the send state with its image and
// text), and a footer with the program, the page number and the time of
// printing on every page. Rows print in the list's order, as it is sorted
// and filtered.
//
// The printout keeps a copy of the rows, so the navigator may refill its
// lists while a preview is open.
//
//   NavPrintSource source = leftView->MakePrintSource();
//   PrintNavList(parent, source, printData);     // printer dialog, then print
//   PreviewNavList(parent, source, printData);   // a preview window

#include <wx/cmndata.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/prntbase.h>

#include <array>
#include <string>
#include <vector>

#include "viewer/table_model.h"

struct NavPrintSource {
  std::string title;                   // the tab's name
  std::string subtitle;                // "Showing files: All files"
  std::array<std::string, 5> headers;  // the five columns' headings ("" for the image column)
  CTableModel rows;                    // cells as the list shows them; column 4 "code text"
  std::vector<wxImage> images;         // the row images by index
};

class CNavListPrintout : public wxPrintout {
 public:
  explicit CNavListPrintout(NavPrintSource source);

  void OnPreparePrinting() override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool HasPage(int page) override;
  bool OnPrintPage(int page) override;

  int GetPageCount() const { return m_nPages; }
  int GetRowsPerPage() const { return m_nRowsPerPage; }
  const NavPrintSource& Source() const { return m_source; }

 private:
  // Maps the page and makes the fonts; false without a device.
  bool SetUpDevice();
  void Measure(wxDC& dc);
  int TextWidth(wxDC& dc, const wxString& text, bool bold);
  void PrintHeading(wxDC& dc);
  void PrintRow(wxDC& dc, std::size_t row, int top);
  void PrintFooter(wxDC& dc, int page);
  void DrawText(wxDC& dc, const wxString& text, int left, int top, int right);
  void DrawImage(wxDC& dc, int image, int left, int top);

  NavPrintSource m_source;
  wxFont m_normal, m_bold;
  wxRect m_page;  // the printable page in logical units
  int m_nPoints = 10;
  int m_rowHeight = 1;
  int m_bodyTop = 0;
  int m_footerTop = 0;
  std::array<int, 6> m_edges{};  // left edges of the five columns and the right margin
  int m_nRowsPerPage = 1;
  int m_nPages = 0;
};

// Prints the list after the system's printer dialog, starting from
// printData; the dialog's choices are written back. False when the dialog
// was cancelled or printing failed.
bool PrintNavList(wxWindow* parent, const NavPrintSource& source, wxPrintData& printData);
// Opens the print preview of the list in a window of its own over parent's
// top window; false when the preview could not be made.
bool PreviewNavList(wxWindow* parent, const NavPrintSource& source, wxPrintData& printData);
