#include "viewer/ui/report_printout.h"

#include <wx/datetime.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/uilocale.h>

#include <algorithm>
#include <cmath>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/layout_rules.h"
#include "core/text_table.h"
#include "core/ui/fonts.h"
#include "core/ui/sheet_origin.h"
#include "platform/ini.h"
#include "resources/text_ids.h"
#include "viewer/ui/activity_chart.h"
#include "viewer/ui/kestrum_doc.h"

namespace {

constexpr int kTextReportDriver = 131;  // "Driver"
constexpr int kTextVehicle = 133;       // "Vehicle"
constexpr int kTextCardNumber = 1140;   // "Driver's card number:"

constexpr const char* kMeasureText = "ATyjIg";
constexpr int kDefaultPoints = 12;
constexpr std::size_t kMaxCellText = 511;
// The fixed gaps of the page (between a heading and its line, around the
// icons) are pixels of a 300 dpi printer: the same on paper at any
// resolution, and in the preview.
constexpr int kPixelDpi = 300;
// The page is laid out in units of this resolution whatever the device's
// own: the preview's page (at the resolution of the printer defaults) and
// the printer chosen in the print dialog (often another) get the same rows
// on the same pages.
constexpr int kLayoutDpi = 600;

const wxColour kBlue(0, 0, 240);
const wxColour kAmber(255, 205, 51);
const wxColour kGrey(128, 128, 128);

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// Lines keep their width on paper whatever the device's resolution: 4
// pixels of a 300 dpi printer.
int PenWidth(int dpi) { return std::max(4, dpi / 75); }

// The user's time format with hours from 0 to 23.
wxString TwentyFourHourFormat() {
  wxString format = wxUILocale::GetCurrent().GetInfo(wxLOCALE_TIME_FMT);
  if (format.empty()) return "%H:%M:%S";
  format.Replace("%I", "%H");
  format.Replace("%l", "%H");
  format.Replace("%p", "");
  format.Replace("%P", "");
  format.Trim();
  return format;
}

// The page's size in tenths of a millimetre: that of the paper it is within
// a millimetre of, turned as the page is. The toolkit gives the preview's
// page in whole points cut short (A4 841 points high instead of 841.9) and
// the printer's in whole pixels of its resolution: a page a few pixels
// shorter could end a line earlier.
wxSize PaperTenthsMm(double width, double height) {
  const wxSize measured(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  if (wxThePrintPaperDatabase == nullptr) return measured;
  for (std::size_t i = 0; i < wxThePrintPaperDatabase->GetCount(); ++i) {
    const wxPrintPaperType* paper = wxThePrintPaperDatabase->Item(i);
    if (paper == nullptr) continue;
    const wxSize size = paper->GetSize();
    if (std::abs(size.x - width) <= 10 && std::abs(size.y - height) <= 10) return size;
    if (std::abs(size.y - width) <= 10 && std::abs(size.x - height) <= 10) return wxSize(size.y, size.x);
  }
  return measured;
}

}  // namespace

CReportPrintout::CReportPrintout(ReportSource source)
    : wxPrintout(wxString::FromUTF8(g_MessageCaption.empty() ? std::string("Kestrum") : g_MessageCaption)),
      m_source(std::move(source)) {
  m_vu = m_source.document != nullptr && m_source.document->Core().IsVU();
  m_shape = ReportShapeOf(m_vu, m_source.pane, m_source.subTab);
  const std::string face =
      platform::ini::ReadString("LAYOUT", "Print-FontFace", "Verdana", g_SettingsFile, 63);
  m_face = AvailableFace(Wx(face.empty() ? std::string("Verdana") : face));
  const int points = platform::ini::ReadInt("LAYOUT", "Print-FontSize", kDefaultPoints, g_SettingsFile);
  m_points = points >= 1 ? points : kDefaultPoints;
}

bool CReportPrintout::SetUpDevice() {
  wxDC* dc = GetDC();
  if (dc == nullptr || !dc->IsOk()) return false;
  // One logical unit is one printer pixel, for the printer and for the
  // preview's page bitmap alike.
  MapScreenSizeToDevice();
  SetSheetOrigin(*dc);
  int w = 0, h = 0, px = 0, py = 0;
  GetPageSizePixels(&w, &h);
  GetPPIPrinter(&px, &py);
  if (w <= 0 || h <= 0) dc->GetSize(&w, &h);
  if (px <= 0 || py <= 0) {
    px = dc->GetPPI().x;
    py = dc->GetPPI().y;
  }
  if (w <= 0 || h <= 0 || px <= 0 || py <= 0) return false;
  // Logical units of the layout's resolution from here on.
  double sx = 1.0, sy = 1.0;
  dc->GetUserScale(&sx, &sy);
  dc->SetUserScale(sx * px / kLayoutDpi, sy * py / kLayoutDpi);
  const wxSize page = PaperTenthsMm(w * 254.0 / px, h * 254.0 / py);
  m_geometry.pageWidth = static_cast<int>(std::lround(page.x * kLayoutDpi / 254.0));
  m_geometry.pageHeight = static_cast<int>(std::lround(page.y * kLayoutDpi / 254.0));
  m_geometry.dpiX = kLayoutDpi;
  m_geometry.dpiY = kLayoutDpi;
  m_lastDeviceSize = dc->GetSize();
  dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc->SetTextForeground(*wxBLACK);
  return true;
}

void CReportPrintout::MakeFonts(wxDC& dc) {
  // The font is as tall on paper as the size asks (its cell height in
  // points): devices scale point sizes in their own ways, so the size asked
  // of this one is found by measuring.
  const int target = std::max(m_points * m_geometry.dpiY / 72, 1);
  wxFont font(wxFontInfo(m_points).FaceName(m_face).Family(wxFONTFAMILY_SWISS));
  for (int round = 0; round < 3; ++round) {
    dc.SetFont(font);
    const int height = dc.GetTextExtent(kMeasureText).GetHeight();
    if (height <= 0 || std::abs(height - target) * 200 < target) break;
    font.SetFractionalPointSize(std::max(font.GetFractionalPointSize() * target / height, 1.0));
  }
  m_fontScale = font.GetFractionalPointSize() / m_points;
  m_normal = font;
  m_bold = font.Bold();
  dc.SetFont(m_normal);
  const int width = PenWidth(m_geometry.dpiY);
  m_blue = wxPen(kBlue, width, wxPENSTYLE_SOLID);
  m_amber = wxPen(kAmber, width, wxPENSTYLE_SOLID);
}

void CReportPrintout::MeasureGeometry(wxDC& dc) {
  ReportPageGeometry& g = m_geometry;
  dc.SetFont(m_normal);
  wxCoord w = 0, h = 0, descent = 0, leading = 0;
  dc.GetTextExtent(kMeasureText, &w, &h, &descent, &leading);
  int r = h + std::min(g.dpiY / 10, 2);
  r = std::max<int>(r, dc.GetCharHeight() + leading);
  g.rowHeight = std::max(r, 1);
  g.footerBand = g.dpiY / 2 + 2 * g.rowHeight;
  g.headingTop = g.rowHeight + g.dpiY / 2;
  g.margin = g.dpiX / 2;
  g.bodyTop = PrintPageHeading(dc, false);
}

int CReportPrintout::Px(int pixels) const {
  return pixels > 0 ? std::max(pixels * m_geometry.dpiY / kPixelDpi, 1) : 0;
}

int CReportPrintout::TextWidth(wxDC& dc, const std::string& text) const {
  return dc.GetTextExtent(Wx(text)).GetWidth();
}

bool CReportPrintout::FirstLineColumn(std::size_t column) const {
  return m_shape.form != ReportForm::TwoLine || column + 1 < m_source.columns.size();
}

bool CReportPrintout::PrintedColumn(std::size_t column) const {
  return FirstLineColumn(column) && !(m_shape.form == ReportForm::DayRows && column == 0);
}

void CReportPrintout::ComputeColumnEdges(wxDC& dc) {
  const ReportPageGeometry& g = m_geometry;
  const std::size_t n = m_source.columns.size();
  // The cells are measured once per printout: the preview draws its pages
  // again and again.
  if (m_cellWidths.size() != n) {
    m_cellWidths.assign(n, 0);
    m_headingWidths.assign(n, 0);
    dc.SetFont(m_normal);
    for (std::size_t j = 0; j < n; ++j) {
      if (!PrintedColumn(j)) continue;
      const ColumnSpec& spec = m_source.columns[j];
      // The widest cell of the column, so that no later row is cut where
      // the first one was short ("Co-driver" below "Driver").
      int text = 0;
      for (std::size_t row = 0; row < m_source.rows.GetItemCount(); ++row) {
        const std::string cell = spec.kind == ColumnKind::ActivityIcon
                                     ? GetActivityCellText(m_source.rows.GetItemImage(row))
                                     : m_source.rows.GetItemText(row, j);
        if (!cell.empty()) text = std::max(text, TextWidth(dc, cell));
      }
      // An activity's name follows its icon, a row high (PrintRow).
      m_cellWidths[j] = text + (spec.kind == ColumnKind::ActivityIcon ? g.rowHeight : 0);
      m_headingWidths[j] = spec.textNumber > 0 ? TextWidth(dc, ColumnHeaderText(spec)) : 0;
    }
  }
  std::vector<ColumnNeed> needs;
  std::vector<std::size_t> printed;
  for (std::size_t j = 0; j < n; ++j) {
    if (!PrintedColumn(j)) continue;
    printed.push_back(j);
    needs.push_back({m_cellWidths[j], m_headingWidths[j]});
  }
  // The activity list gives what is left over to its last column.
  const bool lastTakesTheRest = m_shape.form == ReportForm::DayRows && m_shape.listIndex == 0;
  const std::vector<int> shared =
      ShareColumnWidths(needs, g.PrintWidth(), g.dpiX / 4, 2 * CellInset(), lastTakesTheRest);
  std::vector<int> widths(n, 0);
  for (std::size_t k = 0; k < printed.size() && k < shared.size(); ++k) widths[printed[k]] = shared[k];

  m_edges.assign(n + 1, g.margin);
  for (std::size_t j = 0; j < n; ++j) m_edges[j + 1] = FirstLineColumn(j) ? m_edges[j] + widths[j] : g.margin;
}

void CReportPrintout::OnPreparePrinting() {
  ReportMetrics metrics;
  if (SetUpDevice()) {
    LayOut(false);
    metrics.linesPerPage = PointRuleLines(m_geometry.pageHeight, m_geometry.dpiY, m_points);
    metrics.rowHeight = m_geometry.rowHeight;
    metrics.bodyTop = m_geometry.bodyTop;
    metrics.pageBottom = m_geometry.pageHeight;
    // Half a line of air between the last row and the footer's line.
    metrics.footerBand = m_geometry.footerBand + m_geometry.rowHeight / 2;
  } else {
    // No device to measure: the point rule alone.
    metrics.linesPerPage = PointRuleLines(0, 0, m_points);
    metrics.rowHeight = 1;
    metrics.pageBottom = metrics.linesPerPage;
  }
  std::vector<uint32_t> itemData;
  itemData.reserve(m_source.rows.GetItemCount());
  for (const TableRow& row : m_source.rows.Rows()) itemData.push_back(row.itemData);
  m_plan = PlanReport(m_shape, itemData, metrics);
  m_prepared = true;
}

void CReportPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  const int count = GetPageCount();
  *minPage = count > 0 ? 1 : 0;
  *maxPage = count;
  *pageFrom = *minPage;
  *pageTo = count;
}

