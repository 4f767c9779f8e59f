/*
 * A static text that behaves as a link: mouse events and a timer drive the hover state, and colour
 * and underline are derived from it and from the visited flag. A click hands the address to a
 * replaceable opener, which reports the end later through a callback. Success marks the link
 * visited; failure shows a replaceable message box. Opener and box are shared by all links of the
 * program.
 */
#include "shell/ui/hyperlink.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/ui/message_box.h"
#include "platform/process.h"
#include "platform/ui_thread.h"

namespace {

const wxColour kLinkColour(0, 0, 238);
const wxColour kVisitedColour(85, 26, 139);
const wxColour kHoverColour(255, 0, 0);

// The desktop's opener, its end told on the user-interface thread.
bool OpenWithDesktop(const std::string& url, std::function<void(int status)> ended) {
  // The callback touches windows, so it must be brought back to the user-interface thread.
  return platform::process::OpenWithDesktop(url, platform::ui::ToUi<int>(std::move(ended)));
}

CHyperLink::Opener& TheOpener() {
  static CHyperLink::Opener opener = OpenWithDesktop;
  return opener;
}

void ShowFailureBox(wxWindow* owner, const std::string& text) {
  ShowMessageBoxOver(owner, text, MessageButtons::Ok, MessageIcon::Warning);
}

CHyperLink::FailureBox& TheFailureBox() {
  static CHyperLink::FailureBox box = ShowFailureBox;
  return box;
}

}  // namespace

// An empty function puts the default back, so the opener can be called without a check.
void CHyperLink::SetOpener(Opener opener) { TheOpener() = opener ? std::move(opener) : OpenWithDesktop; }
void CHyperLink::SetFailureBox(FailureBox box) { TheFailureBox() = box ? std::move(box) : ShowFailureBox; }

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
  // Movement counts as entering too, so the hover look returns after a click or the timer has
  // ended it while the pointer stayed on the link.
  Bind(wxEVT_MOTION, &CHyperLink::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CHyperLink::OnLeave, this);
  Bind(wxEVT_LEFT_UP, &CHyperLink::OnClick, this);
  Bind(wxEVT_TIMER, &CHyperLink::OnHoverTimer, this);
}

void CHyperLink::SetURL(const std::string& url) {
  m_url = url.empty() ? GetLabel().utf8_string() : url;
  // The label must be filled before SizeToText, which measures it.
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
    // Keeps the right edge in place: at x 10 and width 100, a wanted width of 60 gives 109 + 1 -
    // 60 = 50. The centred case below gives 10 + 40 / 2 = 30.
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
    // Polls every 100 ms while hovered, because a leave event may fail to arrive; OnHoverTimer
    // then ends the hover look.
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
  // The opener may finish after the link is destroyed, so the callback holds a weak reference and
  // its own copy of the address. With the link gone, a failure is still shown, without an owner,
  // and a success needs nothing.
  const wxWeakRef<CHyperLink> self(this);
  const std::string url = m_url;
  const bool started = TheOpener()(url, [self, url](int status) {
    if (self) {
      self->OpenEnded(status);
    } else if (status != 0) {
      TheFailureBox()(nullptr,
                      platform::process::OpenFailureText(url, status));  // the About box has closed meanwhile
    }
  });
  // When nothing was started, the failure is reported here, through the same path as a late one.
  if (!started) OpenEnded(platform::process::kOpenerMissing);
  SetToolTip(wxString::FromUTF8(m_url));
  return started;
}

// A failure leaves the visited flag alone, so a link that opened once keeps its visited colour.
void CHyperLink::OpenEnded(int status) {
  if (status == 0) {
    m_visited = true;
  } else {
    wxBell();
    TheFailureBox()(wxGetTopLevelParent(this), platform::process::OpenFailureText(m_url, status));
  }
  ApplyLook();
  SetToolTip(wxString::FromUTF8(m_url));
}
