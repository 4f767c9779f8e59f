/*
 * Asks on a one-page wizard where a backup should go and returns the answer as a number.
 * RunBackupSheet builds the sheet, and Run fills the page through Init before the modal loop
 * starts. Going forward raises the page-changing event, whose handler calls Finish; that saves the
 * choice in the settings file and in the sheet's public fields, which the page reaches by
 * reference. Run returns the choice once the loop has ended.
 */
#include "store/ui/backup_sheet.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "core/globals.h"
#include "core/main_frame_services.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "platform/ini.h"
#include "resources/resource_ids.h"
#include "store/ui/store_ui_colours.h"

namespace {

wxString Text(int n) { return wxString::FromUTF8(g_TextTable.GetText(n)); }

}  // namespace

CChooseLocDlgBase::CChooseLocDlgBase(wxWizard* parent) : wxWizardPageSimple(parent) {
  SetId(IDD_CHOOSE_LOCATION);
  SetBackgroundColour(StorePanelColour());
  m_count = new wxStaticText(this, IDC_BACKUP_COUNT, wxString());
  m_prompt = new wxStaticText(this, IDC_BACKUP_PROMPT, Text(1584));
  // wxRB_GROUP starts the group and the stick button, created next, joins it, so the creation
  // order makes the two exclude each other.
  m_toFolder =
      new wxRadioButton(this, IDC_BACKUP_TO_FOLDER, Text(1585), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_toStick = new wxRadioButton(this, IDC_BACKUP_TO_STICK, Text(1586));

  m_count->SetFont(m_count->GetFont().Bold());

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_count, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  top->Add(m_prompt, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  top->Add(m_toFolder, 0, wxLEFT | wxTOP, FromDIP(22));
  top->Add(m_toStick, 0, wxLEFT | wxTOP, FromDIP(22));
  top->SetMinSize(FromDIP(wxSize(340, -1)));
  SetSizerAndFit(top);
}

CChooseLocDlg::CChooseLocDlg(CBackUpPropertySheet& sheet, wxWizard* parent)
    : CChooseLocDlgBase(parent), m_sheet(sheet) {}

void CChooseLocDlg::Init(std::size_t files, bool stickAvailable) {
  // Reset first, so a run that never gets to Finish reports no choice.
  m_sheet.m_nChoice = kBackupNoChoice;
  m_sheet.m_nFiles = files;
  m_count->SetLabel(wxString::FromUTF8(g_TextTable.FormatText(1583, static_cast<unsigned>(files))));
  m_toStick->Enable(stickAvailable);
  // A remembered 12 with no stick available selects the folder, as do -1 (nothing stored) and
  // other values; the setting itself stays 12 until Finish writes.
  const int remembered = platform::ini::ReadInt("FILES", "BACKUPLOC", -1, g_SettingsFile);
  if (remembered == kBackupToStick && stickAvailable)
    m_toStick->SetValue(true);
  else
    m_toFolder->SetValue(true);
  // The count label was empty when the constructor fitted the page, so it is fitted again with its
  // text.
  GetSizer()->Fit(this);
}

int CChooseLocDlg::Finish() {
  // Init has set one button of the group, so when it is not the folder it is the stick.
  const int choice = m_toFolder->GetValue() ? kBackupToFolder : kBackupToStick;
  platform::ini::WriteInt("FILES", "BACKUPLOC", choice, g_SettingsFile);
  m_sheet.m_nChoice = choice;
  return choice;
}

CBackUpPropertySheet::CBackUpPropertySheet(const wxString& caption, wxWindow* parent, const CFileStore& store,
                                           BackupStickAvailable stickAvailable)
    : wxWizard(parent, wxID_ANY, caption, wxBitmapBundle(), wxDefaultPosition,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_store(store),
      m_stickAvailable(std::move(stickAvailable)) {
  SetBackgroundColour(StorePanelColour());
  SetIcons(LoadProgramIcons());
  m_page = new CChooseLocDlg(*this, this);
  GetPageAreaSizer()->Add(m_page);

  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& event) {
    // Going on from the only page is Finish.
    if (event.GetDirection() && event.GetPage() == m_page) m_page->Finish();
    event.Skip();
  });
}

bool CBackUpPropertySheet::ShowPage(wxWizardPage* page, bool goingForward) {
  // The base call comes first because it sets the button labels itself and would overwrite those
  // below.
  const bool shown = wxWizard::ShowPage(page, goingForward);
  // One page: no way back, and Finish is the sheet's OK.
  if (auto* back = FindWindow(wxID_BACKWARD)) back->Hide();
  if (auto* ok = FindWindow(wxID_FORWARD)) ok->SetLabel(Text(464));
  if (auto* cancel = FindWindow(wxID_CANCEL)) cancel->SetLabel(Text(465));
  Layout();
  // The wizard centres itself on the screen as it lays out its first page;
  // the sheet belongs over the window it was opened from.
  CentreOnParent();
  return shown;
}

int CBackUpPropertySheet::Run() {
  // The copying count: the index lock is never waited for on this thread.
  m_page->Init(m_store.RecordCount(), m_stickAvailable && m_stickAvailable());
  FitToPage(m_page);
  // Cancelling wins over a choice already held in the sheet.
  if (!RunWizard(m_page)) m_nChoice = kBackupNoChoice;
  return m_nChoice;
}

int RunBackupSheet(wxWindow* parent, const CFileStore& store, BackupStickAvailable stickAvailable,
                   std::string* target) {
  int choice = kBackupNoChoice;
  {
    CBackUpPropertySheet sheet(Text(1587), parent, store, std::move(stickAvailable));
    choice = sheet.Run();
    // Copied inside the block, while the sheet still exists.
    if (target) *target = sheet.m_strTarget;
  }
  // The command set the busy flag for the sheet; the backup sets it again.
  mainframe::SetBusy(false);
  return choice;
}
