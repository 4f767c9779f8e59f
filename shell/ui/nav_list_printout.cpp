/*
 * Lays out a five-column list on paper and draws it page by page, for a printer or a preview.
 * OnPreparePrinting sets up the device, measures the columns and the rows that fit, and derives
 * the page count from which HasPage and GetPageInfo answer. OnPrintPage sets up and measures again
 * on the device it is given, then draws heading, rows and footer from the shared m_page, m_edges
 * and row height. SetUpDevice must succeed before Measure runs, and Measure must come before the
 * drawing.
 */
#include "shell/ui/nav_list_printout.h"

#include <wx/datetime.h>
#include <wx/dc.h>
#include <wx/print.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/globals.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "core/ui/owner_draw_list.h"
#include "core/ui/sheet_origin.h"
#include "platform/ini.h"
#include "resources/text_ids.h"
#include "viewer/report_layout.h"

namespace {

constexpr int kDefaultPoints = 10;
constexpr std::size_t kCodedColumn = 4;
const wxColour kBlue(0, 0, 240);

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// The text of a "code text" cell, and its code (-1 none).
std::string CodedText(const std::string& cell) {
  // Everything after the first blank is kept, so "12 Sent by mail" gives "Sent by mail"; a cell
  // without a blank gives an empty text.
  const std::size_t blank = cell.find(' ');
  return blank == std::string::npos ? std::string() : cell.substr(blank + 1);
}
// Reads at most four leading digits, so the number stays below 10000 and cannot overflow: "12
// Sent" gives 12. An empty cell or one that starts with another character gives -1, for which
// DrawImage draws nothing.
int CodedImage(const std::string& cell) {
  int code = 0;
  std::size_t i = 0;
  for (; i < cell.size() && i < 4 && cell[i] >= '0' && cell[i] <= '9'; ++i)
    code = code * 10 + (cell[i] - '0');
  return i == 0 ? -1 : code;
}

// Paper has no transparency: the images are laid on white.
wxImage OnWhite(const wxImage& image) {
  if (!image.IsOk()) return image;
  wxImage out(image.GetWidth(), image.GetHeight());
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      int alpha = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
      // A pixel in the mask colour counts as fully transparent, whatever its alpha.
      if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() &&
          image.GetGreen(x, y) == image.GetMaskGreen() && image.GetBlue(x, y) == image.GetMaskBlue())
        alpha = 0;
      // The weighted mean of the colour and white: with alpha 128 a value of 100 becomes (100 *
      // 128 + 255 * 127) / 255 = 177.
      const auto blend = [alpha](unsigned char c) {
        return static_cast<unsigned char>((c * alpha + 255 * (255 - alpha)) / 255);
      };
      out.SetRGB(x, y, blend(image.GetRed(x, y)), blend(image.GetGreen(x, y)), blend(image.GetBlue(x, y)));
    }
  }
  return out;
}

}  // namespace

CNavListPrintout::CNavListPrintout(NavPrintSource source)
    : wxPrintout(Wx(g_MessageCaption.empty() ? std::string("Kestrum") : g_MessageCaption)),
      m_source(std::move(source)) {
  // Done once on the printout's own copy, so drawing a page needs no blending.
  for (wxImage& image : m_source.images) image = OnWhite(image);
  // The reports' own print font and size.
  const std::string face =
      platform::ini::ReadString("LAYOUT", "Print-FontFace", "Verdana", g_SettingsFile, 63);
  const int points = platform::ini::ReadInt("LAYOUT", "Print-FontSize", kDefaultPoints, g_SettingsFile);
  m_nPoints = std::clamp(points, 6, 24);
  const wxString available = AvailableFace(Wx(face.empty() ? std::string("Verdana") : face));
  m_normal = wxFont(wxFontInfo(m_nPoints).FaceName(available).Family(wxFONTFAMILY_SWISS));
  m_bold = m_normal.Bold();
}