bool CReportPrintout::HasPage(int page) { return page >= 1 && page <= GetPageCount(); }

void CReportPrintout::OnBeginPrinting() {
  if (SetUpDevice()) LayOut(true);
}

void CReportPrintout::LayOut(bool columns) {
  // Every length that decides what goes where is measured on one device of
  // the layout's resolution: the printer rounds its fonts' sizes to whole
  // points and the preview to the pixels of its shrunken page, each its own
  // way, and measured there the rows would fall on other pages.
  wxBitmap bitmap(16, 16);
  wxMemoryDC measure(bitmap);
  measure.SetUserScale(1.0, 1.0);
  MakeFonts(measure);
  MeasureGeometry(measure);
  if (columns) ComputeColumnEdges(measure);
  // The device draws with fonts of its own, as tall as the measured ones.
  MakeFonts(*GetDC());
}

void CReportPrintout::OnEndPrinting() {
  if (wxDC* dc = GetDC()) dc->SetFont(wxNullFont);
  m_normal = wxNullFont;
  m_bold = wxNullFont;
  m_blue = wxNullPen;
  m_amber = wxNullPen;
}

bool CReportPrintout::OnPrintPage(int page) {
  if (!m_prepared || !HasPage(page) || !SetUpDevice()) return false;
  wxDC& dc = *GetDC();
  if (!m_normal.IsOk()) LayOut(true);
  dc.SetFont(m_normal);
  PrintPageHeading(dc, true);
  for (const ReportItem& item : m_plan.pages[static_cast<std::size_t>(page - 1)].items) {
    switch (item.kind) {
      case ReportItemKind::Legend:
        if (m_source.document != nullptr) {
          dc.SetFont(m_normal);
          m_source.document->DrawChartLegend(dc, m_geometry.margin,
                                             m_geometry.bodyTop + item.line * m_geometry.rowHeight,
                                             m_geometry.PrintWidth(), kLegendLines * m_geometry.rowHeight);
        }
        break;
      case ReportItemKind::DayHeading:
        PrintDayHeading(dc, item.key, item.line);
        break;
      case ReportItemKind::Row:
        PrintRow(dc, item.row, item.line);
        break;
    }
  }
  PrintPageFooter(dc, page);
  return true;
}

