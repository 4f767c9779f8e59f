#include "viewer/ui/speed_graph_launcher.h"

#include <wx/sizer.h>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/child_panel.h"
#include "core/ui/fonts.h"
#include "core/ui/message_box.h"
#include "viewer/document.h"
#include "viewer/ui/speed_graph_dialog.h"

bool ShowSelectedSessionsGraph(ISpeedGraphSelection& selection, CSpeedGraph& graph, wxWindow* from) {
  std::string data;
  CKestrumhDocCore* document = selection.GetSpeedGraphDocument();
  if (document == nullptr || document->BuildSpeedGraphData(selection.GetSpeedSessionRows(), data) == 0 ||
      data.empty()) {
    wxWindow* display = from != nullptr ? wxGetTopLevelParent(from) : nullptr;
    if (display == nullptr) {
      mainframe::ShowInformation(g_TextTable.GetText(1811));
      return false;
    }
    // The hint belongs to the display window the user works in: owned by
    // it, over it, and leaving it in front (the main window, as owner, would
    // be raised over it).
    ShowMessageBoxOver(display, g_TextTable.GetText(1811), MessageButtons::Ok, MessageIcon::Information);
    return false;
  }
  graph.Show(std::move(data), from != nullptr ? wxGetTopLevelParent(from) : nullptr);
  return true;
}

CSpeedGraphLauncher::CSpeedGraphLauncher(wxWindow* parent, ISpeedGraphSelection& selection,
                                         CSpeedGraph& graph, wxWindowID id)
    : wxPanel(parent, id), m_Selection(selection), m_Graph(graph) {
  ApplyChildPanelBackground(this);
  m_pButton = new wxButton(this, IDC_SPEED_GRAPH_BUTTON, wxString::FromUTF8(g_TextTable.GetText(1540)));
  if (g_MainFont.IsOk()) m_pButton->SetFont(g_MainFont);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_pButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(3));
  SetSizer(sizer);
  // 186 x 20 dialog units, or what the button needs.
  const wxSize size = ConvertDialogToPixels(wxSize(186, 20));
  SetMinSize(wxSize(std::max(size.x, sizer->GetMinSize().x), std::max(size.y, sizer->GetMinSize().y)));
  m_pButton->Bind(wxEVT_BUTTON,
                  [this](wxCommandEvent&) { ShowSelectedSessionsGraph(m_Selection, m_Graph, this); });
}
