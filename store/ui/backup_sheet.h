#pragma once
// The Backup command's sheet: one wizard page on which the user chooses
// whether the store is backed up to a folder or to the program's USB stick.
// The sheet only records the choice (remembered in [FILES] "BACKUPLOC"); the
// command then starts the backup.
//
// Whether the stick can be chosen is asked of the function the sheet is
// given (the USB stick feature answers it); without one, or when it says
// no, only the folder can be chosen.

#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/wizard.h>

#include <functional>
#include <string>

#include "store/file_store.h"

// True when a backup to the USB stick can be offered.
using BackupStickAvailable = std::function<bool()>;

// Choices of the sheet.
inline constexpr int kBackupNoChoice = 0;
inline constexpr int kBackupToFolder = 11;
inline constexpr int kBackupToStick = 12;

class CBackUpPropertySheet;

// The location page (dialog 282): its controls.
class CChooseLocDlgBase : public wxWizardPageSimple {
 public:
  explicit CChooseLocDlgBase(wxWizard* parent);

 protected:
  wxStaticText* m_count = nullptr;      // 1104
  wxStaticText* m_prompt = nullptr;     // 1105
  wxRadioButton* m_toFolder = nullptr;  // 1166
  wxRadioButton* m_toStick = nullptr;   // 1167
};

class CChooseLocDlg : public CChooseLocDlgBase {
 public:
  CChooseLocDlg(CBackUpPropertySheet& sheet, wxWizard* parent);

  // Fills the page: the count of stored files and the remembered choice.
  void Init(std::size_t files, bool stickAvailable);
  // The choice of the radio buttons, written to [FILES] "BACKUPLOC".
  int Finish();

  wxRadioButton* FolderButton() const { return m_toFolder; }
  wxRadioButton* StickButton() const { return m_toStick; }
  wxString CountText() const { return m_count->GetLabel(); }

 private:
  CBackUpPropertySheet& m_sheet;
};

class CBackUpPropertySheet : public wxWizard {
 public:
  CBackUpPropertySheet(const wxString& caption, wxWindow* parent, const CFileStore& store,
                       BackupStickAvailable stickAvailable);

  // Runs the sheet modally; the choice afterwards (0 when cancelled).
  int Run();
  bool ShowPage(wxWizardPage* page, bool goingForward = true) override;

  CChooseLocDlg* Page() const { return m_page; }

  // What the command reads once the sheet has closed.
  int m_nChoice = kBackupNoChoice;
  std::string m_strTarget;  // empty: the backup asks for the folder
  std::size_t m_nFiles = 0;

 private:
  CChooseLocDlg* m_page = nullptr;
  const CFileStore& m_store;
  BackupStickAvailable m_stickAvailable;
};

// The Backup command's sheet, for the main frame's handler, which sets its
// busy flag before: runs the sheet titled text 1587 and clears the busy flag
// when it closes, whatever the result. 11 a folder, 12 the stick, 0
// cancelled; target receives the sheet's target folder (empty: the backup
// asks for one).
int RunBackupSheet(wxWindow* parent, const CFileStore& store, BackupStickAvailable stickAvailable,
                   std::string* target = nullptr);