bool CNavListPrintout::SetUpDevice() {
  wxDC* dc = GetDC();
  if (dc == nullptr || !dc->IsOk()) return false;
  // One logical unit is a screen pixel's size on paper: the fonts print at
  // their point size on every device and in the preview.
  MapScreenSizeToPage();
  // Taken after the mapping, so that the rectangle is in the units the drawing uses.
  m_page = GetLogicalPageRect();
  if (m_page.IsEmpty()) return false;
  // Measured from the sheet's corner: the page is then moved onto it.
  SetSheetOrigin(*dc);
  int ppiX = 0, ppiY = 0;
  GetPPIScreen(&ppiX, &ppiY);
  if (ppiX <= 0) ppiX = 96;
  // Half an inch of paper to every side.
  m_page.Deflate(ppiX / 2, ppiX / 2);
  dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc->SetTextForeground(*wxBLACK);
  return !m_page.IsEmpty();
}

int CNavListPrintout::TextWidth(wxDC& dc, const wxString& text, bool bold) {
  dc.SetFont(bold ? m_bold : m_normal);
  return dc.GetTextExtent(text).GetWidth();
}

// Works out the geometry the Print methods share. Each call goes through all the rows to find the
// widest cells, so its cost grows with the list.
void CNavListPrintout::Measure(wxDC& dc) {
  dc.SetFont(m_normal);
  // A third of the character height is added as spacing: a height of 15 gives rows of 20.
  m_rowHeight = std::max(dc.GetCharHeight() * 4 / 3, 1);
  const int gap = dc.GetCharWidth();
  // The heading: the title, the subtitle, a line, the column headings, a line.
  m_bodyTop = m_page.GetTop() + 4 * m_rowHeight;
  m_footerTop = m_page.GetBottom() - 2 * m_rowHeight;

  // Each text column as wide as its widest cell; the name column gives way
  // when they do not fit, the send state takes what is left.
  std::array<int, 5> widths{};
  widths[0] = m_rowHeight + gap;
  for (std::size_t column = 1; column < 5; ++column) {
    int widest = TextWidth(dc, Wx(m_source.headers[column]), true);
    for (std::size_t row = 0; row < m_source.rows.GetItemCount(); ++row) {
      const std::string& cell = m_source.rows.GetItemText(row, column);
      widest = std::max(widest, TextWidth(dc, Wx(column == kCodedColumn ? CodedText(cell) : cell), false));
    }
    widths[column] = widest + gap;
  }
  dc.SetFont(m_normal);
  widths[4] += m_rowHeight;  // the send state's image
  // Too wide for the page: every text column gives up its share.
  const int width = m_page.GetWidth();
  int total = 0;
  for (const int w : widths) total += w;
  if (total > width) {
    // The image column keeps its width and the others are scaled into the rest. On a page of 720,
    // widths of 28, 300, 200, 200 and 200 are scaled by 692 / 900 to 230 and three times 153.
    // Rounding down keeps the sum within the page, and the 64-bit product cannot overflow.
    const int texts = total - widths[0];
    const int room = std::max(width - widths[0], 1);
    for (std::size_t column = 1; column < 5; ++column)
      widths[column] = static_cast<int>(static_cast<int64_t>(widths[column]) * room / std::max(texts, 1));
  }
  m_edges[0] = m_page.GetLeft();
  for (std::size_t column = 0; column < 5; ++column) m_edges[column + 1] = m_edges[column] + widths[column];
  // The last column runs to the right margin whatever its own width, so it gains any space left
  // over.
  m_edges[5] = m_page.GetRight();
  for (std::size_t column = 1; column < 5; ++column) m_edges[column] = std::min(m_edges[column], m_edges[5]);

  ReportMetrics metrics;
  int ppiX = 0, ppiY = 0;
  GetPPIScreen(&ppiX, &ppiY);
  metrics.linesPerPage = PointRuleLines(m_page.GetHeight() + ppiY, ppiY, m_nPoints);
  metrics.rowHeight = m_rowHeight;
  metrics.bodyTop = m_bodyTop;
  metrics.pageBottom = m_footerTop;
  metrics.footerBand = m_rowHeight / 2;
  m_nRowsPerPage = UsableLines(metrics);
}

