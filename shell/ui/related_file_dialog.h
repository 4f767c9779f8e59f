#pragma once
// CRelatedFileDialog (dialog 122): asks whether a removal or a marking as
// sent or not sent takes the selected file only or every file of its driver
// or vehicle. It states the number of files the second choice touches and
// offers it only when there are other files. It changes nothing itself: the
// navigator acts on the answer once the dialog has closed.
//
//   CRelatedFileDialog dialog(this, tab, RelatedMode::Remove, related);
//   const int answer = dialog.ShowModal();   // 11 or 13 (remove, mark sent),
//                                            // 12 or 14 (mark not sent), 20 cancelled

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "shell/nav_actions.h"

class CRelatedFileDialog : public wxDialog {
 public:
  // tab: the navigator's tab (its files are a driver's or a vehicle's);
  // related: the other files of that driver or vehicle the action would take.
  CRelatedFileDialog(wxWindow* parent, int tab, RelatedMode mode, int related);

  wxStaticText* Prompt() const { return m_prompt; }
  wxRadioButton* ThisFile() const { return m_thisFile; }
  wxRadioButton* AllFiles() const { return m_allFiles; }
  wxButton* OkButton() const { return m_ok; }
  wxButton* CancelButton() const { return m_cancel; }

 private:
  RelatedMode m_mode;
  wxStaticText* m_prompt = nullptr;
  wxRadioButton* m_thisFile = nullptr;
  wxRadioButton* m_allFiles = nullptr;
  wxButton* m_ok = nullptr;
  wxButton* m_cancel = nullptr;
};
