#include "readersettings/ui/zorvane_dlg.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/weakref.h>

#include "platform/process.h"
#include "platform/ui_message_box.h"
#include "platform/ui_thread.h"
#include "readersettings/ui/art.h"
#include "readersettings/ui/pages.h"
#include "readersettings/ui/restart_dlg.h"

namespace zorvane::ui {
namespace {

// Opens the address in the desktop's browser; an address no program took is
// told over the sheet (in a box of its own once the sheet has closed).
void OpenInBrowser(wxWindow* sheet, const std::string& url) {
  const std::function<void(int)> tell = [owner = wxWeakRef<wxWindow>(sheet), url](int status) {
    if (status != 0)
      platform::ui::ShowMessageBox(owner.get(), platform::process::OpenFailureText(url, status), "Zorvane",
                                   wxICON_WARNING);
  };
  if (!platform::process::OpenWithDesktop(url, platform::ui::ToUi(tell)))
    tell(platform::process::kOpenerMissing);
}

CZorvaneDlg::Hooks WithDefaults(CZorvaneDlg::Hooks hooks, wxWindow* sheet) {
  if (!hooks.confirm)
    hooks.confirm = [](wxWindow* parent) {
      RestartDlg dlg(parent);
      return dlg.ShowModal();
    };
  if (!hooks.showError)
    hooks.showError = [](wxWindow* parent, const wxString& message) {
      platform::ui::ShowMessageBox(parent, message.utf8_string(), "Zorvane", wxICON_ERROR);
    };
  if (!hooks.openUrl)
    hooks.openUrl = [sheet](const wxString& url) { OpenInBrowser(sheet, url.utf8_string()); };
  return hooks;
}

// Bold Arial, 13/100 inch high (9.36 points) on a system whose dialogs use
// 8-point text; where the dialog text is larger, the heading grows with it so
// that it still stands out from the text below it.
wxFont HeadingFont() {
  const double dialogPoints = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
  const double scale = dialogPoints > 8.0 ? dialogPoints / 8.0 : 1.0;
  return wxFont(wxFontInfo(13.0 * 72.0 / 100.0 * scale).FaceName("Arial").Bold());
}

}  // namespace

CZorvaneDlg::CZorvaneDlg(wxWindow* parent, MachineStore& store, ZorvaneSystem& system, Hooks hooks)
    : m_hooks(WithDefaults(std::move(hooks), this)), m_store(store) {
  // The minimise box; the window manager offers minimising in its own menu.
  Create(parent, wxID_ANY, "Zorvane", wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX);
  SetIcons(ProgramIcons());
  // Only OK and Cancel: the sheet has nothing to apply without closing and
  // no help.
  CreateButtons(wxOK | wxCANCEL);
  m_headingFont = HeadingFont();

  wxBookCtrlBase* book = GetBookCtrl();
  auto enableOk = [this] { m_pOkButton->Enable(); };
  m_about = new About(book, ZORVANE_PRODUCT_URL, [this](const wxString& url) { m_hooks.openUrl(url); });
  m_scpnp = new ScPnP(book, store, system, m_headingFont, enableOk);
  m_okcl = new OKcl(book, store, m_headingFont, enableOk);
  book->AddPage(m_about, "About", true);
  book->AddPage(m_scpnp, "SC Plug and Play");
  book->AddPage(m_okcl, "Omnikey 5321");
  LayoutDialog();

  m_pOkButton = wxDynamicCast(FindWindow(wxID_OK), wxButton);
  wxASSERT(m_pOkButton);
  m_pOkButton->Disable();

  StartPage(0);
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CZorvaneDlg::OnPageChanged, this);
  Bind(wxEVT_BUTTON, &CZorvaneDlg::OnOK, this, wxID_OK);
}

void CZorvaneDlg::OnPageChanged(wxBookCtrlEvent& event) {
  if (event.GetEventObject() == GetBookCtrl() && event.GetSelection() != wxNOT_FOUND)
    StartPage(static_cast<size_t>(event.GetSelection()));
  event.Skip();
}

void CZorvaneDlg::StartPage(size_t index) {
  if (auto* page = dynamic_cast<ZorvanePage*>(GetBookCtrl()->GetPage(index))) page->StartOnce();
}

void CZorvaneDlg::OnOK(wxCommandEvent&) {
  if (!m_scpnp->IsChanged() && !m_okcl->IsChanged()) {
    Finish(wxID_OK);
    return;
  }
  if (!m_okcl->IsValid()) {
    m_hooks.showError(this, "The number of milliseconds must be a whole number from 0 to 4294967295.");
    return;
  }
  if (m_hooks.confirm(this) != wxID_OK) return;  // keep the sheet and the user's choices

  // Both pages, so that what the sheet shows is what the machine holds.
  const bool scpnpOk = m_scpnp->Apply();
  const bool okclOk = m_okcl->Apply();
  if (!scpnpOk || !okclOk) {
    // Where the values are kept and the system's reason, as the silent mode
    // tells them: rights are only one reason (root meets a read-only file).
    m_hooks.showError(
        this, wxString::FromUTF8("The settings could not be saved in " + m_store.FailureText() + "."));
    return;
  }
  Finish(wxID_OK);
}

void CZorvaneDlg::Finish(int code) { EndDialog(code); }

}  // namespace zorvane::ui
