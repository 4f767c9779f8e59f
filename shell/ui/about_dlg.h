#pragma once
// The About box: the program's picture, its title, the version, the notice
// line and the web site as a link (CHyperLink), with OK.

#include <wx/dialog.h>

#include "shell/ui/hyperlink.h"

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
  CHyperLink* Link() const { return m_link; }

 private:
  CHyperLink* m_link = nullptr;
};

// The maker's web site that the link opens.
const char* ProductUrl();
