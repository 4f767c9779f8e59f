/*
 * Shows a waiting message and records a wish to cancel, without ever closing itself. The button,
 * Esc and the close box all set m_cancelled, which stays set until ClearCancelled, as showing the
 * window again does not reset it.
 */
#include "store/ui/retry_dlg.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {
wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }
}  // namespace

CRetryDlg::CRetryDlg(wxWindow* parent)
    : wxDialog(parent, IDD_RETRY, Text(1591), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
  SetBackgroundColour(StorePanelColour());
  auto* icon = new wxStaticBitmap(this, wxID_ANY, LoadProgramIcon(32));
  m_text = new wxStaticText(this, IDC_RETRY_TEXT, Text(1590), wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL);
  m_cancel = new wxButton(this, IDC_RETRY_CANCEL, Text(1592));
  const int gap = FromDIP(14);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  row->Add(m_text, 1, wxALIGN_CENTER_VERTICAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(row, 0, wxEXPAND | wxALL, gap);
  sizer->Add(m_cancel, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(sizer);
  // Keeps the fitted height but makes the window at least 300 DIPs wide: at normal scale a fitted
  // width of 240 becomes 300, while 340 stays.
  SetMinSize(wxSize(std::max(GetSize().x, FromDIP(300)), GetSize().y));
  SetSize(GetMinSize());

  // Cancel only records the wish; the waiting code hides the window.
  m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_cancelled = true; });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A forced close cannot be vetoed; the wish is recorded either way.
    if (event.CanVeto()) event.Veto();
    m_cancelled = true;
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      m_cancelled = true;
    else
      event.Skip();
  });
}

// SetMode alone leaves the old title, so this has to follow it.
void CRetryDlg::SetCaptionForMode() { SetTitle(Text(m_bSending ? 1591 : 1593)); }

void CRetryDlg::ShowCentred() {
  CentreOnParent();
  // Show is modeless and returns at once; Raise brings forward a window that was already open
  // behind others.
  Show();
  Raise();
}
