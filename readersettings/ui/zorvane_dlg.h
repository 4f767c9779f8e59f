#pragma once
// The settings sheet: About, Plug and Play and contactless pages. Changes are
// written only when the user confirms them in the confirmation dialog; a change
// that cannot be written is shown and the sheet stays open.

#include <wx/font.h>
#include <wx/propdlg.h>

#include <functional>

#include "readersettings/machine_store.h"
#include "readersettings/system.h"

class wxBookCtrlEvent;

namespace zorvane::ui {

class About;
class ScPnP;
class OKcl;

class CZorvaneDlg : public wxPropertySheetDialog {
 public:
  // How the sheet reaches the user beyond its own window. The defaults show
  // the confirmation dialog and message boxes and open the web browser; tests
  // answer in their place.
  struct Hooks {
    // Asks whether to save the changes: wxID_OK or wxID_CANCEL.
    std::function<int(wxWindow* parent)> confirm;
    std::function<void(wxWindow* parent, const wxString& message)> showError;
    std::function<void(const wxString& url)> openUrl;
  };

  CZorvaneDlg(wxWindow* parent, MachineStore& store, ZorvaneSystem& system, Hooks hooks = {});

  About* AboutPage() const { return m_about; }
  ScPnP* ScPnPPage() const { return m_scpnp; }
  OKcl* OKclPage() const { return m_okcl; }
  wxButton* OkButton() const { return m_pOkButton; }

  // The sheet's own OK: what the OK button runs.
  void OnOK(wxCommandEvent& event);

 private:
  void OnPageChanged(wxBookCtrlEvent& event);
  void StartPage(size_t index);
  void Finish(int code);

  Hooks m_hooks;
  MachineStore& m_store;
  wxFont m_headingFont;
  About* m_about = nullptr;
  ScPnP* m_scpnp = nullptr;
  OKcl* m_okcl = nullptr;
  wxButton* m_pOkButton = nullptr;
};

}  // namespace zorvane::ui
