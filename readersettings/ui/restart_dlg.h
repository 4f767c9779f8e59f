#pragma once
// Asks, after a change, whether to save it. It offers no restart: the values
// are kept for the readers' drivers and pcsc-lite reads neither, so no
// restart of the machine or of the smart-card service would change anything.

#include <wx/dialog.h>

namespace zorvane::ui {

class RestartDlg : public wxDialog {
 public:
  explicit RestartDlg(wxWindow* parent);
};

}  // namespace zorvane::ui
