#include "viewer/ui/kestrum_doc.h"

#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

#include <cstdio>

#include "core/page_content.h"
#include "platform/files.h"
#include "resources/resource_ids.h"
#include "viewer/day_chart.h"
#include "viewer/ui/activity_chart.h"

wxIMPLEMENT_DYNAMIC_CLASS(CKestrumhDoc, wxDocument);

namespace {

// String resource 129: window title, document name, new-file name, filter
// name, filter extension, file type id, file type name.
constexpr const char* kDisplayTemplate =
    "\nDISPLAY\nKestrum\nKestrum Files (*.esm)\n.kestrum\nKestrumDoc\nTachograph File";
constexpr const char* kTraceDocument = "kestrum-document";

}  // namespace

CKestrumhDoc::CKestrumhDoc() {
  InitActivityPalette();
  // File New in a display window has nothing to make: the command is taken
  // here so that it goes no further.
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { wxLogTrace(kTraceDocument, "file open"); }, WxId(ID_FILE_NEW));
}

CKestrumhDoc::~CKestrumhDoc() { FreeChartCache(); }

bool CKestrumhDoc::DoOpenDocument(const wxString& file) {
  // The file system's own bytes of the name where OpenFile gave them: a name
  // that is not UTF-8 has no wxString that leads back to it.
  const std::string path = m_bytePath.empty() ? std::string(file.fn_str()) : m_bytePath;
  // Looked at as every file taken in is: a pipe put in its place never holds
  // the window.
  struct stat st {};
  platform::files::TakeIn why = platform::files::TakeIn::Read;
  if (const int probe = platform::files::OpenTakenIn(path, st, why); probe >= 0) {
    ::close(probe);
  } else {
    wxLogError(_("Sorry, could not open this file."));
    return false;
  }
  return m_core.OnOpenDocument(path);
}

// ---- charts ----

CKestrumhDoc::RenderResult CKestrumhDoc::Render(uint32_t key, int width, int height,
                                                std::unique_ptr<ChartCacheEntry>& out) {
  out.reset();
  DayChartData data;
  if (!BuildDayChartData(m_core, key, data)) return RenderResult::NoRecord;
  if (width <= 0 || height <= 0) return RenderResult::NoBitmap;
  wxBitmap bitmap;
  {
    wxLogNull quiet;  // a bitmap too large for the display is reported by the result
    bitmap.Create(width, height);
  }
  if (!bitmap.IsOk()) return RenderResult::NoBitmap;
  {
    wxMemoryDC dc(bitmap);
    if (!dc.IsOk()) return RenderResult::NoBitmap;
    CDcChartCanvas canvas(dc);
    DrawScreenChart(canvas, data, width, height, GetChartTitleFont());
  }
  out = std::make_unique<ChartCacheEntry>(ChartCacheEntry{key, bitmap, width, height});
  return RenderResult::Done;
}

std::unique_ptr<ChartCacheEntry> CKestrumhDoc::RenderDayChart(uint32_t key, int width, int height) {
  std::unique_ptr<ChartCacheEntry> entry;
  Render(key, width, height, entry);
  return entry;
}

const ChartCacheEntry* CKestrumhDoc::GetChartBitmap(uint32_t key, int width, int height) {
  for (auto& entry : m_charts) {
    if (entry->key != key) continue;
    if (entry->width == width && entry->height == height) return entry.get();
    // Another size: drawn anew into the same entry, so one key never has
    // two; the old chart stays when the new one cannot be made.
    std::unique_ptr<ChartCacheEntry> fresh;
    if (Render(key, width, height, fresh) == RenderResult::Done) *entry = std::move(*fresh);
    return entry.get();
  }
  std::unique_ptr<ChartCacheEntry> fresh;
  RenderResult result = Render(key, width, height, fresh);
  if (result == RenderResult::NoBitmap) {
    // Out of bitmaps: make room and try once more. A day without a record
    // is no reason to empty the cache.
    FreeChartCache();
    result = Render(key, width, height, fresh);
  }
  if (result != RenderResult::Done) return nullptr;
  m_charts.push_front(std::move(fresh));
  return m_charts.front().get();
}

void CKestrumhDoc::FreeChartCache() {
  m_charts.clear();
  FreeActivityShapes();
}

void CKestrumhDoc::DrawDayChart(uint32_t key, wxDC& dc, int x, int y, int width, int height) {
  DayChartData data;
  if (!BuildDayChartData(m_core, key, data)) return;
  CDcChartCanvas canvas(dc);
  DrawPrintedChart(canvas, data, x, y, width, height, GetChartTitleFont());
}

bool CKestrumhDoc::DrawChartLegend(wxDC& dc, int x, int y, int width, int height) {
  CDcChartCanvas canvas(dc);
  return ::DrawChartLegend(canvas, x, y, width, height);
}

void CKestrumhDoc::DrawChartItem(COwnerDrawList& timeline, const ListDrawItem& item) {
  wxDC& dc = item.dc;
  const wxRect& r = item.rect;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(r);
  // The chart spans the row as far as the list shows it.
  const int width = std::min(r.width, std::max(timeline.GetTotalColumnWidth(), 1));
  const auto key = static_cast<uint32_t>(timeline.GetItemParam(item.item));
  const ChartCacheEntry* chart = GetChartBitmap(key, width, r.height);
  if (!chart) return;
  if (chart->width == width && chart->height == r.height) {
    dc.DrawBitmap(chart->bitmap, r.x, r.y, false);
  } else {
    wxMemoryDC source(const_cast<wxBitmap&>(chart->bitmap));
    dc.StretchBlit(r.x, r.y, width, r.height, &source, 0, 0, chart->width, chart->height);
  }
  if (item.selected) {
    // The chosen day: a frame in the selection colour around its chart.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r.x + 1, r.y + 1, width - 2, r.height - 2);
  }
}

// ---- the template ----

wxDocTemplate* CKestrumhDoc::CreateDisplayTemplate(wxDocManager* manager, wxClassInfo* viewClass) {
  const wxArrayString parts = wxStringTokenize(kDisplayTemplate, "\n", wxTOKEN_RET_EMPTY_ALL);
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : wxString(); };
  wxString extension = part(4);
  extension.StartsWith(".", &extension);
  return new wxDocTemplate(manager, part(3), "*." + extension, wxEmptyString, extension, part(5), part(1),
                           CLASSINFO(CKestrumhDoc), viewClass, wxTEMPLATE_INVISIBLE);
}

CKestrumhDoc* CKestrumhDoc::OpenFile(wxDocTemplate& displayTemplate, const std::string& path) {
  // The framework keeps a name to show; the file is opened by its bytes.
  const wxString shown = wxString::FromUTF8(pages::ValidUtf8(path));
  wxDocument* created = displayTemplate.CreateDocument(shown, wxDOC_SILENT);
  auto* doc = dynamic_cast<CKestrumhDoc*>(created);
  if (!doc) {
    if (created) created->DeleteAllViews();
    return nullptr;
  }
  doc->m_bytePath = path;
  if (!doc->OnOpenDocument(shown)) {
    // Not a tachograph file: the new window closes again.
    doc->DeleteAllViews();
    return nullptr;
  }
  return doc;
}
