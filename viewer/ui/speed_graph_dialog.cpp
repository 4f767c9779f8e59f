#include "viewer/ui/speed_graph_dialog.h"

#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/page_host.h"

CSpeedGraphDialogBase::CSpeedGraphDialogBase(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, wxString::FromUTF8(g_TextTable.GetText(1810)), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE) {
  SetIcons(LoadProgramIcons());
  SetBackgroundColour(wxColour(196, 206, 220));  // shows as the line between graph and strip
  m_pGraph = new CPageHost(this, IDC_SPEED_GRAPH_PAGE);
  m_pStatus = new CPageHost(this, IDC_SPEED_STATUS_PAGE);
  // The strip is 14 dialog units high, and never lower than its buttons.
  const int stripHeight = std::max(ConvertDialogToPixels(wxSize(0, 14)).y, FromDIP(26));
  m_pStatus->SetMinSize(wxSize(-1, stripHeight));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pGraph, 1, wxEXPAND);
  sizer->Add(m_pStatus, 0, wxEXPAND | wxTOP, FromDIP(1));
  SetSizer(sizer);
  // 462 x 271 dialog units; a small window still leaves the graph its room
  // (the page keeps a least canvas of its own too).
  SetClientSize(ConvertDialogToPixels(wxSize(462, 271)));
  SetMinClientSize(FromDIP(wxSize(360, 220)));
  Layout();
}

CSpeedGraphDialog::CSpeedGraphDialog(wxWindow* parent, std::string speedData)
    : CSpeedGraphDialogBase(parent), m_strSpeedData(std::move(speedData)) {
  m_pGraph->SetEventHandler([this](const std::string& rest) { OnGraphEvent(rest); });
  m_pStatus->SetEventHandler([this](const std::string& rest) { OnStatusEvent(rest); });
  m_pGraph->SetLoadedHandler([this] {
    m_pGraph->CallFunction("showSpeedData", {m_strSpeedData},
                           [this](bool, const std::string&) { m_bDataShown = true; });
  });
  m_pStatus->SetLoadedHandler([this] { ShowZoom(); });
  m_pGraph->LoadPage("SPEEDGRAPH.HTM");
  m_pStatus->LoadPage("SPEEDSTATUS.HTM");
  // The close box destroys the window, as a frame's does.
}

bool CSpeedGraphDialog::IsGraphShown() const { return m_bDataShown && m_pStatus->IsLoaded(); }

void CSpeedGraphDialog::ZoomBy(int delta) {
  m_nZoom = std::clamp(m_nZoom + delta, kMinZoom, kMaxZoom);
  m_pGraph->SetZoomFactor(m_nZoom / 100.0);
  ShowZoom();
}

void CSpeedGraphDialog::ShowZoom() {
  m_pStatus->SetElementText("statustext", std::to_string(m_nZoom) + " %");
}

void CSpeedGraphDialog::OnGraphEvent(const std::string& rest) {
  // "status:" and a text: the text goes to the status strip (as text).
  constexpr std::string_view kStatus = "status:";
  if (rest.compare(0, kStatus.size(), kStatus) == 0)
    m_pStatus->SetElementText("statustext", rest.substr(kStatus.size()));
}

void CSpeedGraphDialog::OnStatusEvent(const std::string& rest) {
  if (rest == "zoomin")
    ZoomBy(kZoomStep);
  else if (rest == "zoomout")
    ZoomBy(-kZoomStep);
}

CSpeedGraph::~CSpeedGraph() {
  if (m_pWindow) m_pWindow->Destroy();
}

namespace {

// Where a window of the size of window goes: centred over over (over the
// work area when over is empty), moved into the work area where it would
// leave it.
wxPoint SpeedGraphPlace(const wxRect& window, const wxRect& over, const wxRect& workArea) {
  wxPoint place = over.IsEmpty() ? workArea.GetPosition() + (workArea.GetSize() - window.GetSize()) / 2
                                 : over.GetPosition() + (over.GetSize() - window.GetSize()) / 2;
  // Kept to the work area, its top-left corner first where it is larger.
  place.x = std::max(workArea.x, std::min(place.x, workArea.GetRight() + 1 - window.width));
  place.y = std::max(workArea.y, std::min(place.y, workArea.GetBottom() + 1 - window.height));
  return place;
}

}  // namespace

void CSpeedGraph::Show(std::string speedData, const wxWindow* over) {
  m_strSpeedData = std::move(speedData);
  if (m_pWindow) m_pWindow->Destroy();
  auto* window = new CSpeedGraphDialog(nullptr, m_strSpeedData);
  m_pWindow = window;
  // Over the display window it was asked from, on that window's screen, and
  // no larger than the screen's work area (the decorations included).
  const int index = over != nullptr ? wxDisplay::GetFromWindow(over) : wxNOT_FOUND;
  const wxRect workArea = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  const wxSize frame = window->GetSize() - window->GetClientSize();
  const wxSize outer = window->GetSize();
  if (outer.x > workArea.width || outer.y > workArea.height)
    window->SetClientSize(std::min(outer.x, workArea.width) - frame.x,
                          std::min(outer.y, workArea.height) - frame.y);
  window->Move(
      SpeedGraphPlace(window->GetRect(), over != nullptr ? over->GetScreenRect() : wxRect(), workArea));
  window->Show();
  window->Raise();
}
