#pragma once
// CSpeedGraphLauncher: the small panel above the driving-session list of a
// vehicle-unit display with its one button, "Graph selected sessions". The
// window that holds it tells it, through ISpeedGraphSelection, which
// document it shows and which sessions the user selected; the button shows
// their graph in the application's speed graph window.

#include <wx/button.h>
#include <wx/panel.h>

#include "resources/resource_ids.h"

class CKestrumhDocCore;
class CSpeedGraph;
class CTableModel;

inline constexpr int IDC_SPEED_GRAPH_BUTTON = 1156;

// What the launcher needs of the window it sits in.
class ISpeedGraphSelection {
 public:
  virtual ~ISpeedGraphSelection() = default;
  // The document of the shown file; null when there is none.
  virtual CKestrumhDocCore* GetSpeedGraphDocument() = 0;
  // The driving-session list as the document fills it
  // (CKestrumhDocCore::FillSpeedSessionList), the user's selection marked.
  virtual const CTableModel& GetSpeedSessionRows() = 0;
};

// The graph of the selected sessions in graph's window, placed over the
// display window that holds from; with none selected (or no document) the
// information box of text 1811 instead, owned by that display window (by
// the main window without one), and false.
bool ShowSelectedSessionsGraph(ISpeedGraphSelection& selection, CSpeedGraph& graph, wxWindow* from);

class CSpeedGraphLauncher : public wxPanel {
 public:
  // selection and graph must outlive the panel.
  CSpeedGraphLauncher(wxWindow* parent, ISpeedGraphSelection& selection, CSpeedGraph& graph,
                      wxWindowID id = IDD_SPEED_GRAPH_LAUNCHER);

  wxButton* GetButton() const { return m_pButton; }

 private:
  ISpeedGraphSelection& m_Selection;
  CSpeedGraph& m_Graph;
  wxButton* m_pButton = nullptr;
};