void CReportPrintout::Line(wxDC& dc, const wxPen& pen, int y) const {
  dc.SetPen(pen);
  dc.DrawLine(m_geometry.margin, y, m_geometry.RightMargin(), y);
  dc.SetPen(wxNullPen);
}

int CReportPrintout::PrintPageHeading(wxDC& dc, bool draw) {
  const ReportPageGeometry& g = m_geometry;
  const int r = g.rowHeight;
  const int top = g.headingTop;

  dc.SetFont(m_bold);
  const wxString label = Wx(g_TextTable.GetText(m_vu ? kTextVehicle : kTextReportDriver));
  const wxSize labelSize = dc.GetTextExtent(label);
  // The heights are those of the layout, not of the device that draws.
  if (!draw) m_labelHeight = std::max(r, labelSize.GetHeight());
  const int h1 = m_labelHeight;
  if (draw) {
    dc.DrawText(label, g.margin, top);
    dc.SetFont(m_normal);
    std::string subject;
    if (m_source.document != nullptr) m_source.document->Core().GetSubjectText(subject);
    dc.DrawText(Wx(subject), g.margin + labelSize.GetWidth() + Px(20), top);
    const wxString title = Wx(g_TextTable.GetText(ReportTitleText(m_vu, m_source.pane, m_source.subTab)));
    dc.DrawText(title, g.RightMargin() - dc.GetTextExtent(title).GetWidth(), top);
    Line(dc, m_blue, top + h1 + Px(8));
  }

  dc.SetFont(m_normal);
  const int y1 = top + h1 + Px(16);
  int h2 = r;
  for (std::size_t j = 0; j < m_source.columns.size(); ++j) {
    const ColumnSpec& spec = m_source.columns[j];
    if (!PrintedColumn(j) || spec.textNumber <= 0) continue;
    const std::string heading = ColumnHeaderText(spec);
    if (!draw) h2 = std::max(h2, dc.GetTextExtent(Wx(heading)).GetHeight());
    if (draw && j + 1 < m_edges.size())
      DrawCell(dc, heading, m_edges[j], y1, m_edges[j + 1],
               spec.kind == ColumnKind::ActivityIcon ? ColumnKind::Left : spec.kind, CellInset());
  }
  if (!draw) m_headingHeight = h2;
  if (m_shape.form == ReportForm::Timeline) return y1;
  const int y2 = y1 + m_headingHeight + Px(2);
  if (draw) Line(dc, m_amber, y2);
  return y2 + g.dpiY / 8 + Px(2);
}

