#include "shell/ui/hyperlink.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {

const wxColour kLinkColour(0, 0, 238);
const wxColour kVisitedColour(85, 26, 139);
const wxColour kHoverColour(255, 0, 0);

CHyperLink::Opener& TheOpener() {
  static CHyperLink::Opener opener = [](const std::string& url) {
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
  };
  return opener;
}

CHyperLink::FailureBox& TheFailureBox() {
  static CHyperLink::FailureBox box = [](const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), wxString(), wxOK | wxICON_WARNING);
  };
  return box;
}

}  // namespace

void CHyperLink::SetOpener(Opener opener) { TheOpener() = std::move(opener); }
void CHyperLink::SetFailureBox(FailureBox box) { TheFailureBox() = std::move(box); }

std::string CHyperLink::FailureText() {
  // The desktop's browser call says only that it failed: no browser is set up.
  return "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename "
         "extension.";
}

CHyperLink::CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos, long style)
    : wxGenericStaticText(parent, id, text, pos, wxDefaultSize, style | wxST_NO_AUTORESIZE),
      m_hoverTimer(this) {
  m_normalFont = GetFont();
  m_underlinedFont = m_normalFont.Underlined();
  m_url = text.utf8_string();
  SetCursor(wxCursor(wxCURSOR_HAND));
  SetToolTip(wxString::FromUTF8(m_url));
  SizeToText();
  ApplyLook();
  Bind(wxEVT_ENTER_WINDOW, &CHyperLink::OnEnter, this);
  Bind(wxEVT_MOTION, &CHyperLink::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CHyperLink::OnLeave, this);
  Bind(wxEVT_LEFT_UP, &CHyperLink::OnClick, this);
  Bind(wxEVT_TIMER, &CHyperLink::OnHoverTimer, this);
}

void CHyperLink::SetURL(const std::string& url) {
  m_url = url.empty() ? GetLabel().utf8_string() : url;
  if (GetLabel().empty()) SetLabel(wxString::FromUTF8(m_url));
  SizeToText();
  SetToolTip(wxString::FromUTF8(m_url));
}

void CHyperLink::SetUnderline(int mode) {
  if (mode == m_underline) return;
  m_underline = mode;
  ApplyLook();
}

wxColour CHyperLink::CurrentColour() const {
  if (m_over) return kHoverColour;
  return m_visited ? kVisitedColour : kLinkColour;
}

bool CHyperLink::IsUnderlinedNow() const {
  return m_underline == kUnderlineAlways || (m_underline == kUnderlineHover && m_over);
}

void CHyperLink::ApplyLook() {
  SetForegroundColour(CurrentColour());
  SetFont(IsUnderlinedNow() ? m_underlinedFont : m_normalFont);
  Refresh();
}

void CHyperLink::SizeToText() {
  if (!m_sizeToText) return;
  const wxSize text = GetTextExtent(GetLabel());
  const wxSize border = GetSize() - GetClientSize();
  const wxSize wanted(text.GetWidth() + border.GetWidth(), text.GetHeight() + border.GetHeight());
  const wxRect now = GetRect();
  int x = now.x;
  if (HasFlag(wxALIGN_RIGHT)) {
    x = now.GetRight() + 1 - wanted.GetWidth();
  } else if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) {
    x = now.x + (now.width - wanted.GetWidth()) / 2;
  }
  SetSize(x, now.y, wanted.GetWidth(), wanted.GetHeight());
  SetMinSize(wanted);
  InvalidateBestSize();
}

void CHyperLink::SetOver(bool over) {
  if (over == m_over) return;
  m_over = over;
  if (over) {
    m_hoverTimer.Start(100);
  } else {
    m_hoverTimer.Stop();
  }
  ApplyLook();
}

void CHyperLink::OnEnter(wxMouseEvent& event) {
  SetOver(true);
  event.Skip();
}

void CHyperLink::OnLeave(wxMouseEvent& event) {
  SetOver(false);
  event.Skip();
}

void CHyperLink::OnHoverTimer(wxTimerEvent&) {
  if (!GetScreenRect().Contains(wxGetMousePosition())) SetOver(false);
}

void CHyperLink::OnClick(wxMouseEvent& event) {
  SetOver(false);
  Open();
  event.Skip();
}

bool CHyperLink::Open() {
  const bool opened = TheOpener() && TheOpener()(m_url);
  if (opened) {
    m_visited = true;
  } else {
    wxBell();
    if (TheFailureBox()) TheFailureBox()(FailureText());
  }
  ApplyLook();
  SetToolTip(wxString::FromUTF8(m_url));
  return opened;
}
