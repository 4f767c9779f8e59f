#pragma once
// The mail progress window (dialog 218, "Sending Email"): a progress bar and
// a Cancel button, the progress callback of an SMTP send.
//
// The window belongs to the user-interface thread: the main frame creates it
// (hidden) before it starts the mail worker and destroys it once the send
// has returned. The worker hands it to VOK_mailer as the callback; each
// report keeps the latest figures and asks the user-interface thread, once
// until it has caught up, to show them. The window appears as the client
// starts to connect, so that a server that is slow to answer can be left
// with Cancel, and stays hidden while the main window is in the notification
// area. Cancel (the button, Esc, the close box, or the main frame's
// shut-down calling OnCancel) makes the next report answer 0 and ends the
// client's wait for the server; the window stays until the main frame
// destroys it.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>

#include <atomic>
#include <memory>

#include "store/mailer_callback.h"

class CProgressDlg : public wxDialog, public VOK_mailer_callback {
 public:
  explicit CProgressDlg(wxWindow* parent);
  ~CProgressDlg() override;

  // Any thread. 1 to go on, 0 once cancelled.
  int OnProgress(unsigned sent, unsigned total) override;
  // Any thread: shows the window with the bar at 0.
  void OnConnecting() override;

  // User-interface thread: sets the cancelled flag and disables Cancel.
  void OnCancel();
  bool IsCancelled() const override { return m_cancelled.load(); }

  wxGauge* Bar() const { return m_bar; }
  wxButton* CancelButton() const { return m_cancel; }

 private:
  void ShowLatest();
  void PostShowLatest();

  wxGauge* m_bar = nullptr;
  wxButton* m_cancel = nullptr;
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_posted{false};
  std::atomic<unsigned> m_sent{0};
  std::atomic<unsigned> m_total{0};
  // What a report posted to the user-interface thread finds: this window,
  // or null once it is gone.
  std::shared_ptr<CProgressDlg*> m_self;
};