void CNavListPrintout::OnPreparePrinting() {
  // Without a device the rows per page keep their earlier value, at first 1, so a page count still
  // comes out.
  if (SetUpDevice()) Measure(*GetDC());
  const std::size_t rows = m_source.rows.GetItemCount();
  // The division rounds up: 45 rows at 20 a page make (45 + 19) / 20 = 3 pages, 40 rows make 2.
  const std::size_t perPage = static_cast<std::size_t>(std::max(m_nRowsPerPage, 1));
  // An empty list still prints its heading.
  m_nPages = static_cast<int>(std::max<std::size_t>((rows + perPage - 1) / perPage, 1));
}

void CNavListPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  *minPage = 1;
  *maxPage = m_nPages;
  *pageFrom = 1;
  *pageTo = m_nPages;
}

// Until OnPreparePrinting has run, m_nPages is 0 and every page is refused.
bool CNavListPrintout::HasPage(int page) { return page >= 1 && page <= m_nPages; }

bool CNavListPrintout::OnPrintPage(int page) {
  if (!HasPage(page) || !SetUpDevice()) return false;
  wxDC& dc = *GetDC();
  Measure(dc);
  PrintHeading(dc);
  // Pages count from 1: at 20 rows a page, page 3 of 45 rows starts at row 40 and ends before row
  // 45.
  const std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(m_nRowsPerPage);
  const std::size_t end =
      std::min(first + static_cast<std::size_t>(m_nRowsPerPage), m_source.rows.GetItemCount());
  for (std::size_t row = first; row < end; ++row)
    PrintRow(dc, row, m_bodyTop + static_cast<int>(row - first) * m_rowHeight);
  PrintFooter(dc, page);
  dc.SetFont(wxNullFont);
  return true;
}

// Draws one line, shortened to its cell and centred in the row height. The caller must select the
// font first, because both the fitting and the centring depend on it.
void CNavListPrintout::DrawText(wxDC& dc, const wxString& text, int left, int top, int right) {
  wxString fitted = text;
  // Half a character stays free at the right, so that neighbouring columns do not touch.
  const wxRect cell(left, top, std::max(right - left - dc.GetCharWidth() / 2, 1), m_rowHeight);
  FitTextWithEllipsis(dc, cell, fitted);
  dc.DrawText(fitted, left, top + (m_rowHeight - dc.GetCharHeight()) / 2);
}

void CNavListPrintout::DrawImage(wxDC& dc, int image, int left, int top) {
  if (image < 0 || static_cast<std::size_t>(image) >= m_source.images.size()) return;
  const wxImage& picture = m_source.images[static_cast<std::size_t>(image)];
  if (!picture.IsOk()) return;
  const int size = std::max(m_rowHeight - 2, 1);
  dc.DrawBitmap(wxBitmap(picture.Scale(size, size, wxIMAGE_QUALITY_HIGH)), left,
                top + (m_rowHeight - size) / 2);
}

void CNavListPrintout::PrintHeading(wxDC& dc) {
  const int top = m_page.GetTop();
  dc.SetFont(m_bold);
  DrawText(dc, Wx(m_source.title), m_page.GetLeft(), top, m_page.GetRight());
  dc.SetFont(m_normal);
  DrawText(dc, Wx(m_source.subtitle), m_page.GetLeft(), top + m_rowHeight, m_page.GetRight());
  dc.SetPen(wxPen(kBlue, std::max(m_rowHeight / 12, 1)));
  // With rows of 20 the column headings start 50 below the top and the first line lies at 45; the
  // second line lies at 75 and the body begins at 80.
  const int headings = top + 2 * m_rowHeight + m_rowHeight / 2;
  dc.DrawLine(m_page.GetLeft(), headings - m_rowHeight / 4, m_page.GetRight(), headings - m_rowHeight / 4);
  dc.SetFont(m_bold);
  for (std::size_t column = 1; column < 5; ++column)
    DrawText(dc, Wx(m_source.headers[column]), m_edges[column], headings, m_edges[column + 1]);
  dc.DrawLine(m_page.GetLeft(), m_bodyTop - m_rowHeight / 4, m_page.GetRight(), m_bodyTop - m_rowHeight / 4);
  dc.SetPen(wxNullPen);
  // PrintRow selects no font of its own and relies on this one.
  dc.SetFont(m_normal);
}

