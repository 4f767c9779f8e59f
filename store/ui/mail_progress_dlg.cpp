/*
 * Shows the progress of a send and lets the user stop it; the worker and the user-interface thread
 * share atomics for this. A report stores its figures and posts a call to ShowLatest, which reads
 * whatever figures are newest when it runs. Cancelling goes the other way: OnCancel sets a flag,
 * and OnProgress answers 0 from then on.
 */
#include "store/ui/mail_progress_dlg.h"

#include <wx/sizer.h>

#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"

CProgressDlg::CProgressDlg(wxWindow* parent)
    : wxDialog(parent, IDD_MAIL_PROGRESS, wxString::FromUTF8(g_TextTable.GetText(980)), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxCLOSE_BOX),
      m_self(std::make_shared<CProgressDlg*>(this)) {
  m_bar = new wxGauge(this, IDC_MAIL_PROGRESS_BAR, 100, wxDefaultPosition, wxSize(FromDIP(220), -1));
  m_cancel = new wxButton(this, IDC_MAIL_PROGRESS_CANCEL, wxString::FromUTF8(g_TextTable.GetText(1592)));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_bar, 0, wxEXPAND | wxALL, FromDIP(14));
  sizer->Add(m_cancel, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(14));
  SetSizerAndFit(sizer);
  CentreOnParent();

  m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      OnCancel();
    else
      event.Skip();
  });
  // Closing the window is a cancel too; the window itself stays for the worker.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    OnCancel();
  });
  // Each time it becomes visible the bar starts at 0 (a cancel is kept).
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) {
      m_bar->SetRange(100);
      m_bar->SetValue(0);
    }
    event.Skip();
  });
}

CProgressDlg::~CProgressDlg() { *m_self = nullptr; }

int CProgressDlg::OnProgress(unsigned sent, unsigned total) {
  m_sent = sent;
  m_total = total;
  PostShowLatest();
  return m_cancelled.load() ? 0 : 1;
}

void CProgressDlg::OnConnecting() {
  m_sent = 0;
  m_total = 0;
  PostShowLatest();
}

void CProgressDlg::PostShowLatest() {
  // One post at most is outstanding: a report that finds true here just leaves its figures for it.
  // A failed post takes the flag back, or no later report would post again.
  if (!m_posted.exchange(true)) {
    const std::shared_ptr<CProgressDlg*> self = m_self;
    if (!platform::ui::PostToUi([self] {
          if (CProgressDlg* dlg = *self) dlg->ShowLatest();
        }))
      m_posted = false;
  }
}

void CProgressDlg::ShowLatest() {
  // Cleared before the figures are read, so that a report arriving during the update posts again
  // and its figures are not left unshown.
  m_posted = false;
  if (mainframe::IsInTray()) {
    if (IsShown()) Hide();
    return;
  }
  if (!IsShown()) {
    CentreOnParent();
    Show();
  }
  const unsigned total = m_total.load();
  // The two figures are loaded separately and may come from different reports, so sent is capped
  // at total to stay within the gauge's range.
  const unsigned sent = std::min(m_sent.load(), total);
  // Widened first because 50,000,000 * 100 overflows 32 bits; of 200,000,000 that gives 25.
  m_bar->SetValue(total == 0 ? 0 : static_cast<int>(static_cast<unsigned long long>(sent) * 100 / total));
}

void CProgressDlg::OnCancel() {
  m_cancelled = true;
  m_cancel->Disable();
}
