#pragma once
// The start-up splash window: the program's picture on white with the version
// line and the tag line (text 230) over its lower part. It has no task-bar
// button and no title bar; the application shows it modeless while it starts
// and ends it once it has been up for three seconds.

#include <wx/dialog.h>

class CSplashDlg : public wxDialog {
 public:
  explicit CSplashDlg(wxWindow* parent = nullptr);
};