void CReportPrintout::PrintDayHeading(wxDC& dc, uint32_t key, int line) {
  const ReportPageGeometry& g = m_geometry;
  int y = g.bodyTop + line * g.rowHeight;
  if (line > 0) {
    Line(dc, m_amber, y);
    y += g.rowHeight / 4;
  }
  CKestrumhDocCore* core = m_source.document != nullptr ? &m_source.document->Core() : nullptr;
  const DailyActivityDay* record = nullptr;
  uint32_t day = 0;
  if (m_shape.workingWeek) {
    if (key != kWeekTotalRow) {
      day = key & ~kDayFlagBit;
      if ((key & kDayFlagBit) == 0 && core != nullptr) record = core->FindActivityDay(day);
    }
  } else if (core != nullptr) {
    record = core->GetActivityDay(key);
    if (record != nullptr) day = record->m_nDay;
  }

  dc.SetFont(m_bold);
  if (day == 0) {
    dc.DrawText(Wx(g_TextTable.GetText(kTextTotal)), g.margin, y);
  } else {
    const bool outside = m_shape.workingWeek && (key & kDayFlagBit) != 0;
    dc.SetTextForeground(outside ? kGrey : *wxBLACK);
    const wxString date = Wx(FormatDateText(day, true));
    dc.DrawText(date, g.margin, y);
    if (record != nullptr && record->m_nDistance >= 0) {
      const int dateRight = g.margin + dc.GetTextExtent(date).GetWidth();
      const int x = std::max(static_cast<int>(1.1 * dateRight), g.PrintWidth() / 2);
      dc.DrawText(Wx(g_TextTable.GetText(kTextDailyKm) + std::to_string(record->m_nDistance)), x, y);
    }
    dc.SetTextForeground(*wxBLACK);
  }
  dc.SetFont(m_normal);
}

