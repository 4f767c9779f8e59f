/*
 * Lays a gauge over one pane of a status bar and keeps it placed beside the message written in
 * that pane. Create saves the pane's text and binds the status bar's size event; later changes of
 * text or size go through Place, which writes the message and works out the gauge's rectangle.
 * Both windows are held by weak references, so one destroyed elsewhere reads as null here.
 */
#include "shell/ui/progress_bar.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <algorithm>

#include "resources/resource_ids.h"

namespace {

// Asks the frame for its bar first, then searches the top window's descendants by id, which also
// serves a top window that is no wxFrame. Null when both fail.
wxStatusBar* MainWindowStatusBar() {
  wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (top == nullptr) return nullptr;
  if (auto* frame = dynamic_cast<wxFrame*>(top)) {
    if (frame->GetStatusBar() != nullptr) return frame->GetStatusBar();
  }
  return dynamic_cast<wxStatusBar*>(wxWindow::FindWindowById(WxId(IDW_STATUS_BAR), top));
}

}  // namespace

std::string CProgressBar::IdleMessage() { return "Ready"; }

// Clear needs both windows, so it runs first. The status bar may outlive this object, hence the
// unbinding, and it would keep the gauge as its child if that were not destroyed.
CProgressBar::~CProgressBar() {
  Clear();
  if (m_statusBar) m_statusBar->Unbind(wxEVT_SIZE, &CProgressBar::OnStatusBarSize, this);
  if (m_gauge) m_gauge->Destroy();
}

bool CProgressBar::Create(const std::string& message, int sizePercent, int maximum, bool smooth, int pane,
                          wxStatusBar* statusBar) {
  if (m_gauge) return false;
  if (statusBar == nullptr) statusBar = MainWindowStatusBar();
  if (statusBar == nullptr || pane < 0 || pane >= statusBar->GetFieldsCount()) return false;
  wxRect rect;
  statusBar->GetFieldRect(pane, rect);
  auto* gauge = new wxGauge(statusBar, IDC_PROGRESS_BAR, maximum, rect.GetPosition(), rect.GetSize(),
                            wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
  m_gauge = gauge;
  m_statusBar = statusBar;
  m_lower = 0;
  m_message = message;
  m_size = sizePercent;
  m_pane = pane;
  // Must be read before Place writes the message over it.
  m_previous = statusBar->GetStatusText(pane).utf8_string();
  m_lastRect = {};
  statusBar->Bind(wxEVT_SIZE, &CProgressBar::OnStatusBarSize, this);
  gauge->Show();
  Place();
  return true;
}

bool CProgressBar::SetRange(int lower, int upper, int step) {
  if (!m_gauge) return false;
  // The gauge counts from 0: keep the lower end and shift the positions.
  m_lower = lower;
  // At least 1, even when upper is not above lower. With 100 to 300 the gauge runs to 200, and
  // position 150 becomes 50.
  m_gauge->SetRange(std::max(upper - lower, 1));
  (void)step;  // a gauge has no step of its own: every position is set directly
  return true;
}

void CProgressBar::SetPos(int position) {
  if (!m_gauge) return;
  Show(true);
  const int value = std::clamp(position - m_lower, 0, m_gauge->GetRange());
  m_gauge->SetValue(value);
}

void CProgressBar::SetText(const std::string& message) {
  if (!m_gauge) return;
  m_message = message;
  Place();
}

// Hiding affects the gauge alone: the message stays in the pane until Clear replaces it.
void CProgressBar::Show(bool show) {
  if (!m_gauge) return;
  if (m_gauge->IsShown() != show) {
    m_gauge->Show(show);
    if (show) {
      m_lastRect = {};  // the pane text may have changed meanwhile
      Place();
    }
  }
}

bool CProgressBar::IsShown() const { return m_gauge && m_gauge->IsShown(); }

// The gauge is hidden, not destroyed: SetPos can bring it back, and Create still returns false.
void CProgressBar::Clear() {
  if (!m_gauge) return;
  m_gauge->Hide();
  if (m_statusBar) {
    const std::string text = m_pane == 0 ? IdleMessage() : m_previous;
    m_statusBar->SetStatusText(wxString::FromUTF8(text), m_pane);
    m_statusBar->Refresh();
    m_statusBar->Update();
  }
}

void CProgressBar::Place() {
  if (!m_gauge || !m_statusBar) return;
  wxStatusBar* bar = m_statusBar.get();
  // While the gauge is hidden the pane's text is left alone; the stored message is written when
  // Show brings the gauge back.
  if (m_gauge->IsShown()) {
    bar->SetStatusText(wxString::FromUTF8(m_message), m_pane);
    bar->Refresh();
  }
  wxClientDC dc(bar);
  dc.SetFont(bar->GetFont());
  const wxString message = wxString::FromUTF8(m_message);
  const int messageWidth = message.empty() ? 0 : dc.GetTextExtent(message).GetWidth();
  const int blankWidth = dc.GetTextExtent(" ").GetWidth();
  wxRect field;
  bar->GetFieldRect(m_pane, field);
  // wxRect's right and bottom are the last pixels inside, so a field at 10 that is 50 wide ends at
  // 59 and gives 60 here.
  const PaneRect pane{field.GetLeft(), field.GetTop(), field.GetRight() + 1, field.GetBottom() + 1};
  const PaneRect r = PlaceProgressBar(pane, messageWidth, blankWidth, !message.empty(), m_size);
  if (r == m_lastRect) return;
  m_gauge->SetSize(r.left, r.top, r.Width(), r.Height());
  m_gauge->Refresh();
  m_lastRect = r;
}

void CProgressBar::OnStatusBarSize(wxSizeEvent& event) {
  // Handlers bound at run time come before the status bar's own, which would not run without Skip.
  event.Skip();
  // The fields are laid out by the status bar's own size handler: place the
  // bar once that has run.
  if (m_gauge) {
    wxWeakRef<wxGauge> gauge = m_gauge;
    m_statusBar->CallAfter([this, gauge] {
      if (gauge) Place();
    });
  }
}
