#pragma once
// The speed graph window: the curves of the driving sessions the user chose,
// drawn by the page "SPEEDGRAPH.HTM" (zoom, panning, a speeding threshold
// and statistics), with the strip "SPEEDSTATUS.HTM" under it (zoom buttons
// and a status text). Both are the program's own pages in page hosts.
//
// The data is the document's speed graph text (CKestrumhDocCore::
// BuildSpeedGraphData): for each session its start, end, driver and speeds
// joined by "+", followed by ";". It is handed to the graph page as one text
// argument once the page has loaded.
//
// The application keeps one CSpeedGraph for the whole run; it makes the
// window anew for each graph and destroys the one before.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <string>

#include "resources/resource_ids.h"

class CPageHost;

// The two page hosts of the window.
inline constexpr int IDC_SPEED_GRAPH_PAGE = 1099;
inline constexpr int IDC_SPEED_STATUS_PAGE = 1100;

// Controls and layout: the graph filling the window, the status strip under
// it as high as its zoom buttons need.
class CSpeedGraphDialogBase : public wxFrame {
 public:
  explicit CSpeedGraphDialogBase(wxWindow* parent, wxWindowID id = IDD_SPEED_GRAPH);

  CPageHost* GraphPage() const { return m_pGraph; }
  CPageHost* StatusPage() const { return m_pStatus; }

 protected:
  CPageHost* m_pGraph = nullptr;
  CPageHost* m_pStatus = nullptr;
};

class CSpeedGraphDialog : public CSpeedGraphDialogBase {
 public:
  // The optical zoom of the graph page, in percent.
  static constexpr int kZoomStep = 10;
  static constexpr int kMinZoom = 10;
  static constexpr int kMaxZoom = 500;

  // Loads both pages; the graph page gets speedData once it has loaded.
  CSpeedGraphDialog(wxWindow* parent, std::string speedData);

  const std::string& GetSpeedData() const { return m_strSpeedData; }
  int GetZoomPercent() const { return m_nZoom; }
  // Zooms the graph page by delta percent, kept within kMinZoom..kMaxZoom.
  void ZoomBy(int delta);
  // Both pages have loaded and the graph page has its data.
  bool IsGraphShown() const;

 private:
  void OnGraphEvent(const std::string& rest);
  void OnStatusEvent(const std::string& rest);
  void ShowZoom();

  std::string m_strSpeedData;
  int m_nZoom = 100;
  bool m_bDataShown = false;
};

// The application's speed graph window, created anew for each graph.
class CSpeedGraph {
 public:
  CSpeedGraph() = default;
  ~CSpeedGraph();
  CSpeedGraph(const CSpeedGraph&) = delete;
  CSpeedGraph& operator=(const CSpeedGraph&) = delete;

  // Destroys the window shown, if any, and shows a new one with the data,
  // in front of the others: centred over the window over (the screen's work
  // area without one) and kept inside that work area.
  void Show(std::string speedData, const wxWindow* over = nullptr);
  // The window shown; null once it is closed.
  CSpeedGraphDialog* GetWindow() const { return m_pWindow.get(); }
  // The data of the last graph.
  const std::string& GetSpeedData() const { return m_strSpeedData; }

 private:
  std::string m_strSpeedData;
  wxWeakRef<CSpeedGraphDialog> m_pWindow;
};
