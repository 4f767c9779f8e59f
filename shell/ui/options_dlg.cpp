/*
 * Runs the options dialog and the work that follows it. RunOptionsDialog owns one OptionsRun,
 * which the dialog and its pages share by reference; OnOk applies the pages and marks the run
 * accepted, and FinishOptions acts on that mark once the dialog is gone. Pages load when first
 * shown, and their order in m_pages must match the tabs, because tab indexes are used to look them
 * up.
 */
#include "shell/ui/options_dlg.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/layout_ui.h"
#include "resources/resource_ids.h"
#include "store/file_store.h"
#include "store/imports.h"

using options_ui::Text;

namespace {

// The notebook as wide as all its tabs (up to the screen's width): the
// toolkit would otherwise scroll them and hide the last ones behind arrows.
void FitAllTabs(wxNotebook* notebook) {
  const int screen = wxDisplay(0u).GetClientArea().width - notebook->FromDIP(40);
  // With 100% scaling, tabs needing 900 get 900 on a screen 1920 wide, but 760 on one 800 wide,
  // where 40 is kept free.
  const int whole = std::max(GetTabsLeastWidth(notebook, true), notebook->GetBestSize().x);
  notebook->SetMinSize(wxSize(std::min(whole, screen), -1));
}

}  // namespace

COptionsDlg::COptionsDlg(wxWindow* owner, OptionsRun& run)
    : wxDialog(owner, wxID_ANY, Text(123), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_run(run) {
  SetIcons(LoadProgramIcons());
  m_notebook = new wxNotebook(this, wxID_ANY);
  m_card = new COptionsCard(m_notebook, run);
  m_vu = new COptionsVU(m_notebook, run);
  m_email = new COptionsEmailConfig(m_notebook, run);
  m_reminders = new COptionsReminders(m_notebook, run);
  m_fileTypes = new COptionsFileTypes(m_notebook, run);
  m_pomrick = new COptionsPomrick(m_notebook, run);
  m_general = new COptionsGeneral(m_notebook, run);
  m_display = new COptionsDisplay(m_notebook, run);
  m_pages = {m_card, m_vu, m_email, m_reminders, m_fileTypes, m_pomrick, m_general, m_display};
  for (COptionsPage* page : m_pages) m_notebook->AddPage(page, page->Title());
  // Runs after the pages are added, since it measures their tabs, and before SetSizerAndFit, which
  // takes the minimum size into account.
  FitAllTabs(m_notebook);

  auto* reset = new wxButton(this, IDC_OPTIONS_RESET, Text(218), wxDefaultPosition, FromDIP(wxSize(180, -1)));
  auto* help = new wxButton(this, IDC_OPTIONS_HELP, Text(1160));
  auto* ok = new wxButton(this, wxID_OK, Text(464));
  auto* cancel = new wxButton(this, wxID_CANCEL, Text(465));
  ok->SetDefault();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(reset);
  buttons->Add(help, 0, wxLEFT, FromDIP(6));
  buttons->AddStretchSpacer();
  buttons->Add(ok);
  buttons->Add(cancel, 0, wxLEFT, FromDIP(6));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_notebook, 1, wxEXPAND | wxALL, FromDIP(8));
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(top);
  CentreOnParent();

  // A page reads its settings the first time it is shown; a page never
  // shown reads and writes nothing.
  m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    // The selection may be -1 when no page is chosen, which must not index m_pages.
    if (event.GetSelection() >= 0 && event.GetSelection() < kPages)
      m_pages[event.GetSelection()]->EnsureLoaded();
    event.Skip();
  });
  // The first page is already showing when the handler is bound, so it is loaded by hand.
  m_card->EnsureLoaded();

  // These handlers do not skip the event, so the toolkit's own closing on OK stays out and OnOk
  // can keep the dialog open.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndWith(wxID_CANCEL); });
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
  help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndWith(wxID_CANCEL); });
}

int COptionsDlg::CurrentPage() const { return m_notebook->GetSelection(); }

void COptionsDlg::SelectPage(int index) { m_notebook->SetSelection(static_cast<size_t>(index)); }

void COptionsDlg::OnOk() {
  // Checked before any page is applied, so an unwritable settings file leaves the dialog open with
  // the user's entries.
  if (!CanWriteSettingsFile(g_SettingsFile)) {
    mainframe::ShowMessage(g_TextTable.GetText(841), MessageButtons::Ok, MessageIcon::Warning);
    return;
  }
  // The save order, which differs from the tab order in its last three.
  OptionsPageLogic* const order[kPages] = {m_card,      m_vu,      m_email,   m_reminders,
                                           m_fileTypes, m_general, m_pomrick, m_display};
  const int refused = ApplyAllOrNothing(order);
  if (refused >= 0) {
    // The index refers to the save order, not to the tabs: if m_general refuses, refused is 5 but
    // its tab is 6, so the page is found by its pointer.
    for (int i = 0; i < kPages; ++i)
      if (m_pages[i] == order[refused]) SelectPage(i);
    return;
  }
  m_run.outcome.accepted = true;
  EndWith(wxID_OK);
}

void COptionsDlg::OnReset() {
  const int current = CurrentPage();
  // Without a current page there is nothing to reset; otherwise the reset affects that page alone,
  // after the user confirms.
  if (current < 0) return;
  COptionsPage* page = m_pages[current];
  if (mainframe::ShowMessage(g_TextTable.FormatText(219, page->Title().utf8_string()),
                             MessageButtons::OkCancel, MessageIcon::Information) == MessageAnswer::Ok)
    page->Reset();
}

void COptionsDlg::OnHelp() { mainframe::OpenUserGuide("Options"); }

void COptionsDlg::EndWith(int code) {
  // EndModal may be called only on a modal dialog; one shown modeless is hidden and keeps its
  // return code.
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void FinishOptions(OptionsRun& run, CFileStore& store) {
  // A cancelled dialog ends here, so neither the imports nor the restart question follow.
  if (!run.outcome.accepted) return;
  for (const std::string& folder : run.importFolders) {
    const StoreRun imported =
        ImportFolders(store, folder, "", false, false, OverwritePolicy::Ask, kQuietNone, false);
    // The counts add up over the folders: 3 files from one and 4 from the next give 7.
    run.outcome.filesImported += imported.done;
  }
  if (run.outcome.languageChanged)
    run.outcome.restartRequested = mainframe::ShowMessage(g_TextTable.GetText(209), MessageButtons::YesNo,
                                                          MessageIcon::Question) == MessageAnswer::Yes;
}

OptionsOutcome RunOptionsDialog(wxWindow* owner, CFileStore& store, CCardMonitor& monitor) {
  OptionsRun run;
  run.monitor = &monitor;
  {
    // The inner block destroys the dialog before FinishOptions imports files and asks its
    // question. The run is declared outside because the dialog refers to it and the result is read
    // from it afterwards, not from ShowModal.
    COptionsDlg dialog(owner, run);
    dialog.ShowModal();
  }
  FinishOptions(run, store);
  return run.outcome;
}