void CNavListPrintout::PrintRow(wxDC& dc, std::size_t row, int top) {
  const CTableModel& rows = m_source.rows;
  DrawImage(dc, rows.GetItemImage(row), m_edges[0], top);
  for (std::size_t column = 1; column < 4; ++column)
    DrawText(dc, Wx(rows.GetItemText(row, column)), m_edges[column], top, m_edges[column + 1]);
  const std::string& coded = rows.GetItemText(row, kCodedColumn);
  DrawImage(dc, CodedImage(coded), m_edges[4], top);
  // The text starts one row height in even when there is no image, so the texts line up; Measure
  // added that width to the column.
  DrawText(dc, Wx(CodedText(coded)), m_edges[4] + m_rowHeight, top, m_edges[5]);
}

void CNavListPrintout::PrintFooter(wxDC& dc, int page) {
  dc.SetPen(wxPen(kBlue, std::max(m_rowHeight / 12, 1)));
  dc.DrawLine(m_page.GetLeft(), m_footerTop, m_page.GetRight(), m_footerTop);
  dc.SetPen(wxNullPen);
  dc.SetFont(m_normal);
  const int top = m_footerTop + m_rowHeight / 4;
  const wxString number = Wx(g_TextTable.FormatText(kTextPageOf, page, m_nPages));
  // The page number is measured first and set flush right, so the text at the left can be
  // shortened to end before it.
  const int numberLeft = m_page.GetRight() - dc.GetTextExtent(number).GetWidth();
  DrawText(dc, Wx(g_TextTable.GetText(kTextPrintedBy) + " " + g_MessageCaption + " " + g_VersionText),
           m_page.GetLeft(), top, numberLeft);
  dc.DrawText(number, numberLeft, top + (m_rowHeight - dc.GetCharHeight()) / 2);
  const wxDateTime now = wxDateTime::Now();
  DrawText(dc, now.FormatDate() + " " + now.Format("%H:%M"), m_page.GetLeft(), top + m_rowHeight,
           m_page.GetRight());
}

bool PrintNavList(wxWindow* parent, const NavPrintSource& source, wxPrintData& printData) {
  wxPrintDialogData dialogData(printData);
  wxPrinter printer(&dialogData);
  CNavListPrintout printout(source);
  const bool printed = printer.Print(parent, &printout, true);
  // The choices are kept even when printing failed; a cancelled dialog leaves printData as it was.
  if (wxPrinter::GetLastError() != wxPRINTER_CANCELLED)
    printData = printer.GetPrintDialogData().GetPrintData();
  return printed;
}

bool PreviewNavList(wxWindow* parent, const NavPrintSource& source, wxPrintData& printData) {
  wxPrintDialogData dialogData(printData);
  // The preview owns both printouts: one to show, one for its Print button.
  auto* preview = new wxPrintPreview(new CNavListPrintout(source), new CNavListPrintout(source), &dialogData);
  if (!preview->IsOk()) {
    delete preview;
    return false;
  }
  wxWindow* top = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
  // The frame takes over the preview and deletes it on closing.
  auto* frame = new wxPreviewFrame(preview, top, Wx(source.title));
  frame->SetSize(top != nullptr ? top->GetRect() : wxRect(50, 50, 800, 900));
  frame->Initialize();
  frame->Show();
  return true;
}
