#pragma once
// Asks, after a change, whether to restart the machine now.

#include <wx/dialog.h>
#include <wx/radiobut.h>

namespace zorvane::ui {

class RestartDlg : public wxDialog {
 public:
  explicit RestartDlg(wxWindow* parent);

  // Set by OK when "Restart now" is chosen. Each showing of the dialog asks
  // afresh: a choice made earlier in the run does not carry over.
  bool RestartChosen() const { return m_bRestart; }

  wxRadioButton* RestartNow() const { return m_restartNow; }
  wxRadioButton* ExitWithoutRestart() const { return m_exitWithout; }

 private:
  void OnOK(wxCommandEvent& event);

  wxRadioButton* m_restartNow = nullptr;
  wxRadioButton* m_exitWithout = nullptr;
  bool m_bRestart = false;
};

}  // namespace zorvane::ui
