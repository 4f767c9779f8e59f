#pragma once
// The window that asks for the program's USB stick (dialog 286) while the
// Backup command or a copy of files to the stick waits for one: the
// program's icon, "Please insert Kestrum USB stick" and Cancel. A member of
// the main frame, made hidden at start-up, only shown and hidden after that.
// The main frame's wait for the stick (WaitForPreparedStick) shows it with
// ShowCentred, reads IsCancelled and hides it.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <atomic>
#include <string>

class CRetryDlg : public wxDialog {
 public:
  explicit CRetryDlg(wxWindow* parent);

  // The mode flag: sending files (caption text 1591 "Send Files") or a
  // backup (text 1593 "Backup Files").
  void SetMode(bool sending) { m_bSending = sending; }
  void SetCaptionForMode();

  // Set by Cancel, which leaves the window up; read and cleared by the
  // waiting code. Any thread.
  bool IsCancelled() const { return m_cancelled.load(); }
  void ClearCancelled() { m_cancelled = false; }

  // Shows the window centred over the main window (user-interface thread).
  void ShowCentred();

  wxStaticText* Message() const { return m_text; }
  wxButton* CancelButton() const { return m_cancel; }

 private:
  wxStaticText* m_text = nullptr;
  wxButton* m_cancel = nullptr;
  bool m_bSending = true;
  std::atomic<bool> m_cancelled{false};
};
