#include "store/ui/file_progress_status.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/textwrapper.h>
#include <wx/thread.h>

#include <algorithm>
#include <memory>

#include "core/page_content.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

// A text broken at its blanks into lines no wider than the given width; a
// word wider than a line stays whole (the line's ellipsis cuts it).
class LineBreaker : public wxTextWrapper {
 public:
  wxString Break(wxWindow* window, const wxString& text, int width) {
    m_text.clear();
    Wrap(window, text, width);
    return m_text;
  }

 protected:
  void OnOutputLine(const wxString& line) override { m_text += line; }
  void OnNewLine() override { m_text += '\n'; }

 private:
  wxString m_text;
};

}  // namespace

CFileProgressStatusBase::CFileProgressStatusBase(wxWindow* parent)
    : wxDialog(parent, IDD_FILE_PROGRESS, Text(1050), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  SetBackgroundColour(StorePanelColour());
  SetIcons(LoadProgramIcons());

  // The line holds "Importing files: 1234 of 5678" without the window
  // changing size as the numbers change; a longer text takes more lines.
  m_message = new wxStaticText(this, IDC_PROGRESS_MESSAGE, wxString(), wxDefaultPosition,
                               wxSize(FromDIP(360), -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_bar = new wxGauge(this, IDC_PROGRESS_GAUGE, 100, wxDefaultPosition, wxSize(FromDIP(360), FromDIP(18)),
                      wxGA_HORIZONTAL | wxGA_SMOOTH);
  m_cancel = new wxButton(this, wxID_CANCEL, Text(271));
  m_dismiss = new wxButton(this, IDC_PROGRESS_DISMISS, Text(464));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  // Cancel and OK take turns in the same place.
  buttons->Add(m_cancel, 0, wxLEFT, FromDIP(6));
  buttons->Add(m_dismiss, 0, wxLEFT, FromDIP(6));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_message, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
  // The bar keeps its place while hidden: the window never changes size.
  top->Add(m_bar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxRESERVE_SPACE_EVEN_IF_HIDDEN, FromDIP(12));
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(12));
  SetSizerAndFit(top);
  SetMinClientSize(GetClientSize());
}

CFileProgressStatus::CFileProgressStatus(wxWindow* parent)
    : CFileProgressStatusBase(parent), m_hideTimer(this) {
  m_bar->SetRange(100);
  m_bar->SetValue(0);
  m_bar->Hide();
  m_cancel->Hide();
  m_dismiss->Hide();
  SetMessage(std::string());
  Layout();
  CentreOnParent();

  Bind(wxEVT_BUTTON, &CFileProgressStatus::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_BUTTON, &CFileProgressStatus::OnDismiss, this, IDC_PROGRESS_DISMISS);
  Bind(wxEVT_CLOSE_WINDOW, &CFileProgressStatus::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CFileProgressStatus::OnCharHook, this);
  Bind(wxEVT_TIMER, &CFileProgressStatus::OnHideTimer, this, m_hideTimer.GetId());
}

CFileProgressStatus::~CFileProgressStatus() {
  m_hideTimer.Stop();
  if (m_store && m_store->GetProgressWindow() == &m_progress) m_store->SetProgressWindow(nullptr);
  *m_alive = false;
}

void CFileProgressStatus::AttachTo(CFileStore& store) {
  m_store = &store;
  store.SetProgressWindow(&m_progress);
}

// ---- calls of the operations, from any thread ----------------------------------

void CFileProgressStatus::RequestText(const std::string& text) {
  if (wxIsMainThread()) {
    SetMessage(text);
    return;
  }
  std::lock_guard guard(m_pendingMutex);
  m_pendingText = text;
  m_pendingHasText = true;
  QueuePending();
}

bool CFileProgressStatus::RequestProgress(int position, int range) {
  if (wxIsMainThread()) {
    LetEventsThrough();
    ApplyProgress(position, range);
    if (IsShown()) Raise();
    return m_continue.load();
  }
  std::lock_guard guard(m_pendingMutex);
  m_pendingPosition = position;
  m_pendingRange = range;
  m_pendingHasProgress = true;
  QueuePending();
  return m_continue.load();
}

void CFileProgressStatus::RequestShow(bool show) {
  if (wxIsMainThread()) {
    ApplyShow(show);
    return;
  }
  // What the window will do, at once, so a worker that asks next sees it.
  if (!show) m_wanted = false;
  if (show && !m_closedByUser.load()) m_wanted = true;
  // The text and position asked for before go first.
  {
    std::lock_guard guard(m_pendingMutex);
    QueuePending();
  }
  platform::ui::PostToUi([this, alive = std::weak_ptr<bool>(m_alive), show] {
    if (const auto a = alive.lock(); a && *a) ApplyShow(show);
  });
}

// Under m_pendingMutex: one queued call applies whatever is pending when it runs.
void CFileProgressStatus::QueuePending() {
  if (m_pendingQueued || (!m_pendingHasText && !m_pendingHasProgress)) return;
  m_pendingQueued = platform::ui::PostToUi([this, alive = std::weak_ptr<bool>(m_alive)] {
    if (const auto a = alive.lock(); a && *a) ApplyPending();
  });
}

// ---- on the user-interface thread ---------------------------------------------------

void CFileProgressStatus::ApplyPending() {
  bool hasText = false, hasProgress = false;
  std::string text;
  int position = 0, range = 0;
  {
    std::lock_guard guard(m_pendingMutex);
    m_pendingQueued = false;
    std::swap(hasText, m_pendingHasText);
    std::swap(hasProgress, m_pendingHasProgress);
    text.swap(m_pendingText);
    position = m_pendingPosition;
    range = m_pendingRange;
  }
  if (hasText) SetMessage(text);
  if (hasProgress) {
    ApplyProgress(position, range);
    if (IsShown()) Raise();
  }
}

void CFileProgressStatus::SetMessage(const std::string& text) {
  m_messageText = wxString::FromUTF8(pages::ValidUtf8(text));
  const int width = m_message->GetSize().x;
  const wxString lines = LineBreaker().Break(m_message, m_messageText, width);
  // As it stands: an & in a path is no mnemonic.
  m_message->SetLabelText(lines);
  wxClientDC dc(m_message);
  dc.SetFont(m_message->GetFont());
  wxCoord w = 0, h = 0;
  dc.GetMultiLineTextExtent(lines.empty() ? wxString("X") : lines, &w, &h);
  if (h == m_message->GetMinSize().y) return;
  // As tall as its lines, no wider: the window follows, and takes its
  // first height again once the text is one line again.
  m_message->SetMinSize(wxSize(width, h));
  SetMinClientSize(wxDefaultSize);
  Fit();
  SetMinClientSize(GetClientSize());
}

void CFileProgressStatus::ApplyProgress(int position, int range) {
  if (range == -1) {
    // Finished: the bar and Cancel give way to OK.
    m_bar->Hide();
    m_cancel->Hide();
    m_dismiss->Show();
    m_dismiss->SetDefault();
  } else {
    m_dismiss->Hide();
    m_bar->Show();
    m_cancel->Show();
    const int gaugeRange = std::max(range, 1);
    if (m_bar->GetRange() != gaugeRange) m_bar->SetRange(gaugeRange);
    m_bar->SetValue(std::clamp(position, 0, gaugeRange));
  }
  Layout();
}

void CFileProgressStatus::ApplyShow(bool show) {
  using Clock = std::chrono::steady_clock;
  if (show) {
    m_hideTimer.Stop();
    m_shownAt = Clock::now();
    if (m_closedByUser.load()) return;
    m_wanted = true;
    wxDialog::Show(true);
    Raise();
    Refresh();
    Update();
    return;
  }
  m_wanted = false;
  if (!IsShown()) return;
  const auto up = Clock::now() - m_shownAt;
  if (up >= kMinimumShown) {
    HideNow();
    return;
  }
  // Shown a moment ago: it goes when its two seconds are over, and the
  // caller goes on meanwhile.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kMinimumShown - up).count();
  m_hideTimer.StartOnce(static_cast<int>(std::max<long long>(left, 1)));
}

void CFileProgressStatus::HideNow() {
  m_hideTimer.Stop();
  m_wanted = false;
  wxDialog::Show(false);
}

int CFileProgressStatus::s_pumpDepth = 0;

bool CFileProgressStatus::IsOperationPumping() { return wxIsMainThread() && s_pumpDepth > 0; }

void CFileProgressStatus::LetEventsThrough() {
  // An operation on this thread holds it for its whole run: what waits in
  // the queue (paints, the user's clicks, calls of workers) runs here. A
  // close of the program among them only marks it closing; the operation
  // stops at its next file and the frame goes once it has returned.
  if (!wxTheApp) return;
  ++s_pumpDepth;
  wxTheApp->Yield(true);
  --s_pumpDepth;
}

void CFileProgressStatus::OnHideTimer(wxTimerEvent&) {
  if (!m_wanted.load()) HideNow();
}

// ---- the user ------------------------------------------------------------------

void CFileProgressStatus::OnCancel(wxCommandEvent&) {
  m_continue = false;
  m_closedByUser = true;
  HideNow();
}

void CFileProgressStatus::OnDismiss(wxCommandEvent&) {
  m_closedByUser = true;
  SetMessage(std::string());
  m_continue = false;
  HideNow();
}

void CFileProgressStatus::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  // The close box only hides the window: the operation goes on without it.
  event.Veto();
  m_closedByUser = true;
  HideNow();
}

void CFileProgressStatus::OnCharHook(wxKeyEvent& event) {
  // Ctrl+C copies the whole message, as in the program's message boxes (a
  // summary to pass on, say).
  if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c')) {
    if (wxTheClipboard->Open()) {
      wxTheClipboard->SetData(new wxTextDataObject(m_messageText));
      wxTheClipboard->Close();
    }
    return;
  }
  event.Skip();
}

CFileProgressStatus* CreateStoreProgressWindow(wxWindow* mainFrame, CFileStore& store) {
  auto* window = new CFileProgressStatus(mainFrame);
  window->AttachTo(store);
  return window;
}