int CReportPrintout::CellInset() const {
  // Half the least gap between two columns, so that a centred heading next
  // to a left-aligned one ("Special", "Activity") keeps the whole gap from
  // it where the line was squeezed.
  return m_geometry.dpiX / 32;
}

void CReportPrintout::DrawCell(wxDC& dc, const std::string& text, int left, int top, int right,
                               ColumnKind kind, int inset) const {
  const int width = right - left;
  if (width <= 0 || text.empty()) return;
  const std::string shown =
      FitTextWithEllipsis(Utf8Head(text, kMaxCellText), width,
                          [&dc](const std::string& s) { return dc.GetTextExtent(Wx(s)).GetWidth(); });
  const wxString value = Wx(shown);
  const int textWidth = dc.GetTextExtent(value).GetWidth();
  // A text aligned to an edge keeps up to inset from it, as far as the
  // room its column leaves beside it allows (it is never cut for it).
  const int away = std::clamp((width - textWidth) / 2, 0, std::max(inset, 0));
  int x = left + away;
  if (kind == ColumnKind::Right) x = right - textWidth - away;
  if (kind == ColumnKind::Centre) x = left + (width - textWidth) / 2;
  dc.DrawText(value, x, top);
}

void CReportPrintout::DrawRowImage(wxDC& dc, int code, int left, int top) {
  const int side = m_geometry.rowHeight - Px(6);
  if (code < 0 || code >= 8 || side <= 0) return;
  // The icon is drawn from its vector art at the size it takes on the
  // device (printer pixels, or the preview's page at its zoom) and goes
  // there pixel for pixel: a small bitmap scaled up would look blocky.
  double sx = 1.0, sy = 1.0, lx = 1.0, ly = 1.0;
  dc.GetUserScale(&sx, &sy);
  dc.GetLogicalScale(&lx, &ly);
  const int device = std::max(static_cast<int>(std::lround(side * std::max(sx * lx, sy * ly))), 1);
  const wxImage icon = GetActivityIconImage(code, device);
  if (!icon.IsOk()) return;
  const double k = static_cast<double>(side) / device;
  dc.SetUserScale(sx * k, sy * k);
  dc.DrawBitmap(wxBitmap(icon), static_cast<int>(std::lround((left + Px(2)) / k)),
                static_cast<int>(std::lround((top + Px(2)) / k)), true);
  dc.SetUserScale(sx, sy);
}

