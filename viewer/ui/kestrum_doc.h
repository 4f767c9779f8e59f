#pragma once
// The document of one opened tachograph file as the display window knows
// it: a wx document (doc/view) holding the display-free CKestrumhDocCore
// (file bytes, file model, lists, day selection, list fillers), and the
// window side of the daily activity charts: a cache of rendered chart
// bitmaps, one per chart key and size, the printed chart and its legend,
// and the owner-draw of a Timeline row.
//
//   wxDocTemplate* t = CKestrumhDoc::CreateDisplayTemplate(manager, CLASSINFO(CDisplayLeftView));
//   CKestrumhDoc* doc = CKestrumhDoc::OpenFile(*t, path);   // null: not a tachograph file
//   doc->Core().FillActivityLists(lists);
//   timeline->SetRowPainter([doc](COwnerDrawList& l, const ListDrawItem& i) { doc->DrawChartItem(l, i); });
//
// A document without a window (File Diagnostics) is made with new and
// opened with OnOpenDocument.

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/docview.h>

#include <cstdint>
#include <list>
#include <memory>

#include "core/ui/owner_draw_list.h"
#include "viewer/document.h"

// One cached chart.
struct ChartCacheEntry {
  uint32_t key = 0;  // the day in bits 0-30; bit 31: a vehicle unit's co-driver slot
  wxBitmap bitmap;   // the rendered chart
  int width = 0;     // the size it was rendered for
  int height = 0;
};

class CKestrumhDoc : public wxDocument {
 public:
  CKestrumhDoc();
  ~CKestrumhDoc() override;

  // The file's document: lists, selection, fillers, texts.
  CKestrumhDocCore& Core() { return m_core; }
  const CKestrumhDocCore& Core() const { return m_core; }

  // A display document only exists for a file.
  bool OnNewDocument() override { return false; }

  // ---- charts ----
  // The cached chart of key at that size, rendered when needed (a new size
  // replaces the old bitmap in the same entry); null when the key's day has
  // no record or no bitmap can be made (the cache is emptied and tried once
  // more first).
  const ChartCacheEntry* GetChartBitmap(uint32_t key, int width, int height);
  // Drops every cached chart (and the icon shapes made for them).
  void FreeChartCache();
  std::size_t GetChartCacheSize() const { return m_charts.size(); }
  // A new chart bitmap (not in the cache); null as for GetChartBitmap.
  std::unique_ptr<ChartCacheEntry> RenderDayChart(uint32_t key, int width, int height);
  // The printed chart on dc at (x, y); nothing when the day has no record.
  void DrawDayChart(uint32_t key, wxDC& dc, int x, int y, int width, int height);
  // The printed Timeline's legend; false when it does not fit.
  bool DrawChartLegend(wxDC& dc, int x, int y, int width, int height);
  // Paints a Timeline row: the chart of the row's item data (the chart key)
  // stretched into the row; a blank row when there is no chart.
  void DrawChartItem(COwnerDrawList& timeline, const ListDrawItem& item);

  // ---- the display window's template ----
  // The template of string resource 129 ("\nDISPLAY\nKestrum\nKestrum Files
  // (*.esm)\n.kestrum\nKestrumDoc\nTachograph File") with this document and
  // the given view class; the manager owns it. Invisible to the manager's
  // own file dialogs: files are opened through OpenFile.
  static wxDocTemplate* CreateDisplayTemplate(wxDocManager* manager, wxClassInfo* viewClass);
  // Creates a document (and its view and window) of the template for the
  // file and opens it; a file that is not a tachograph file closes the
  // window again and gives null.
  // path: the file system's bytes of the name, shown with replacement
  // characters where they are not UTF-8.
  static CKestrumhDoc* OpenFile(wxDocTemplate& displayTemplate, const std::string& path);

 protected:
  // Reads the file and lets the vehicle-unit model, then the card model, try
  // it; false (with the framework's message for a file it cannot read) when
  // neither takes it.
  bool DoOpenDocument(const wxString& file) override;
  // Never saved: the stored file is the record.
  bool DoSaveDocument(const wxString&) override { return false; }

 private:
  enum class RenderResult { Done, NoRecord, NoBitmap };
  RenderResult Render(uint32_t key, int width, int height, std::unique_ptr<ChartCacheEntry>& out);

  CKestrumhDocCore m_core;
  std::string m_bytePath;  // the name OpenFile was given, byte for byte
  // Newest first.
  std::list<std::unique_ptr<ChartCacheEntry>> m_charts;

  wxDECLARE_DYNAMIC_CLASS(CKestrumhDoc);
};
