#pragma once
// The window that asks for the program's USB stick (dialog 286) while the
// Backup command or a copy of files to the stick waits for one: the
// program's icon, "Please insert Kestrum USB stick" and Cancel. A member of
// the main frame, made hidden at start-up, only shown and hidden after that.
//
// The main frame's wait is WaitForStick:
//
//   CPomrick finder;
//   if (!finder.FindStick()) {
//     const auto drive = m_RetryDlg->WaitForStick(/*sending=*/false, finder);
//     if (!drive) ...                     // cancelled, or the frame closes
//   }
//   const auto folder = finder.GetBackupPath();   // checked, on the stick
//
// On the user-interface thread it keeps the window's events going while it
// waits; from a worker (the copy of files) it shows and hides the window
// through the user-interface thread and waits on its own thread.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <atomic>
#include <optional>
#include <string>

class CPomrick;

class CRetryDlg : public wxDialog {
 public:
  explicit CRetryDlg(wxWindow* parent);

  // The mode flag: sending files (caption text 1591 "Send Files") or a
  // backup (text 1593 "Backup Files").
  void SetMode(bool sending) { m_bSending = sending; }
  bool IsSending() const { return m_bSending; }
  void SetCaptionForMode();

  // Set by Cancel, which leaves the window up; read and cleared by the
  // waiting code. Any thread.
  bool IsCancelled() const { return m_cancelled.load(); }
  void ClearCancelled() { m_cancelled = false; }

  // Shows the window centred over the main window (user-interface thread).
  void ShowCentred();

  // Puts the window in the mode, clears the cancelled flag, shows it, and
  // looks for a prepared stick every 10 ms until finder finds one, Cancel is
  // pressed or the main frame closes; then hides it (not while closing).
  // The stick's drive, or nothing. Any thread.
  std::optional<std::string> WaitForStick(bool sending, CPomrick& finder);

  wxStaticText* Message() const { return m_text; }
  wxButton* CancelButton() const { return m_cancel; }

 private:
  wxStaticText* m_text = nullptr;
  wxButton* m_cancel = nullptr;
  bool m_bSending = true;
  std::atomic<bool> m_cancelled{false};
};