void CReportPrintout::PrintRow(wxDC& dc, std::size_t row, int line) {
  const ReportPageGeometry& g = m_geometry;
  const int r = g.rowHeight;
  const int y = g.bodyTop + line * r;
  if (m_shape.form == ReportForm::Timeline) {
    if (m_source.document != nullptr) {
      dc.SetFont(m_normal);
      m_source.document->DrawDayChart(m_source.rows.GetItemData(row), dc, g.margin, y + r / 2, g.PrintWidth(),
                                      5 * r);
    }
    return;
  }
  const bool total = m_shape.workingWeek && m_source.rows.GetItemData(row) == kWeekTotalRow;
  dc.SetFont(total ? m_bold : m_normal);
  const std::size_t n = m_source.columns.size();
  for (std::size_t j = 0; j < n && j + 1 < m_edges.size(); ++j) {
    if (!PrintedColumn(j)) continue;
    const ColumnSpec& spec = m_source.columns[j];
    const int left = m_edges[j];
    const int right = m_edges[j + 1];
    if (spec.kind == ColumnKind::ActivityIcon || spec.kind == ColumnKind::CentredIcon) {
      const int code = m_source.rows.GetItemImage(row);
      DrawRowImage(dc, code, left, y);
      if (spec.kind == ColumnKind::ActivityIcon)
        DrawCell(dc, GetActivityCellText(code), left + r, y, right, ColumnKind::Left);
      continue;
    }
    DrawCell(dc, m_source.rows.GetItemText(row, j), left, y, right, spec.kind, CellInset());
  }
  if (m_shape.form == ReportForm::TwoLine && n > 0) {
    std::string second = m_source.rows.GetItemText(row, n - 1);
    if (m_source.pane == DisplayPane::Overspeed) second = g_TextTable.GetText(kTextCardNumber) + " " + second;
    dc.SetFont(m_normal);
    DrawCell(dc, second, g.margin, y + r, g.RightMargin(), ColumnKind::Left);
  }
  dc.SetFont(m_normal);
}

void CReportPrintout::PrintPageFooter(wxDC& dc, int page) {
  const ReportPageGeometry& g = m_geometry;
  const int y = g.pageHeight - g.footerBand;
  Line(dc, m_blue, y + Px(2));
  dc.SetFont(m_normal);
  const int top = y + Px(10);
  const std::string printedBy =
      g_TextTable.GetText(kTextPrintedBy) + " " + g_MessageCaption + " " + g_VersionText;
  DrawCell(dc, printedBy, g.margin, top, g.RightMargin(), ColumnKind::Left);
  const wxString number = Wx(g_TextTable.FormatText(kTextPageOf, page, GetPageCount()));
  dc.DrawText(number, g.RightMargin() - dc.GetTextExtent(number).GetWidth(), top);
  dc.DrawText(FooterTimeText(wxDateTime::Now()), g.margin, top + g.rowHeight);
}

wxString FooterTimeText(const wxDateTime& when) {
  // The long date as the day headings and the screen write it: wx's long
  // date on this system is the locale's date and time picture without the
  // time ("Do 17 Dez 2026").
  wxDateTime::Tm tm = when.GetTm();
  std::tm day{};
  day.tm_year = tm.year - 1900;
  day.tm_mon = static_cast<int>(tm.mon);
  day.tm_mday = tm.mday;
  day.tm_wday = static_cast<int>(tm.GetWeekDay());
  day.tm_yday = tm.yday;
  return Wx(FormatLongDate(day)) + " " + when.Format(TwentyFourHourFormat());
}

bool PrintReport(wxWindow* parent, const ReportSource& source, wxPrintData& printData, bool prompt) {
  wxPrintDialogData dialogData(printData);
  dialogData.SetFromPage(1);
  dialogData.SetToPage(9999);
  wxPrinter printer(&dialogData);
  CReportPrintout printout(source);
  const bool printed = printer.Print(parent, &printout, prompt);
  if (wxPrinter::GetLastError() != wxPRINTER_CANCELLED) {
    // The toolkit's dialog leaves its choices (printer, copies, paper) only
    // in the native settings the print data share, not in the data's own
    // fields, and the next print would write the old fields over them:
    // they are read back here.
    printData = printer.GetPrintDialogData().GetPrintData();
    printData.ConvertFromNative();
  }
  return printed;
}
