#pragma once
// The card status window (dialog 107, "Kestrum card reader"): the program
// icon, the status text, the progress bar with Cancel while a card is read,
// and the dismiss button ("Cancel" while waiting, "OK" after a saved read).
// It is only a view of the monitor's CCardStatus (download/card_status.h):
// the polling thread writes the state, the window redraws itself on the
// user-interface thread and writes the user's buttons back.
//
// The application makes it once, when the main frame exists, and then
// starts the monitor; the main frame's destruction takes it along:
//
//   new CCardStatusDlg(mainFrame, app.m_CardMonitor);
//   app.m_CardMonitor.StartPolling(true);
//
// Escape does nothing; the close box and Hide only hide it; Cancel and the
// dismiss button stop a running read, show "Please insert a driver's
// card..." and hide it.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>
#include <string>

#include "download/card_monitor.h"

// The controls, named and placed; no behaviour.
class CCardStatusDlgBase : public wxDialog {
 public:
  explicit CCardStatusDlgBase(wxWindow* parent);

 protected:
  wxStaticBitmap* m_icon = nullptr;
  wxStaticText* m_text = nullptr;  // 133
  wxGauge* m_progress = nullptr;   // 1000
  wxButton* m_cancel = nullptr;    // 2
  wxButton* m_hide = nullptr;      // 1002
  wxButton* m_dismiss = nullptr;   // 1037
  int m_textWidth = 0;             // the status text wraps at this width
};

class CCardStatusDlg : public CCardStatusDlgBase {
 public:
  CCardStatusDlg(wxWindow* parent, CCardMonitor& monitor);
  ~CCardStatusDlg() override;

  // The state's operations, as the window offers them (any thread).
  bool SetStatusText(const std::string& text) { return m_status->SetStatusText(text); }
  bool SetButtonText(const std::string& text) { return m_status->SetButtonText(text); }
  bool SetProgress(long position, long total) { return m_status->SetProgress(position, total); }
  void SetContinue(bool go) { m_status->SetContinue(go); }
  bool GetContinue() const { return m_status->GetContinue(); }
  bool IsUserHidden() const { return m_status->IsUserHidden(); }

  // The range the progress bar was last given.
  long GetRange() const { return m_nRange; }
  // The status text shown (without the line breaks of its wrapping).
  const std::string& GetShownText() const { return m_shownText; }
  // Draws the state now (the observer does it soon after each change).
  void ApplyState();
  // Puts the window where it hides nothing the user needs of the main
  // window: centred over the part above its status bar (the reader's pane
  // and the service state stay in sight), higher when it would reach the
  // bar, below the main window when there is no room above; in the middle
  // of the screen while the main window is not on it. Done each time the
  // window is shown.
  void PlaceClearOfStatusBar();

 private:
  void OnClose(wxCloseEvent& event);

  std::shared_ptr<CCardStatus> m_status;
  std::string m_shownText;  // the status text the label shows, before wrapping
  long m_nRange = 100;
  bool m_bShownBefore = false;
  // Ends with the window: a redraw scheduled before it went is dropped.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
